#pragma once

#include "velmora_ui_export.h"

#include <QWidget>

class QPainter;

namespace velmora {

// The heading line of a section: upper case, muted, 12.5 px extra bold with wide letters, 22 px
// of room above and 10 below.
class VELMORA_UI_EXPORT SectionTitle : public QWidget
{
    Q_OBJECT

public:
    explicit SectionTitle(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static void paint(QPainter &painter, const QRectF &box, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace velmora
