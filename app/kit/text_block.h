#pragma once

#include "theme/typography.h"

#include <QWidget>

namespace velmora {

// Wrapped text with a line height and a line limit, which QLabel cannot give.
class TextBlock : public QWidget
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
};

// A block in the theme's font at `pixelSize` and `weight` (100..900); the layout it is added to
// becomes its parent.
TextBlock *textBlock(const QString &text, qreal pixelSize, int weight, const QColor &color,
                     int maxLines = 0, qreal lineHeight = 0,
                     Qt::Alignment alignment = Qt::AlignLeft);

} // namespace velmora
