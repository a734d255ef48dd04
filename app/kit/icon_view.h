#pragma once

#include "velmora_ui_export.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmora {

// One Material icon at a fixed size and colour, for layouts.
class VELMORA_UI_EXPORT IconView : public QWidget
{
    Q_OBJECT

public:
    IconView(const QString &name, qreal size, const QColor &color, QWidget *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    QColor m_color;
};

} // namespace velmora
