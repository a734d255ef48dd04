/*
 * Measures where page content lands inside its scroller, for RefreshList, for pageScroll and for a
 * PageColumn that does not scroll. The tests build real windows of several widths, wait until they
 * are exposed and then compare the width and side margins of the content. The scrolling case also
 * checks the floating bar against the scroll area's own bar.
 */
#include "kit/page_column.h"
#include "kit/page_scroll.h"
#include "kit/refresh_list.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

namespace {

// A row of fixed height, so a list's length decides whether it scrolls.
QWidget *row()
{
    // Made without a parent; the layout it is added to hands it to the content widget, which then
    // owns it.
    auto *widget = new QWidget;
    widget->setFixedHeight(80);
    return widget;
}

} // namespace

// The content column of a page: capped and centred on a wide window, the full width on a narrow
// one, and in the same place whether or not the page scrolls.
class PageColumnTest : public QObject
{
    Q_OBJECT

private slots:
    void columnByWindowWidth_data()
    {
        QTest::addColumn<bool>("refreshList");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("column");
        // Two kinds, two lengths and three widths give twelve rows. The length is varied because a
        // scroll bar that took up space would shift the column only on pages that scroll.
        for (const bool refreshList : {true, false}) {
            const char *kind = refreshList ? "list" : "page";
            for (const int rows : {2, 40}) {
                const char *scrolls = rows > 2 ? "scrolls" : "still";
                QTest::addRow("%s, 420, %s", kind, scrolls) << refreshList << 420 << rows << 420;
                // 1200 and 1920 expect the cap itself, so both widths have to stay above
                // kPageColumnMax if it changes.
                QTest::addRow("%s, 1200, %s", kind, scrolls)
                    << refreshList << 1200 << rows << kPageColumnMax;
                QTest::addRow("%s, 1920, %s", kind, scrolls)
                    << refreshList << 1920 << rows << kPageColumnMax;
            }
        }
    }

    void columnByWindowWidth()
    {
        QFETCH(bool, refreshList);
        QFETCH(int, width);
        QFETCH(int, rows);
        QFETCH(int, column);
        QScrollArea *scroll = nullptr;
        QVBoxLayout *layout = nullptr;
        if (refreshList) {
            auto *list = new RefreshList;
            layout = list->contentLayout();
            scroll = list;
        } else {
            auto *content = new QWidget;
            layout = new QVBoxLayout(content);
            scroll = pageScroll(content);
        }
        // The scroll area has no parent, so this pointer frees it, also when a check returns
        // early.
        std::unique_ptr<QScrollArea> owner(scroll);
        // Without margins of the layout's own, the content's height follows from the rows, and
        // nothing but the page's own column narrows it.
        layout->setContentsMargins(0, 0, 0, 0);
        for (int index = 0; index < rows; ++index)
            layout->addWidget(row());
        scroll->resize(width, 700);
        scroll->show();
        QVERIFY(QTest::qWaitForWindowExposed(scroll));
        // Delivers layout events still waiting, so the geometry read below is final.
        QCoreApplication::processEvents();

        // Two rows make 160 and fit into 700; forty make 3200 and do not.
        const bool scrolls = rows * 80 > 700;
        QCOMPARE(scroll->verticalScrollBar()->maximum() > 0, scrolls);
        // The content's column, in the scroller's own coordinates.
        const QWidget *content = scroll->widget();
        // contentsRect leaves out the widget's margins, so the column is measured even where the
        // widget itself is wider.
        const QRect shown(content->mapTo(scroll, content->contentsRect().topLeft()),
                          content->contentsRect().size());
        QCOMPARE(shown.width(), column);
        const int left = shown.left();
        // QRect::right() is the last column inside, hence the extra 1: a full 420 gives 420 - 419
        // - 1 = 0.
        const int right = scroll->width() - shown.right() - 1;
        // An odd remainder cannot be halved evenly, so the margins may differ by one pixel.
        QVERIFY2(std::abs(left - right) <= 1,
                 qPrintable(QStringLiteral("margins %1 and %2").arg(left).arg(right)));
        // The bar floats over the edge, shown only when there is something to scroll.
        auto *bar = scroll->findChild<QScrollBar *>(QStringLiteral("page_scroll_bar"));
        QVERIFY(bar);
        QCOMPARE(bar->isVisible(), scrolls);
        if (scrolls) {
            // Moving the floating bar must move the real one, or dragging it would not scroll the
            // page.
            bar->setValue(bar->maximum());
            QCOMPARE(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
        }
    }

    void pageColumnCentresWhatDoesNotScroll_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::newRow("narrow") << 420 << 420;
        QTest::newRow("wide") << 1920 << kPageColumnMax;
    }

    void pageColumnCentresWhatDoesNotScroll()
    {
        QFETCH(int, width);
        QFETCH(int, column);
        auto *content = new QWidget;
        PageColumn frame(content);
        frame.resize(width, 300);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(content->width(), column);
        QCOMPARE(content->x(), (width - column) / 2);
    }
};

QTEST_MAIN(PageColumnTest)
#include "test_page_column.moc"
