// Elimination with partial pivoting and the residual the damping compares.
#include "arduino/circuit/DenseSolver.h"

#include <QtTest>

#include <cstring>
#include <vector>

using namespace studio::arduino;

using Vec = std::vector<double>;
// Runs solveDense() over a table of row-major systems, comparing its success flag, its solution
// and its unchanged inputs, then checks residualNorm() against sums worked by hand. solve_data()
// supplies the matrix, right side, expected flag and expected solution, and Qt Test calls solve()
// once per row. A row expected to fail carries an empty solution, since solve() returns before
// looking at it.
Q_DECLARE_METATYPE(Vec)

class DenseSolverTest : public QObject
{
    Q_OBJECT

private slots:
    void solve_data()
    {
        QTest::addColumn<Vec>("a");
        QTest::addColumn<Vec>("b");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Vec>("x");
        QTest::newRow("empty") << Vec{} << Vec{} << true << Vec{};
        // The top left entry is 0, so the rows must swap: row 1 gives x0 = 3 and row 0 gives x1 =
        // 2.
        QTest::newRow("pivots to row 1") << Vec{0, 1, 1, 0} << Vec{2, 3} << true << Vec{3, 2};
        QTest::newRow("singular") << Vec{1, 2, 2, 4} << Vec{1, 2} << false << Vec{};
        QTest::newRow("tiny candidates") << Vec{1e-19, 1, -1e-19, 2} << Vec{1, 1} << false << Vec{};
        QTest::newRow("equal magnitudes keep upper") << Vec{3, 1, -3, 1} << Vec{4, -2} << true << Vec{1, 1};
        // Together with the 1e-19 and 5e-19 rows this pins the limit: a pivot of 1e-18 is still
        // taken, 5e-19 counts as singular.
        QTest::newRow("diagonal of 1e-18") << Vec{1e-18} << Vec{1e-18} << true << Vec{1};
        QTest::newRow("last diagonal below") << Vec{1, 0, 0, 5e-19} << Vec{1, 1} << false << Vec{};
        // 1e300 / 1e-17 leaves the range of a double, and the infinite result must be reported as
        // a failure.
        QTest::newRow("overflow") << Vec{1e-17} << Vec{1e300} << false << Vec{};
        QTest::newRow("nan passes pivot, fails later") << Vec{qQNaN()} << Vec{1} << false << Vec{};
        QTest::newRow("3x3") << Vec{2, 1, -1, -3, -1, 2, -2, 1, 2} << Vec{8, -11, -3} << true << Vec{2, 3, -1};
        QTest::newRow("NaN in the pivot row reaches the rows below")
            << Vec{1, qQNaN(), 1, 1} << Vec{1, 1} << false << Vec{};
        QTest::newRow("sparse rows with fill-in")
            << Vec{4, 1, 0, 1, 1, 4, 1, 0, 0, 1, 4, 1, 1, 0, 1, 4} << Vec{6, 6, 6, 6} << true << Vec{1, 1, 1, 1};
        QTest::newRow("wrong shape") << Vec{1, 2, 3} << Vec{1, 2} << false << Vec{};
    }

    void solve()
    {
        QFETCH(Vec, a);
        QFETCH(Vec, b);
        QFETCH(bool, ok);
        QFETCH(Vec, x);
        const Vec a0 = a;
        const Vec b0 = b;
        Vec got;
        QCOMPARE(solveDense(a, b, got), ok);
        // Bit for bit (NaN inputs too); an empty vector has no data to compare.
        const auto same = [](const Vec &u, const Vec &v) {
            return u.size() == v.size()
                   && (u.empty() || std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0);
        };
        QVERIFY(same(a, a0));
        QVERIFY(same(b, b0));
        if (!ok)
            return;
        QCOMPARE(got.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i)
            QVERIFY2(std::fabs(got[i] - x[i]) < 1e-12, qPrintable(QString::number(got[i])));
    }

    void residual()
    {
        const Vec a{2, 1, 1, 3};
        const Vec b{5, 10};
        QCOMPARE(residualNorm(a, {1, 3}, b), 0.0);
        QCOMPARE(residualNorm(a, {0, 0}, b), 10.0);
        // The norm is the largest absolute row error: 2 + 2 - 5 = -1 and 1 + 6 - 10 = -3 give 3.
        QCOMPARE(residualNorm(a, {1, 2}, b), 3.0);
        QCOMPARE(residualNorm({}, {}, {}), 0.0);
        // Row 0 comes out as NaN and drops out of the maximum; row 1 leaves 2 - 0 = 2.
        QCOMPARE(residualNorm({qQNaN(), 0, 0, 1}, {1, 2}, {0, 0}), 2.0);
    }
};

QTEST_GUILESS_MAIN(DenseSolverTest)
#include "tst_densesolver.moc"
