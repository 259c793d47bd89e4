// A recorded trace is written as every file is: a temporary file beside it,
// synced and renamed on stop; a failed step leaves the old trace and no
// temporary file, and stop answers the failure.
#include "AvrTestSupport.h"

#include "../support/WriteFaults.h"
#include "sim/avr_vcd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio::arduino;
using namespace avrtest;
using studio::faults::Fault;
using studio::faults::InjectedFault;

namespace {

// A file that cannot be opened reads as empty, the same as an empty file. The callers look for
// text that is not empty, so a missing trace fails their checks too.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records one signal's rise into path; the answer of avr_vcd_stop.
int record(const QString &path)
{
    CorePtr core = makeCore("atmega328p");
    avr_t *avr = core.get();
    avr->frequency_hz = 16000000;
    avr_vcd_t vcd;
    avr_vcd_init(avr, qPrintable(path), &vcd, 1000);
    avr_irq_t *source = avr_alloc_irq(&avr->irq_pool, 0, 1, nullptr);
    avr_vcd_add_signal(&vcd, source, 1, "pin");
    // The answer -2 is not zero, so the callers see a failed start and a failed stop alike as a
    // failed recording.
    if (avr_vcd_start(&vcd) != 0) {
        avr_vcd_close(&vcd);
        avr_free_irq(source, 1);
        return -2;
    }
    // 16 cycles at 16 MHz are 1 microsecond. The test expects the rise at #100, so one unit of the
    // trace's time is 10 ns.
    avr->cycle += 16;
    avr_raise_irq(source, 1);
    // The answer is kept before the clean-up. The signal's source is freed after the trace is
    // closed and while the core that owns the pool still lives, since CorePtr lets go at the
    // return.
    const int stopped = avr_vcd_stop(&vcd);
    avr_vcd_close(&vcd);
    avr_free_irq(source, 1);
    return stopped;
}

} // namespace

class TestVcdWrites : public QObject
{
    Q_OBJECT
private slots:
    void traceIsRenamedIntoPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trace.vcd"));
        QCOMPARE(record(path), 0);
        QVERIFY(readAll(path).contains("#100\n1!\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("trace.vcd")});
    }

    void failedWriteKeepsTheOldTrace_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("disk full") << Fault::NoSpace;
        QTest::newRow("sync fails") << Fault::SyncFails;
        QTest::newRow("close fails") << Fault::CloseFails;
        QTest::newRow("rename fails") << Fault::RenameFails;
        QTest::newRow("read-only folder") << Fault::ReadOnly;
    }
    void failedWriteKeepsTheOldTrace()
    {
        QFETCH(Fault, fault);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trace.vcd"));
        {
            // The inner block closes the old trace, so its bytes are on the file before the
            // recording starts.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old trace\n");
        }
        int answer = 0;
        {
            // The fault object lives for the recording alone; the checks below read the folder
            // after it is gone.
            InjectedFault injected(dir.path(), fault);
            answer = record(path);
        }
        QVERIFY2(answer != 0, "a failed write was reported as done");
        QCOMPARE(readAll(path), QByteArray("old trace\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("trace.vcd")});
    }
};

int main(int argc, char **argv)
{
    // The shim is set up before any test object exists, which is why main is written out here
    // instead of coming from QTEST_MAIN.
    studio::faults::preloadShim(argv);
    TestVcdWrites test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VcdWrites.moc"
