#pragma once

#include "theme/typography.h"
#include "velmora_ui_export.h"

#include <QWidget>

namespace velmora {

// Wrapped text with a line height and a line limit, which QLabel cannot give.
class VELMORA_UI_EXPORT TextBlock : public QWidget
{
    Q_OBJECT

public:
    TextBlock(const QString &text, const TextBlockStyle &style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    const TextBlockStyle &style() const { return m_style; }
    void setStyle(const TextBlockStyle &style);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    TextBlockStyle m_style;
    // The width of the text on one line; -1 until first asked. Layouts ask for the height at many
    // widths, and breaking the lines is the costly part: at this width or more there is nothing
    // to break.
    qreal naturalWidth() const;
    mutable qreal m_naturalWidth = -1;
    // The last width asked for that needed breaking, and its height.
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

// A block in the theme's font at `pixelSize` and `weight` (100..900); the layout it is added to
// becomes its parent.
TextBlock *textBlock(const QString &text, qreal pixelSize, int weight, const QColor &color,
                     int maxLines = 0, qreal lineHeight = 0,
                     Qt::Alignment alignment = Qt::AlignLeft);

} // namespace velmora
