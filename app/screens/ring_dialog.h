#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QPushButton;

namespace velmora {

class CallRing;
class TextBlock;

// The call dialog: who calls and for what, refuse or answer, and the seconds it still rings.
// It only reads the ring and hands the buttons to it; the ring closes the dialog.
class RingDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 380;

    explicit RingDialog(CallRing &ring, QWidget *parent = nullptr);

    QPushButton *declineButton() const { return m_decline; }
    QPushButton *answerButton() const { return m_answer; }
    QString countdownText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void finish(const QString &status);

    std::weak_ptr<CallRing> m_ring;
    QPushButton *m_decline = nullptr;
    QPushButton *m_answer = nullptr;
    TextBlock *m_countdown = nullptr;
    bool m_painted = false;
};

} // namespace velmora
