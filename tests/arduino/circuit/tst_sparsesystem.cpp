// The sparse system solves to the same bits as solveDense on the matrix it
// holds, whatever the pivots, ties, fill-in, zero signs and bad values.
#include "arduino/circuit/DenseSolver.h"
#include "arduino/circuit/SparseSystem.h"

#include <QtTest>

#include <cstring>
#include <random>
#include <vector>

using namespace studio::arduino;

using Vec = std::vector<double>;
using Vecs = QList<Vec>;
Q_DECLARE_METATYPE(Vec)
Q_DECLARE_METATYPE(Vecs)

namespace {

bool sameBits(const Vec &u, const Vec &v)
{
    return u.size() == v.size() && (u.empty() || std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0);
}

// Puts the nonzero cells of a row-major matrix into the system, the last
// cells first, so that entries are listed out of order.
void fill(SparseSystem &system, const Vec &a, int n)
{
    system.begin(n);
    for (int at = n * n; at-- > 0;) {
        if (a[size_t(at)] != 0 || std::signbit(a[size_t(at)]))
            system.set(at / n, at % n, a[size_t(at)]);
    }
}

// A nodal matrix of n nodes: conductances between random pairs, a few
// nodes grounded, some columns left empty or made equal to force ties.
Vec randomMatrix(std::mt19937 &random, int n, int links, bool ties)
{
    Vec a(size_t(n) * size_t(n), 0.0);
    std::uniform_int_distribution<int> node(0, n - 1);
    std::uniform_real_distribution<double> value(0.001, 2);
    for (int l = 0; l < links; ++l) {
        const int i = node(random);
        const int j = node(random);
        const double g = ties ? 1.0 : value(random);
        a[size_t(i) * n + i] += g;
        a[size_t(j) * n + j] += g;
        if (i != j) {
            a[size_t(i) * n + j] -= g;
            a[size_t(j) * n + i] -= g;
        }
    }
    for (int k = 0; k < n; k += 3)
        a[size_t(k) * n + k] += ties ? 1.0 : value(random);
    return a;
}

} // namespace

class SparseSystemTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsDense_data()
    {
        QTest::addColumn<Vec>("a");
        QTest::addColumn<Vec>("b");
        const double nan = qQNaN();
        const double inf = qInf();
        QTest::newRow("empty") << Vec{} << Vec{};
        QTest::newRow("pivots to row 1") << Vec{0, 1, 1, 0} << Vec{2, 3};
        QTest::newRow("singular") << Vec{1, 2, 2, 4} << Vec{1, 2};
        QTest::newRow("tiny candidates") << Vec{1e-19, 1, -1e-19, 2} << Vec{1, 1};
        QTest::newRow("equal magnitudes keep upper") << Vec{3, 1, -3, 1} << Vec{4, -2};
        QTest::newRow("equal magnitudes below the pivot") << Vec{1, 1, 0, 2, 0, 1, -2, 1, 1} << Vec{1, 2, 3};
        QTest::newRow("last diagonal below") << Vec{1, 0, 0, 5e-19} << Vec{1, 1};
        QTest::newRow("overflow") << Vec{1e-17} << Vec{1e300};
        QTest::newRow("overflow in elimination") << Vec{1e-300, 1e300, 1, 1e300} << Vec{1, 1};
        QTest::newRow("nan") << Vec{nan} << Vec{1};
        QTest::newRow("nan in the pivot row") << Vec{1, nan, 1, 1} << Vec{1, 1};
        QTest::newRow("infinity below the pivot") << Vec{1, 0, inf, 1} << Vec{1, 1};
        QTest::newRow("nan on the right") << Vec{1, 0, 0, 1} << Vec{nan, 1};
        QTest::newRow("3x3") << Vec{2, 1, -1, -3, -1, 2, -2, 1, 2} << Vec{8, -11, -3};
        QTest::newRow("fill-in") << Vec{4, 1, 0, 1, 1, 4, 1, 0, 0, 1, 4, 1, 1, 0, 1, 4} << Vec{6, 6, 6, 6};
        // Dense subtracts 0 * x1 = -0 from -0 and gets +0.
        QTest::newRow("zero sum takes the dense sign") << Vec{1, 0, 0, 1} << Vec{-0.0, -3};
        QTest::newRow("negative zero entries") << Vec{-0.0, 1, 1, -0.0} << Vec{-0.0, 0};
        QTest::newRow("cancelling to an exact zero") << Vec{1, 1, 1, 1, 1, 2, 1, 1, 3} << Vec{1, 2, 3};
        std::mt19937 random(20261220);
        for (int round = 0; round < 24; ++round) {
            const int n = 5 + round * 3;
            const bool ties = round % 3 == 0;
            Vec a = randomMatrix(random, n, n + n / 2, ties);
            Vec b(size_t(n), 0.0);
            std::uniform_int_distribution<int> pick(0, n - 1);
            for (int k = 0; k < 4; ++k)
                b[size_t(pick(random))] = ties ? 1.0 : std::ldexp(double(pick(random)) - n / 2, -3);
            QTest::addRow("random %d of %d nodes%s", round, n, ties ? ", equal values" : "") << a << b;
        }
    }

    void sameAsDense()
    {
        QFETCH(Vec, a);
        QFETCH(Vec, b);
        const int n = int(b.size());
        Vec transposed(a.size());
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                transposed[size_t(c) * n + r] = a[size_t(r) * n + c];
        // In turn on one system: entries and fill-in of one assembly stay
        // listed in the next, of another pattern.
        SparseSystem system;
        for (const Vec &m : {a, transposed, a, a}) {
            Vec expected;
            const bool expectedOk = solveDense(m, b, expected);
            fill(system, m, n);
            QVERIFY(sameBits(system.dense(), m));
            Vec got;
            QCOMPARE(system.solve(b, got), expectedOk);
            if (expectedOk)
                QVERIFY(sameBits(got, expected));
            QVERIFY(sameBits(system.dense(), m));
        }
        system.forget();
        fill(system, transposed, n);
        QVERIFY(sameBits(system.dense(), transposed));
    }

    // Two assemblies in a row on one system: the second answer is
    // solveDense's to the bit, whether or not the systems differ only in a
    // zero's sign.
    void repeatedSystems_data()
    {
        QTest::addColumn<Vec>("a1");
        QTest::addColumn<Vec>("b1");
        QTest::addColumn<Vec>("a2");
        QTest::addColumn<Vec>("b2");
        const Vec a{2, -1, -1, 3};
        QTest::newRow("same system") << a << Vec{1, 2} << a << Vec{1, 2};
        QTest::newRow("right side +0 then -0") << Vec{2} << Vec{0.0} << Vec{2} << Vec{-0.0};
        QTest::newRow("right side -0 then +0") << Vec{2} << Vec{-0.0} << Vec{2} << Vec{0.0};
        QTest::newRow("one entry changed") << a << Vec{1, 2} << Vec{2, -1, -1, 4} << Vec{1, 2};
        QTest::newRow("an entry's last bit") << a << Vec{1, 2} << Vec{2, -1, std::nextafter(-1.0, 0.0), 3} << Vec{1, 2};
        QTest::newRow("a new entry holding -0")
            << Vec{2, 0, 0, 4} << Vec{-0.0, 1} << Vec{2, -0.0, 0, 4} << Vec{-0.0, 1};
        QTest::newRow("singular twice") << Vec{1, 1, 1, 1} << Vec{1, 2} << Vec{1, 1, 1, 1} << Vec{1, 2};
        QTest::newRow("other size") << a << Vec{1, 2} << Vec{5} << Vec{1};
        QTest::newRow("empty twice") << Vec{} << Vec{} << Vec{} << Vec{};
    }

    void repeatedSystems()
    {
        QFETCH(Vec, a1);
        QFETCH(Vec, b1);
        QFETCH(Vec, a2);
        QFETCH(Vec, b2);
        SparseSystem system;
        Vec x;
        fill(system, a1, int(b1.size()));
        Vec first;
        QCOMPARE(system.solve(b1, first), solveDense(a1, b1, x));
        fill(system, a2, int(b2.size()));
        Vec expected;
        const bool ok = solveDense(a2, b2, expected);
        Vec got;
        QCOMPARE(system.solve(b2, got), ok);
        if (ok)
            QVERIFY(sameBits(got, expected));
        QVERIFY(sameBits(system.dense(), a2));
    }

    // Systems of one pattern in turn, so that later ones run the kept order
    // of an earlier one: each answer is solveDense's to the bit, where a
    // value picks another pivot, meets a zero or goes bad along the way.
    void keptOrder_data()
    {
        QTest::addColumn<Vecs>("matrices");
        QTest::addColumn<Vec>("b");
        const Vec a{2, 1, 1, 2};
        QTest::newRow("another pivot in the first column") << Vecs{a, {1, 1, 3, 2}, a, a} << Vec{1, 2};
        const Vec t{4, 1, 0, 1, 4, 1, 0, 1, 4};
        QTest::newRow("another pivot in a middle column")
            << Vecs{t, t, {4, 1, 0, 1, 0.1, 1, 0, 3, 4}, t} << Vec{1, -2, 3};
        QTest::newRow("singular after the order was kept") << Vecs{a, a, {1, 1, 1, 1}, a} << Vec{1, 2};
        QTest::newRow("overflow after the order was kept") << Vecs{a, a, {1e-300, 1e300, 1, 1e300}, a} << Vec{1, 1};
        QTest::newRow("a zero where an entry was") << Vecs{a, a, {2, 0, 1, 2}, {2, -0.0, 1, 2}} << Vec{-0.0, 1};
        // The order is kept over a zero in its pivot row that later holds
        // a value: the fill-in that value makes must be listed.
        QTest::newRow("an entry that was zero when the order was kept") << Vecs{{4, 1, 0, 1, 4, 0, 0, 0, 4},
                                                                                {4, 0, 0, 1, 4, 0, 1, 0, 4},
                                                                                {4, 1, 0, 1, 4, 0, 1, 0, 4},
                                                                                {4, 1, 0, 1, 4, 0, 1, 0, 4}}
                                                                        << Vec{1, 2, 3};
        QTest::newRow("equal magnitudes") << Vecs{a, {1, 1, -1, 1}, {1, 1, 1, 1}, {-1, 1, 1, 1}} << Vec{1, 2};
        std::mt19937 random(7);
        for (int k = 0; k < 3; ++k) {
            const int n = 12 + 9 * k;
            const Vec m = randomMatrix(random, n, 2 * n, false);
            // The same entries scaled one by one: the pivots move.
            Vec scaled = m;
            std::uniform_real_distribution<double> factor(0.2, 5);
            for (double &v : scaled)
                v *= factor(random);
            Vec b(static_cast<size_t>(n), 0.0);
            for (int i = 0; i < n; ++i)
                b[size_t(i)] = i % 4 ? 0.0 : double(i) - 3;
            QTest::addRow("random %d", n) << Vecs{m, m, scaled, scaled, m} << b;
        }
    }

    void keptOrder()
    {
        QFETCH(Vecs, matrices);
        QFETCH(Vec, b);
        const int n = int(b.size());
        SparseSystem system;
        for (const Vec &m : matrices) {
            fill(system, m, n);
            Vec expected;
            const bool ok = solveDense(m, b, expected);
            Vec got;
            QCOMPARE(system.solve(b, got), ok);
            if (ok)
                QVERIFY(sameBits(got, expected));
            QVERIFY(sameBits(system.dense(), m));
        }
    }

    // Assemblies in turn, each solved on a system that reuses its last
    // elimination and on one that never does: the answers agree to the bit
    // and with solveDense, and the kept elimination serves exactly where the
    // matrix is the same bit for bit ("r" in reuses).
    void reuseAgreesWithElimination_data()
    {
        QTest::addColumn<Vecs>("matrices");
        QTest::addColumn<Vecs>("rights");
        QTest::addColumn<QString>("reuses");
        const double nan = qQNaN();
        const Vec a{2, -1, -1, 3};
        const Vec b1{1, 2}, b2{-3, 0.5}, b3{0, -0.0};
        QTest::newRow("empty") << Vecs{{}, {}} << Vecs{{}, {}} << "-r";
        QTest::newRow("same matrix, new right sides") << Vecs{a, a, a, a} << Vecs{b1, b2, b3, b1} << "-rrr";
        QTest::newRow("pivots to row 1") << Vecs{{0, 1, 1, 0}, {0, 1, 1, 0}} << Vecs{{2, 3}, {-1, 4}} << "-r";
        QTest::newRow("singular stays singular") << Vecs{{1, 2, 2, 4}, {1, 2, 2, 4}} << Vecs{{1, 2}, {0, 0}} << "-r";
        QTest::newRow("tiny candidates") << Vecs{{1e-19, 1, -1e-19, 2}, {1e-19, 1, -1e-19, 2}} << Vecs{b1, b2} << "-r";
        QTest::newRow("equal magnitudes keep upper") << Vecs{{3, 1, -3, 1}, {3, 1, -3, 1}} << Vecs{{4, -2}, b2} << "-r";
        QTest::newRow("diagonal of exactly 1e-18") << Vecs{{1e-18, 0, 0, 1}, {1e-18, 0, 0, 1}} << Vecs{b1, b2} << "-r";
        // The triangle is kept whether or not x overflowed: it is b's.
        QTest::newRow("overflow on one right side only")
            << Vecs{{1e-17}, {1e-17}, {1e-17}, {1e-17}} << Vecs{{1}, {1e300}, {-1e300}, {2}} << "-rrr";
        QTest::newRow("nan on a right side") << Vecs{a, a, a} << Vecs{b1, {nan, 1}, b2} << "-rr";
        QTest::newRow("becomes singular")
            << Vecs{a, a, {1, 1, 1, 1}, {1, 1, 1, 1}, a} << Vecs{b1, b2, b1, b2, b1} << "-r-rr";
        QTest::newRow("a nan entry is never kept")
            << Vecs{a, {2, nan, -1, 3}, {2, nan, -1, 3}, a} << Vecs{b1, b1, b1, b1} << "---r";
        QTest::newRow("one entry one bit lower")
            << Vecs{a, {2, -1, std::nextafter(-1.0, -2.0), 3}, a} << Vecs{b1, b1, b1} << "--r";
        QTest::newRow("the last bit of the last entry")
            << Vecs{a, {2, -1, -1, std::nextafter(3.0, 4.0)}} << Vecs{b1, b1} << "--";
        QTest::newRow("a zero turned -0")
            << Vecs{{2, 0, 1, 2}, {2, -0.0, 1, 2}, {2, -0.0, 1, 2}} << Vecs{b3, b3, b1} << "--r";
        // Fill-in is listed by the first elimination; the next assembly
        // leaves it +0, as before, or puts a value there.
        const Vec f{4, 1, 0, 1, 1, 4, 1, 0, 0, 1, 4, 1, 1, 0, 1, 4};
        Vec g = f;
        g[2] = 0.5;
        const Vec c1{1, 2, 3, 4}, c2{-1, 0, 0.5, 2};
        QTest::newRow("fill-in left zero, then given a value")
            << Vecs{f, f, g, g, f} << Vecs{c1, c2, c1, c2, c1} << "-r-rr";
        QTest::newRow("zero sum takes the dense sign")
            << Vecs{{1, 0, 0, 1}, {1, 0, 0, 1}} << Vecs{{1, -3}, {-0.0, -3}} << "-r";
        // A few matrices in turn, as lines pulled low and released: the
        // latest eliminations are kept, the least recently used goes.
        const Vec m1{2, -1, -1, 3}, m2{2.5, -1, -1, 3}, m3{2, -1, -1, 3.5}, m4{2.5, -1, -1, 3.5}, m5{3, -1, -1, 3};
        QTest::newRow("four matrices in turn")
            << Vecs{m1, m2, m3, m4, m1, m2, m3, m4} << Vecs{b1, b1, b2, b2, b3, b3, b1, b2} << "----rrrr";
        QTest::newRow("five matrices in turn")
            << Vecs{m1, m2, m3, m4, m5, m1, m2} << Vecs{b1, b1, b1, b1, b1, b2, b2} << "-------";
        QTest::newRow("the latest used stays")
            << Vecs{m1, m2, m3, m4, m1, m5, m1, m2, m4} << Vecs{b1, b1, b1, b1, b2, b2, b3, b3, b3} << "----r-r-r";
        QTest::newRow("another size") << Vecs{a, {5}, {5}, a} << Vecs{b1, {1}, {2}, b1} << "--r-";
        std::mt19937 random(36);
        for (int k = 0; k < 3; ++k) {
            const int n = 15 + 20 * k;
            const Vec m = randomMatrix(random, n, 2 * n, k == 1);
            Vecs matrices, rights;
            std::uniform_real_distribution<double> value(-2, 2);
            for (int step = 0; step < 4; ++step) {
                Vec b(size_t(n), 0.0);
                for (double &v : b)
                    v = value(random);
                matrices << m;
                rights << b;
            }
            QTest::addRow("random %d, new right sides", n) << matrices << rights << "-rrr";
        }
    }

    void reuseAgreesWithElimination()
    {
        QFETCH(Vecs, matrices);
        QFETCH(Vecs, rights);
        QFETCH(QString, reuses);
        SparseSystem reusing;
        SparseSystem eliminating;
        eliminating.setReuseEnabled(false);
        for (qsizetype step = 0; step < matrices.size(); ++step) {
            const Vec &m = matrices[step];
            const Vec &b = rights[step];
            const int n = int(b.size());
            QCOMPARE(m.size(), size_t(n) * size_t(n));
            const long long before = reusing.reuseCount();
            fill(reusing, m, n);
            fill(eliminating, m, n);
            Vec expected;
            const bool ok = solveDense(m, b, expected);
            Vec got, again;
            QCOMPARE(reusing.solve(b, got), ok);
            QCOMPARE(eliminating.solve(b, again), ok);
            if (ok) {
                QVERIFY2(sameBits(got, expected), qPrintable(QString::number(step)));
                QVERIFY(sameBits(again, expected));
            }
            QCOMPARE(reusing.reuseCount() - before, reuses[step] == u'r' ? 1 : 0);
            QVERIFY(sameBits(reusing.dense(), m));
        }
        QCOMPARE(eliminating.reuseCount(), 0);
    }

    void assemblyAddsAndSets()
    {
        SparseSystem system;
        system.begin(3);
        system.add(0, 0, 1);
        system.add(0, 0, 0.5);
        system.set(1, 1, 4);
        system.add(1, 1, 1);
        system.add(2, 0, -1);
        system.set(2, 2, 2);
        system.set(2, 2, 3);
        QVERIFY(sameBits(system.dense(), Vec{1.5, 0, 0, 0, 5, 0, -1, 0, 3}));
        // A smaller system after a larger one, then a larger again.
        Vec x;
        QVERIFY(system.solve({3, 10, 0}, x));
        system.begin(1);
        system.add(0, 0, 2);
        QVERIFY(system.solve({4}, x));
        QVERIFY(sameBits(x, Vec{2}));
        system.begin(3);
        QVERIFY(sameBits(system.dense(), Vec(9, 0.0)));
    }
};

QTEST_GUILESS_MAIN(SparseSystemTest)
#include "tst_sparsesystem.moc"
