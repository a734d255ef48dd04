#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTest>

#include <chrono>
#include <stdexcept>

namespace {

// Counts its lives: every one made must end exactly once.
struct Counted
{
    static inline int made = 0;
    static inline int ended = 0;

    Counted() { ++made; }
    Counted(const Counted &) { ++made; }
    Counted(Counted &&) noexcept { ++made; }
    ~Counted() { ++ended; }
    Counted &operator=(const Counted &) = default;
    int one() const { return 1; }
};

// Throws after its first suspension, as a failed download or launch does.
QCoro::Task<int> failsByValue(Counted)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("the awaited task failed");
}

QCoro::Task<int> failsWith(int)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("the awaited task failed");
}

} // namespace

// g++ 12 has destroyed temporaries of a co_await full-expression twice when the awaited task
// throws; the code names such temporaries before the await. This settles which shapes are safe
// with the compiler in use.
class CoroutineArgumentsTest : public QObject
{
    Q_OBJECT

private slots:
    void eachLifeEndsOnceWhenTheAwaitedTaskThrows_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("a named argument, by value") << 0;
        QTest::newRow("a temporary argument, by value") << 1;
        QTest::newRow("a temporary in the awaited expression") << 2;
    }

    void eachLifeEndsOnceWhenTheAwaitedTaskThrows()
    {
        QFETCH(int, shape);
        Counted::made = 0;
        Counted::ended = 0;
        const bool caught = QCoro::waitFor(awaitFailing(shape));
        QVERIFY(caught);
        QVERIFY(Counted::made > 0);
        QCOMPARE(Counted::ended, Counted::made);
    }

private:
    static QCoro::Task<bool> awaitFailing(int shape)
    {
        try {
            if (shape == 0) {
                const Counted named;
                co_await failsByValue(named);
            } else if (shape == 1) {
                co_await failsByValue(Counted());
            } else {
                co_await failsWith(Counted().one());
            }
        } catch (const std::runtime_error &) {
            co_return true;
        }
        co_return false;
    }
};

QTEST_GUILESS_MAIN(CoroutineArgumentsTest)
#include "test_coroutine_arguments.moc"
