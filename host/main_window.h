#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

namespace velmora {

// The program's one top-level window. It reports its first painted frame, which is when the
// host decides whether to show it.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow();

signals:
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_painted = false;
};

} // namespace velmora
