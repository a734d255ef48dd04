#pragma once

#include <QAbstractAnimation>
#include <QAnimationDriver>

// The frame clock of the tests. Installed, it keeps the wall clock from moving any animation;
// a test moves one with step(), frame by frame. isRunning() tells whether Qt still has any
// animation to drive.
class ManualClock : public QAnimationDriver
{
public:
    ManualClock() { install(); }
    ~ManualClock() override { uninstall(); }

    qint64 elapsed() const override { return 0; }

    // Moves `animation` on by `milliseconds`, in 16 ms frames.
    static void step(QAbstractAnimation *animation, int milliseconds)
    {
        while (milliseconds > 0 && animation->state() != QAbstractAnimation::Stopped) {
            const int frame = std::min(milliseconds, 16);
            milliseconds -= frame;
            animation->setCurrentTime(animation->currentTime() + frame);
        }
    }
};
