#pragma once

#include <QWidget>

namespace velmora {

// The application root: the frame that holds the screen stack, with its first screen chosen once
// by the signed-in flag read at start.
class VelmoraApp : public QWidget
{
    Q_OBJECT

public:
    explicit VelmoraApp(bool signedIn, QWidget *parent = nullptr);

    bool signedIn() const { return m_signedIn; }
    QWidget *firstScreen() const { return m_firstScreen; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const bool m_signedIn;
    QWidget *m_firstScreen = nullptr;
};

} // namespace velmora
