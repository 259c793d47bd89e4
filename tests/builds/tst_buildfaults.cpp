// A build whose project folder cannot be written to stops at once and says
// which folder and why, instead of a compiler's missing-file complaint.
#include "BuildFixture.h"
#include "WriteFaults.h"
#include "builds/BuildManager.h"

#include <QSignalSpy>
#include <QtTest>

using namespace studio;
using namespace studio::faults;
using namespace buildfixture;

// Runs a real BuildManager against a project folder made unwritable, once per data row, and checks
// what finished and output report. The fault covers the whole build, from build() until finished
// arrives, and is gone before the results are checked.
class BuildFaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void anUnwritableProjectFolderIsNamed_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("folder");
        // The folder column is used twice: it is the path expected in the log, and its ending
        // chooses the build target.
        QTest::addRow("read-only project, desktop") << int(Fault::ReadOnly) << ".build/desktop";
        QTest::addRow("read-only project, brick") << int(Fault::ReadOnly) << ".build/brick";
    }

    void anUnwritableProjectFolderIsNamed()
    {
        QFETCH(int, fault);
        QFETCH(QString, folder);
        Home home;
        const QString project = QDir(home.path("p")).absolutePath();
        const QString source = project + "/main.cpp";
        QVERIFY(writeFile(source, "int main() { return 0; }\n"));
        // canonicalPath() returns an empty string for a path that does not exist, so the source is
        // written first. The fault and the expected log text both use this resolved form.
        const QString canonical = QDir(project).canonicalPath();
        const QString buildFolder = canonical + "/" + folder;
        BuildManager manager;
        QString log;
        connect(&manager, &BuildManager::output, this, [&log](const QString &text) { log += text; });
        QSignalSpy finished(&manager, &BuildManager::finished);
        {
            // The inner block bounds the lifetime of the fault. It must last past the return of
            // build(), because the build may still be running then.
            InjectedFault injected(canonical, Fault(fault));
            manager.build(source, buildFolder, folder.endsWith("brick") ? BuildManager::Brick : BuildManager::Desktop);
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 240000);
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY2(log.contains(QDir::toNativeSeparators(buildFolder)), qPrintable(log));
        QVERIFY2(log.contains(faultReason(Fault(fault))), qPrintable(log));
        // A refused build must not leave even the parent .build folder behind.
        QVERIFY(!QFileInfo::exists(canonical + "/.build"));
    }
};

int main(int argc, char **argv)
{
    // This runs before QCoreApplication is constructed, as that constructor may take Qt's own
    // options out of argv. QTEST_MAIN would leave no place for the call.
    preloadShim(argv);
    QCoreApplication app(argc, argv);
    BuildFaultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_buildfaults.moc"
