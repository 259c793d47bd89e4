// The grid wire router on small hand-made nets.
#include "arduino/schematic/SchematicRouter.h"

#include <QTest>

using namespace studio::arduino;

namespace {

SchematicNetPins netPins(const QList<SchematicTerminal> &terminals)
{
    SchematicNetPins pins;
    pins.terminals = terminals;
    return pins;
}

// Registers every terminal of the nets (net number = index + 1).
SchematicRouter prepared(const QList<SchematicNetPins> &nets, const QList<QRectF> &obstacles = {})
{
    SchematicRouter router(obstacles);
    for (int n = 0; n < nets.size(); ++n)
        for (const SchematicTerminal &t : nets.at(n).terminals)
            router.addTerminal(t, n + 1);
    return router;
}

// Every segment of the result, as point pairs.
QList<QPair<QPointF, QPointF>> segments(const RoutedNet &net)
{
    QList<QPair<QPointF, QPointF>> out;
    for (const SchematicPolyline &line : net.polylines)
        for (int i = 0; i + 1 < line.size(); ++i)
            out.append({line.at(i), line.at(i + 1)});
    return out;
}

bool rightAngled(const RoutedNet &net)
{
    for (const auto &s : segments(net))
        if (s.first.x() != s.second.x() && s.first.y() != s.second.y())
            return false;
    return true;
}

// The polylines join every terminal: a flood over shared end points reaches all.
bool joinsAll(const RoutedNet &net, const QList<SchematicTerminal> &terminals)
{
    const auto segs = segments(net);
    if (segs.isEmpty())
        return false;
    QList<QPointF> reached{segs.first().first};
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto &s : segs) {
            const auto onSegment = [&](const QPointF &p, const QPair<QPointF, QPointF> &seg) {
                const QRectF box = QRectF(seg.first, seg.second).normalized().adjusted(-1e-9, -1e-9, 1e-9, 1e-9);
                return box.contains(p);
            };
            bool touches = false;
            for (const QPointF &p : reached)
                touches = touches || onSegment(p, s);
            if (touches) {
                for (const QPointF &end : {s.first, s.second})
                    if (!reached.contains(end)) {
                        reached.append(end);
                        grew = true;
                    }
            }
        }
    }
    for (const SchematicTerminal &t : terminals)
        if (!reached.contains(t.position))
            return false;
    return true;
}

} // namespace

