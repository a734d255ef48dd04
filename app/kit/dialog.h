#pragma once

#include "buttons.h"
#include "velmora_ui_export.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class ScreenStack;
class TextBlock;

// The standard dialog card: a title, a text or any content, and the action buttons at the end.
class VELMORA_UI_EXPORT AlertDialog : public QWidget
{
    Q_OBJECT

public:
    explicit AlertDialog(const QString &title, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setContent(QWidget *content);
    // A button that closes the dialog with `result`. The first filled one is the default: Enter
    // presses it unless another button has the keyboard.
    QPushButton *addAction(const QString &label, ButtonVariant variant, QVariant result);
    // A button that leaves the dialog open: the caller connects it.
    QPushButton *addButton(const QString &label, ButtonVariant variant);
    void setBackground(const QColor &color);
    void setCornerRadius(qreal radius);
    // The content width; the dialog grows around it (within the window).
    void setContentWidth(int width);

    QString title() const { return m_title; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The width of the buttons side by side.
    int actionsRowWidth() const;
    void fitActions(int width) const;

    QString m_title;
    QVBoxLayout *m_layout;
    TextBlock *m_titleBlock = nullptr;
    TextBlock *m_text = nullptr;
    QWidget *m_content = nullptr;
    QHBoxLayout *m_actions;
    QColor m_background;
    qreal m_radius = 28;
    int m_contentWidth = 0;
    bool m_hasDefault = false;
};

// Shows `content` as a dialog over the current page and completes with its result.
QCoro::Task<QVariant> showDialog(ScreenStack &stack, QWidget *content, bool dismissible = true);

// A question with two answers: true only when the user chooses `yesLabel` (a filled button);
// every other ending (`noLabel`, a click outside, a back request) is false.
QCoro::Task<bool> askYesNo(ScreenStack &stack, QString title, QString text, QString noLabel,
                           QString yesLabel, QColor background = {});

} // namespace velmora
