#pragma once

#include "glass_card.h"
#include "velmora_ui_export.h"

namespace velmora {

// The panel for an empty list or a failed load: a large muted icon, the title, the explanation
// and, when given, an action under them (the callers pass "Reîncearcă" for a failed load).
class VELMORA_UI_EXPORT EmptyState : public GlassCard
{
    Q_OBJECT

public:
    // The width of a panel that stands alone on a page (a failed load, an empty list).
    static constexpr int kMaxWidth = 460;

    EmptyState(const QString &icon, const QString &title, const QString &message,
               QWidget *action = nullptr, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    QWidget *action() const { return m_action; }

private:
    QString m_title;
    QString m_message;
    QWidget *m_action;
};

// A page that shows `panel` alone: at its maximum width, centred both ways.
QWidget *standAlone(EmptyState *panel);

} // namespace velmora