class SchematicRouterTest : public QObject {
    Q_OBJECT

private slots:
    void cells_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<int>("side");
        QTest::addColumn<QPoint>("cell");
        QTest::newRow("right of 0") << QPointF(0, 0) << 1 << QPoint(1, 0);
        QTest::newRow("right of 9") << QPointF(9, 6) << 1 << QPoint(1, 1);
        QTest::newRow("right of 10") << QPointF(10, -6) << 1 << QPoint(2, -1);
        QTest::newRow("left of 24") << QPointF(24, 0) << -1 << QPoint(1, 0);
        QTest::newRow("left of 14") << QPointF(14, 0) << -1 << QPoint(0, 0);
        QTest::newRow("left of 0") << QPointF(0, 0) << -1 << QPoint(-1, 0);
    }
    void cells()
    {
        QFETCH(QPointF, position);
        QFETCH(int, side);
        QFETCH(QPoint, cell);
        QCOMPARE(SchematicRouter::terminalCell({position, side}), cell);
    }

    void singleTerminal()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QVERIFY(result.polylines.isEmpty());
        QCOMPARE(result.crossings, 0);
    }

    void facingPinsStraight()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(120, 0), -1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QCOMPARE(result.polylines, QList<SchematicPolyline>({{QPointF(0, 0), QPointF(120, 0)}}));
        QCOMPARE(result.bends, 0);
        QCOMPARE(result.crossings, 0);
    }

    void aroundAnObstacle()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(240, 0), -1}});
        const QRectF wall(100, -50, 40, 100);
        SchematicRouter router = prepared({net}, {wall});
        const RoutedNet result = router.route(net, 1);
        QVERIFY(!result.polylines.isEmpty());
        QVERIFY(rightAngled(result));
        QVERIFY(joinsAll(result, net.terminals));
        QVERIFY(result.bends >= 2);
        QVERIFY(result.polylines.size() > 1);
        for (const auto &s : segments(result))
            QVERIFY(!QRectF(s.first, s.second).normalized().adjusted(-0.1, -0.1, 0.1, 0.1).intersects(wall.adjusted(1, 1, -1, -1)));
    }

    void sharedCellBlocksBoth()
    {
        // (0,0) facing right and (24,0) facing left both map to cell (1, 0).
        const SchematicNetPins first = netPins({{QPointF(0, 0), 1}, {QPointF(240, 0), -1}});
        const SchematicNetPins second = netPins({{QPointF(24, 0), -1}, {QPointF(-240, 0), 1}});
        const SchematicNetPins reversed = netPins({{QPointF(-240, 0), 1}, {QPointF(24, 0), -1}});
        SchematicRouter router = prepared({first, second});
        SchematicRouter copy = router;
        QVERIFY(router.route(first, 1).polylines.isEmpty());
        QVERIFY(router.route(second, 2).polylines.isEmpty());
        QVERIFY(copy.route(reversed, 2).polylines.isEmpty());
    }

    void rightPinNeverLeavesLeftwards()
    {
        // The partner lies to the left; the wire still leaves (0,0) to the right.
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(-240, 0), 1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QVERIFY(!result.polylines.isEmpty());
        QVERIFY(joinsAll(result, net.terminals));
        for (const auto &s : segments(result)) {
            const bool horizontalAtStart = s.first.y() == 0 && s.second.y() == 0;
            if (horizontalAtStart && (s.first.x() == 12 || s.second.x() == 12))
                QVERIFY(std::max(s.first.x(), s.second.x()) > 12 || std::min(s.first.x(), s.second.x()) >= 0);
        }
        QVERIFY(result.bends >= 2);
    }

    void crossingAtRightAngle()
    {
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(120, 0), -1}});
        SchematicRouter router = prepared({net, SchematicNetPins()});
        router.addWiring({{QPointF(60, -600), QPointF(60, 600)}}, 2);
        const RoutedNet result = router.route(net, 1);
        QCOMPARE(result.crossings, 1);
        QCOMPARE(result.polylines, QList<SchematicPolyline>({{QPointF(0, 0), QPointF(120, 0)}}));
    }

    void neverAlongAnotherWire()
    {
        // The other net's wire lies on the only row between the pins, inside a corridor.
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(120, 0), -1}});
        const QList<QRectF> corridor{QRectF(20, -30, 80, 20), QRectF(20, 10, 80, 20)};
        SchematicRouter router = prepared({net}, corridor);
        router.addWiring({{QPointF(36, 0), QPointF(84, 0)}}, 2);
        const RoutedNet result = router.route(net, 1);
        QVERIFY(!result.polylines.isEmpty());
        for (const auto &s : segments(result))
            if (s.first.y() == 0 && s.second.y() == 0)
                QVERIFY(std::max(s.first.x(), s.second.x()) <= 36 || std::min(s.first.x(), s.second.x()) >= 84);
        QCOMPARE(result.crossings, 0);
    }

    void junctionWhereBranchesMeet()
    {
        const SchematicNetPins net =
            netPins({{QPointF(0, 0), 1}, {QPointF(240, -48), -1}, {QPointF(240, 48), -1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QVERIFY(joinsAll(result, net.terminals));
        QCOMPARE(result.junctions.size(), 1);
        // Three stubs and the tree's straight runs.
        QVERIFY(result.polylines.size() >= 5);
    }

    void copiesIndependent()
    {
        const SchematicNetPins across = netPins({{QPointF(0, 0), 1}, {QPointF(240, 0), -1}});
        const SchematicNetPins down = netPins({{QPointF(120, -120), 1}, {QPointF(120, 120), 1}});
        SchematicRouter router = prepared({across, down});
        SchematicRouter copy = router;
        QVERIFY(!copy.route(across, 1).polylines.isEmpty());
        const RoutedNet afterCopy = copy.route(down, 2);
        const RoutedNet alone = router.route(down, 2);
        QVERIFY(!alone.polylines.isEmpty());
        QCOMPARE(alone.crossings, 0);
        QCOMPARE(afterCopy.crossings, 1);
    }

    void wideWindowFindsTheCleanDetour_data()
    {
        QTest::addColumn<bool>("dense");
        QTest::newRow("hashes") << false;
        QTest::newRow("dense tables") << true;
    }
    void wideWindowFindsTheCleanDetour()
    {
        // Five wires of other nets stand across the way, each a cell taller than
        // the first window reaches: the first search can only cross them all,
        // the second goes round their ends at row 14, which is cheaper.
        QFETCH(bool, dense);
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(480, 0), -1}});
        SchematicRouter router = prepared({net});
        for (int k = 0; k < 5; ++k)
            router.addWiring({{QPointF(120 + 60 * k, -156), QPointF(120 + 60 * k, 156)}}, 2 + k);
        if (dense)
            router.prepareSearch();
        const RoutedNet result = router.route(net, 1);
        QVERIFY(joinsAll(result, net.terminals));
        QVERIFY(rightAngled(result));
        QCOMPARE(result.crossings, 0);
        double reach = 0;
        for (const auto &s : segments(result))
            reach = std::max({reach, std::abs(s.first.y()), std::abs(s.second.y())});
        QCOMPARE(reach, 168.0);
    }

    void beyondEveryBudget_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("routed");
        // The far pin's cell is x / 12 - 1 away from the near one's (cell 1).
        QTest::newRow("6000 cells") << 6000.0 * 12 + 24 << true;
        QTest::newRow("48000 cells") << 48000.0 * 12 + 24 << false;
        QTest::newRow("a hundred million units") << 1e8 << false;
    }
    void beyondEveryBudget()
    {
        // A path of n steps takes n + 1 expansions: pins farther apart than the
        // largest budget stay unrouted, and the far ones are given up at once.
        QFETCH(double, x);
        QFETCH(bool, routed);
        const SchematicNetPins net = netPins({{QPointF(0, 0), 1}, {QPointF(x, 0), -1}});
        SchematicRouter router = prepared({net});
        const RoutedNet result = router.route(net, 1);
        QCOMPARE(!result.polylines.isEmpty(), routed);
        if (routed)
            QCOMPARE(result.polylines, QList<SchematicPolyline>({{QPointF(0, 0), QPointF(x, 0)}}));
    }

    void preparedSearchRoutesTheSame_data()
    {
        QTest::addColumn<QList<SchematicTerminal>>("terminals");
        QTest::addColumn<QList<QRectF>>("obstacles");
        QTest::newRow("around a wall") << QList<SchematicTerminal>{{QPointF(0, 0), 1}, {QPointF(240, 0), -1}}
                                       << QList<QRectF>{QRectF(100, -50, 40, 100)};
        QTest::newRow("behind") << QList<SchematicTerminal>{{QPointF(0, 0), 1}, {QPointF(-240, 36), 1}}
                                << QList<QRectF>{QRectF(-60, -40, 30, 120)};
        QTest::newRow("three pins")
            << QList<SchematicTerminal>{{QPointF(0, 0), 1}, {QPointF(240, -48), -1}, {QPointF(240, 48), -1}}
            << QList<QRectF>{QRectF(60, -20, 30, 40)};
    }
    void preparedSearchRoutesTheSame()
    {
        QFETCH(QList<SchematicTerminal>, terminals);
        QFETCH(QList<QRectF>, obstacles);
        const SchematicNetPins net = netPins(terminals);
        const SchematicNetPins other = netPins({{QPointF(120, -240), 1}, {QPointF(120, 240), 1}});
        SchematicRouter plain = prepared({net, other}, obstacles);
        plain.addWiring({{QPointF(180, -600), QPointF(180, 600)}}, 2);
        SchematicRouter fast = plain;
        fast.prepareSearch();
        const RoutedNet a = plain.route(net, 1);
        const RoutedNet b = fast.route(net, 1);
        QVERIFY(!a.polylines.isEmpty());
        QCOMPARE(b.polylines, a.polylines);
        QCOMPARE(b.junctions, a.junctions);
        QCOMPARE(b.crossings, a.crossings);
        QCOMPARE(b.bends, a.bends);
        // Wiring laid by the first route is seen by the next in both.
        QCOMPARE(fast.route(other, 2).polylines, plain.route(other, 2).polylines);
    }
};

QTEST_GUILESS_MAIN(SchematicRouterTest)
#include "tst_schematicrouter.moc"
