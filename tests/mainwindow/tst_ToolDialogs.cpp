// The tools command on the real window, offscreen: which dialog each
// language opens, and what the NXC and Python dialogs store.
#include "ProgramFixtures.h"
#include "devices/QueltaPresets.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace studio;

namespace {

// Runs f on the modal dialog once the command has opened it.
void onModal(QObject *context, std::function<void(QDialog *)> f)
{
    // This has to be called before the command that opens the dialog: the timer fires inside the
    // dialog's own event loop, while the command is still blocked. If no modal dialog is up by
    // then, f is not called and the caller's variables keep their starting values.
    QTimer::singleShot(0, context, [f] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog)
            f(dialog);
    });
}

} // namespace

// Each lambda given to onModal has to close its dialog, by a button or by reject, or
// showToolSettings would not return and the test would hang.
class ToolDialogsTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisToolDialogs"); }
    // QtTest runs this before every data row, so a path saved by one row cannot reach the next. A
    // test that needs an earlier value stores it at its own start.
    void init() { QSettings().clear(); }

    void dialogByLanguage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("compilerButton");
        QTest::newRow("NXC") << "drive.nxc"
                             << ""
                             << "nxcToolsDialog" << false;
        // This row and the next open the same file name; only the controller differs, and with it
        // whether the Python dialog has the compiler button.
        QTest::newRow("EV3 Python") << "drive.py"
                                    << ""
                                    << "pythonToolsDialog" << true;
        QTest::newRow("Quelta Python") << "drive.py"
                                       << "T2"
                                       << "pythonToolsDialog" << false;
        QTest::newRow("C++") << "main.cpp"
                             << ""
                             << "compilerSettingsDialog" << false;
        QTest::newRow("BASIC") << "main.bas"
                               << ""
                               << "compilerSettingsDialog" << false;
    }
    void dialogByLanguage()
    {
        QFETCH(QString, file);
        QFETCH(QString, controller);
        QFETCH(QString, dialog);
        QFETCH(bool, compilerButton);
        QTemporaryDir dir;
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        if (controller.isEmpty()) {
            window.placeRobots({0});
        } else {
            QVERIFY(placeQueltaRobot(window, controller));
        }
        const QString program = writeProgramFile(dir.filePath(file), "\n");
        // The program is registered under index 0 before it is opened, so the open source counts
        // as the first robot's program.
        window.project().programPaths.insert(0, program);
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.code().openSource(program, QString()));
        QString shown;
        bool hasCompilerButton = false;
        QString intro;
        // Whatever the checks need is copied out here, because the dialog may no longer exist once
        // showToolSettings returns. Rejecting it closes it without saving.
        onModal(&window, [&](QDialog *d) {
            shown = d->objectName();
            hasCompilerButton = d->findChild<QPushButton *>("pythonCompilerSettings") != nullptr;
            if (auto *label = d->findChild<QLabel *>())
                intro = label->text();
            d->reject();
        });
        window.code().showToolSettings();
        QCOMPARE(shown, dialog);
        QCOMPARE(hasCompilerButton, compilerButton);
        // For Python the expected introduction goes with the button: the EV3 row must begin with
        // this text and the T2 row must not.
        if (dialog == "pythonToolsDialog")
            QCOMPARE(intro.startsWith("Python на компьютере"), compilerButton);
    }

    // The NXC dialog stores the trimmed path (empty means the automatic
    // search) and changes the robot only when the box was changed; during a
    // run the box is off but the path is still saved.
    void nxcDialogSaves_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("robotChanged");
        QTest::newRow("path typed with blanks, box toggled")
            << "  /opt/nbc/nbc  " << true << false << "/opt/nbc/nbc" << true;
        QTest::newRow("path cleared, box untouched") << "" << false << false << "" << false;
        // The box is not toggled in this row: setChecked would change it from code even while it
        // is disabled, which a user could not do.
        QTest::newRow("during a run") << "/usr/bin/nbc" << false << true << "/usr/bin/nbc" << false;
    }
    void nxcDialogSaves()
    {
        QFETCH(QString, typed);
        QFETCH(bool, toggle);
        QFETCH(bool, running);
        QFETCH(QString, stored);
        QFETCH(bool, robotChanged);
        // The old path gives the second row something to clear, and it would still be there if the
        // dialog saved nothing.
        QSettings().setValue("tools/nbc", "/old/nbc");
        QTemporaryDir dir;
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        // The whole robot is compared with this copy later, so a change to any of its values
        // counts, not just to the firmware setting.
        const QJsonObject before = window.fieldWorld().robot(0);
        const QString program = writeProgramFile(dir.filePath("drive.nxc"), "task main() {}\n");
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.code().openSource(program, QString()));
        // Only the flag is set and no program is started. It is taken back right after the dialog,
        // before any check can leave the test.
        window.run().simulationRunning = running;
        bool boxEnabled = true;
        onModal(&window, [&](QDialog *d) {
            auto *box = d->findChild<QCheckBox *>("nxtEnhancedFirmware");
            boxEnabled = box->isEnabled();
            if (toggle)
                box->setChecked(!box->isChecked());
            // The line edit's object name is the same as the settings key its text is stored
            // under.
            d->findChild<QLineEdit *>("tools/nbc")->setText(typed);
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        window.code().showToolSettings();
        window.run().simulationRunning = false;
        QCOMPARE(boxEnabled, !running);
        // An empty result fits both a stored empty string and a removed key, so the cleared row
        // accepts either.
        QCOMPARE(QSettings().value("tools/nbc").toString(), stored);
        const QJsonObject after = window.fieldWorld().robot(0);
        QCOMPARE(after != before, robotChanged);
        // The lambda inverts the box once, so the value true also shows that it began unchecked.
        if (robotChanged)
            QVERIFY(after.value("nxtEnhancedFirmware").toBool());
    }

    // Cancel keeps the Python path; Save stores it trimmed.
    void pythonDialogSaves_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("stored");
        // Both rows type the same text with a blank on either side and differ only in the button:
        // Ok must store "/usr/bin/python3" without the blanks, while Cancel must leave
        // "/old/python" in place.
        QTest::newRow("saved") << true << "/usr/bin/python3";
        QTest::newRow("cancelled") << false << "/old/python";
    }
    void pythonDialogSaves()
    {
        QFETCH(bool, save);
        QFETCH(QString, stored);
        QSettings().setValue("tools/python", "/old/python");
        QTemporaryDir dir;
        const Services services = testServices();
        Run2DProbe window(services, nullptr, false);
        window.placeRobots({0});
        const QString program = writeProgramFile(dir.filePath("drive.py"), "x = 1\n");
        window.shell().centralStack->setCurrentIndex(MainWindow::WorkspacePage);
        QVERIFY(window.code().openSource(program, QString()));
        onModal(&window, [&](QDialog *d) {
            d->findChild<QLineEdit *>("tools/python")->setText(" /usr/bin/python3 ");
            auto *buttons = d->findChild<QDialogButtonBox *>();
            // Clicking the real button takes the dialog's own path for saving or cancelling, and
            // also ends the blocking call below.
            buttons->button(save ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        window.code().showToolSettings();
        QCOMPARE(QSettings().value("tools/python").toString(), stored);
    }
};

QTEST_MAIN(ToolDialogsTest)
#include "tst_ToolDialogs.moc"
