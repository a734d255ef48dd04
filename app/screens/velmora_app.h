#pragma once

#include "velmora_ui_export.h"

#include <QWidget>

namespace velmora {

class BrandStage;
class NavigatorKey;
class ScreenStack;

// The application root: the frame that holds the screen stack inside the brand stage, with its
// first screen chosen once by the signed-in flag read at start (the caller builds it).
class VELMORA_UI_EXPORT VelmoraApp : public QWidget
{
    Q_OBJECT

public:
    // The navigator is handed the stack, so code outside any screen can reach it.
    VelmoraApp(NavigatorKey &navigator, bool signedIn, QWidget *firstScreen,
               QWidget *parent = nullptr);

    bool signedIn() const { return m_signedIn; }
    QWidget *firstScreen() const { return m_firstScreen; }
    ScreenStack *screens() const { return m_screens; }
    BrandStage *stage() const { return m_stage; }

    // "<page> — Velmora", or the name alone when the page has no title.
    static QString windowTitleFor(const QString &page);

protected:
    bool event(QEvent *event) override;

private:
    void showTitle();

    const bool m_signedIn;
    QWidget *m_firstScreen = nullptr;
    ScreenStack *m_screens = nullptr;
    BrandStage *m_stage = nullptr;
};

} // namespace velmora
