#pragma once

#include "velmora_ui_export.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <memory>

class QPushButton;

namespace velmora {

class CallRing;
class TextBlock;

// The caller's initials in a circle with a gentle pulse around it, and the phone sign on a badge
// (the sign alone, large, for a test call, which has no caller to show).
class VELMORA_UI_EXPORT RingBadge : public QWidget
{
    Q_OBJECT

public:
    RingBadge(const QString &caller, QWidget *parent = nullptr);

    void setRadius(qreal radius);
    QString initials() const { return m_initials; }
    // Where the phone sign is drawn, in the badge's coordinates.
    QRectF phoneRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointF centre() const;

    QString m_initials;
    qreal m_radius = 36;
    QVariantAnimation m_pulse;
};

// The call dialog: who calls and for what, refuse or answer, and the seconds it still rings.
// It only reads the ring and hands the buttons to it; the ring closes the dialog.
class VELMORA_UI_EXPORT RingDialog : public QWidget
{
    Q_OBJECT

public:
    // The width on a narrow window; a wide one gets the larger dialog.
    static constexpr int kMaxWidth = 380;
    static constexpr int kWideWidth = 520;
    static constexpr int kWideWindow = 1000;
    // Keys typed in this first moment were meant for what had the keyboard before the call.
    static constexpr std::chrono::milliseconds kKeyGuard{800};

    explicit RingDialog(CallRing &ring, QWidget *parent = nullptr);

    QPushButton *declineButton() const { return m_decline; }
    QPushButton *answerButton() const { return m_answer; }
    RingBadge *badge() const { return m_badge; }
    QString countdownText() const;
    bool isWide() const { return m_wide; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void finish(const QString &status);
    void setWide(bool wide);

    std::weak_ptr<CallRing> m_ring;
    RingBadge *m_badge = nullptr;
    TextBlock *m_title = nullptr;
    TextBlock *m_subtitle = nullptr;
    QPushButton *m_decline = nullptr;
    QPushButton *m_answer = nullptr;
    TextBlock *m_countdown = nullptr;
    QElapsedTimer m_shown;
    bool m_quiet = false;
    bool m_wide = false;
    bool m_painted = false;
};

} // namespace velmora
