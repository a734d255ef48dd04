#pragma once

#include "velmora_ui_export.h"

#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <deque>

namespace velmora {

// The floating message at the bottom of the screen stack: one at a time, each for its own
// duration, the next one after it. A click puts it away early.
class VELMORA_UI_EXPORT MessageBar : public QWidget
{
    Q_OBJECT

public:
    explicit MessageBar(QWidget *parent);

    void enqueue(const QString &text, std::chrono::milliseconds duration);
    QString currentText() const { return m_text; }
    bool isShowing() const { return !m_text.isEmpty(); }
    // Follows the parent's size.
    void place();

    QSize sizeHint() const override;

signals:
    void messageShown(const QString &text);
    void messageHidden(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Message
    {
        QString text;
        std::chrono::milliseconds duration;
    };

    void showNext();
    void dismiss();
    QRectF textBox(qreal width) const;

    std::deque<Message> m_queue;
    QString m_text;
    QTimer m_timer;
    QVariantAnimation m_fade;
    qreal m_opacity = 0;
};

} // namespace velmora
