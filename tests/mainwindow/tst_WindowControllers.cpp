// The window's ordered list of concerns: stop in order, busy when any is,
// closing asked in order and no further once one keeps the window open.
#include "mainwindow/WindowControllers.h"

#include <QStringList>
#include <QtTest>

using namespace studio;

namespace {

// Stands in for a real controller. Stop and closing calls are appended to a log owned by the test,
// while the answers come from public fields the test sets. Both Recorders and the adapter's
// lambdas write to one log, so its order is the order of calls across both kinds of entry.
class Recorder : public WindowController
{
public:
    Recorder(QStringList *log, QString name)
        : log(log)
        , name(std::move(name))
    {}
    void stop() override { log->append(name + QStringLiteral(".stop")); }
    bool isBusy() const override { return busy; }
    bool mayClose() override
    {
        // Logged before answering, so a controller that refuses still shows up as asked.
        log->append(name + QStringLiteral(".close"));
        return allowClose;
    }
    bool busy = false;
    bool allowClose = true;

private:
    // Not owned: the test's log has to outlive the Recorder.
    QStringList *log;
    QString name;
};

} // namespace

class WindowControllersTest : public QObject
{
    Q_OBJECT
private slots:
    void stopsInRegistrationOrder();
    void busyWhenAnyIs_data();
    void busyWhenAnyIs();
    void closingStopsAtFirstRefusal_data();
    void closingStopsAtFirstRefusal();
    void adapterDefaults();
};

void WindowControllersTest::stopsInRegistrationOrder()
{
    QStringList log;
    Recorder a(&log, QStringLiteral("a"));
    Recorder c(&log, QStringLiteral("c"));
    WindowControllers list;
    list.add(QStringLiteral("a"), &a);
    // The callback is assigned after the adapter has joined the list, so the assignment must reach
    // the registered adapter itself for "b.stop" to land between the two Recorders.
    list.addAdapter(QStringLiteral("b")).onStop = [&log] { log.append(QStringLiteral("b.stop")); };
    list.add(QStringLiteral("c"), &c);
    list.stopAll();
    QCOMPARE(log, QStringList({"a.stop", "b.stop", "c.stop"}));
    QCOMPARE(list.names(), QStringList({"a", "b", "c"}));
    QCOMPARE(list.find(QStringLiteral("c")), &c);
    QVERIFY(!list.find(QStringLiteral("d")));
}

void WindowControllersTest::busyWhenAnyIs_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("adapter");
    QTest::addColumn<bool>("last");
    QTest::addColumn<bool>("busy");
    QTest::newRow("none") << false << false << false << false;
    QTest::newRow("first") << true << false << false << true;
    QTest::newRow("adapter") << false << true << false << true;
    QTest::newRow("last") << false << false << true << true;
}

void WindowControllersTest::busyWhenAnyIs()
{
    QFETCH(bool, first);
    QFETCH(bool, adapter);
    QFETCH(bool, last);
    QStringList log;
    Recorder a(&log, QStringLiteral("a"));
    Recorder c(&log, QStringLiteral("c"));
    a.busy = first;
    c.busy = last;
    WindowControllers list;
    list.add(QStringLiteral("a"), &a);
    list.addAdapter(QStringLiteral("b")).onBusy = [adapter] { return adapter; };
    list.add(QStringLiteral("c"), &c);
    QTEST(list.isBusy(), "busy");
}

void WindowControllersTest::closingStopsAtFirstRefusal_data()
{
    // 0, 1 and 2 stand for a, b and c in order of registration.
    QTest::addColumn<int>("refusing"); // -1: none
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("closes");
    QTest::newRow("all agree") << -1 << QStringList({"a.close", "b.close", "c.close"}) << true;
    QTest::newRow("first refuses") << 0 << QStringList({"a.close"}) << false;
    QTest::newRow("middle refuses") << 1 << QStringList({"a.close", "b.close"}) << false;
    // The log equals that of "all agree"; only the returned answer tells the two apart.
    QTest::newRow("last refuses") << 2 << QStringList({"a.close", "b.close", "c.close"}) << false;
}

void WindowControllersTest::closingStopsAtFirstRefusal()
{
    QFETCH(int, refusing);
    QStringList log;
    Recorder a(&log, QStringLiteral("a"));
    Recorder c(&log, QStringLiteral("c"));
    // With -1 none of the three comparisons matches, so all agree. With 1, a agrees, b logs and
    // refuses, and c must stay out of the log.
    a.allowClose = refusing != 0;
    c.allowClose = refusing != 2;
    WindowControllers list;
    list.add(QStringLiteral("a"), &a);
    list.addAdapter(QStringLiteral("b")).onMayClose = [&log, refusing] {
        log.append(QStringLiteral("b.close"));
        return refusing != 1;
    };
    list.add(QStringLiteral("c"), &c);
    // Has to come before the log check, since this call fills the log.
    QTEST(list.mayClose(), "closes");
    QTEST(log, "asked");
}

void WindowControllersTest::adapterDefaults()
{
    WindowControllers list;
    // No callback is set, so each call below has to cope with an empty one: stopping does nothing,
    // busy is false and closing is allowed.
    list.addAdapter(QStringLiteral("empty"));
    list.stopAll();
    QVERIFY(!list.isBusy());
    QVERIFY(list.mayClose());
}

// No application object is created; these tests need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(WindowControllersTest)
#include "tst_WindowControllers.moc"
