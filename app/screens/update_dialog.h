#pragma once

#include "kit/dialog.h"
#include "kit/screen_stack.h"
#include "services/update_offer.h"
#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>

class QStackedWidget;

namespace velmora {

class LinearProgress;
class TextBlock;
class ZelkUpdater;

// The offer of a newer version: its notes, then the download's progress and messages, and the
// install. A forced update cannot be closed; an optional one not while it downloads.
class VELMORA_UI_EXPORT UpdateDialog : public AlertDialog, public DismissGuard
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 420;
    static constexpr int kNotesMaxHeight = 260;

    // `updater` outlives the dialog.
    UpdateDialog(ZelkUpdater &updater, ZelkUpdateInfo info, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    const UpdateOffer &offer() const { return m_offer; }
    QPushButton *mainButton() const { return m_main; }
    QPushButton *laterButton() const { return m_later; }
    bool mayDismiss() const override { return m_offer.dismissible(); }

    // Shows the dialog over `stack` and completes when it has been closed.
    static QCoro::Task<> show(ScreenStack &stack, ZelkUpdater &updater, ZelkUpdateInfo info);

signals:
    void offerChanged();

private:
    QCoro::Task<> start();
    void render();

    ZelkUpdater &m_updater;
    UpdateOffer m_offer;
    // The download this dialog started is under way.
    bool m_downloading = false;
    QStackedWidget *m_status = nullptr;
    QWidget *m_busyArea = nullptr;
    LinearProgress *m_bar = nullptr;
    TextBlock *m_line = nullptr;
    TextBlock *m_error = nullptr;
    TextBlock *m_notice = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_main = nullptr;
};

} // namespace velmora
