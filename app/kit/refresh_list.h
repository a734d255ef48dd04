#pragma once

#include "velmora_ui_export.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>

#include <functional>

class QVBoxLayout;

namespace velmora {

class RefreshIndicator;

// A vertical scrolling list with pull-to-refresh: dragging down past the top (mouse or touch)
// and letting go beyond the threshold runs the refresh, with a gold indicator that spins until
// it completes. F5 and Ctrl+R do the same on the desktop.
class VELMORA_UI_EXPORT RefreshList : public QScrollArea
{
    Q_OBJECT

public:
    explicit RefreshList(QWidget *parent = nullptr);
    ~RefreshList() override;

    // Items go here, top to bottom; the margins are the caller's.
    QVBoxLayout *contentLayout() const { return m_layout; }
    QWidget *content() const { return m_content; }

    // Replaces every item: the old ones go and `fill` adds the new ones, which show together in
    // one pass (added one by one to a shown list, each would be shown and laid out on its own),
    // where the list was scrolled to.
    void replaceItems(const std::function<void(QVBoxLayout *)> &fill);
    // One item of a long list: room above it, and the widget, made when its turn comes.
    struct Entry
    {
        int spaceAbove = 0;
        std::function<QWidget *()> make;
    };
    // replaceItems for a long list: the first `firstBatch` entries show at once and the rest
    // follow in batches between events, so the first screenful paints without waiting for the
    // whole list. A later replace drops the batches still to come.
    void replaceEntries(QList<Entry> entries, int firstBatch = 40);
    // Entries made but not yet shown; 0 once the list is whole.
    qsizetype pendingEntries() const { return m_pending.size() - m_next; }
    void setOnRefresh(std::function<QCoro::Task<>()> refresh);
    void setRefreshEnabled(bool enabled);
    bool isRefreshing() const { return m_refreshing; }
    // How far the current pull has gone towards the threshold (0..1).
    qreal pullProgress() const;
    // The drag distance that arms a refresh.
    int threshold() const;
    RefreshIndicator *indicator() const { return m_indicator; }

    // Runs the refresh with the indicator; a second one while it runs is ignored.
    QCoro::Task<> refresh();

signals:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Drag
    {
        none,
        pressed,
        pulling,
        scrolling
    };

    bool handleMouse(QObject *watched, QEvent *event);
    void cancelPress();
    void setPull(qreal distance);
    void release();
    void placeIndicator();
    // Adds the next `count` pending entries above the closing stretch.
    void addPending(qsizetype count);
    void scheduleMore();
    void syncScrollRange();

    QWidget *m_content;
    QVBoxLayout *m_layout;
    RefreshIndicator *m_indicator;
    std::function<QCoro::Task<>()> m_onRefresh;
    bool m_enabled = true;
    bool m_refreshing = false;
    bool m_filtering = false;
    bool m_cancelling = false;
    Drag m_drag = Drag::none;
    QPointer<QWidget> m_pressed;
    QPointF m_pressPosition;
    int m_pressScroll = 0;
    bool m_touch = false;
    qreal m_pull = 0;
    QVariantAnimation m_settle;
    QList<Entry> m_pending;
    qsizetype m_next = 0;
    int m_wantedScroll = 0;
    int m_heldScroll = 0;
};

} // namespace velmora
