#pragma once

#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

class QVBoxLayout;

namespace velmora {

class ScreenStack;

// The panel a bottom sheet shows its content on: navy, rounded at the top corners, at most
// 640 wide.
class VELMORA_UI_EXPORT SheetFrame : public QWidget
{
    Q_OBJECT

public:
    explicit SheetFrame(QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content;
    QVBoxLayout *m_layout;
};

// Slides `content` up from the bottom edge over a scrim, and completes when it closes (a click
// on the scrim or a back request closes it without a result when `dismissible`).
QCoro::Task<QVariant> showBottomSheet(ScreenStack &stack, QWidget *content,
                                      bool dismissible = true);

} // namespace velmora
