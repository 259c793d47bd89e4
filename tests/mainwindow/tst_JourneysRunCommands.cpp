// The run commands from the editor that shows a new program, as a pupil
// presses them: F5 («Открыть 2D») in the code editor of every text kind of
// the new-project dialog (read from the dialog) does what the menu entry
// does: the 2D page opens with the program on the robot.
#include "JourneyWindow.h"
#include "TestPrompts.h"

#include "core/InstallerComponent.h"

#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>

using namespace studio;
using namespace studio::journey;

namespace {

// Each value is one data row of the F5 test. textKinds() fills the list from a live dialog,
// f5InTheCodeEditor_data() turns it into rows, and f5InTheCodeEditor() passes controller, profile
// and kind to makeProject(). The strings are copies, so they outlive the dialog they were read
// from.
struct TextKind
{
    // Display texts joined with " · "; it only labels the row, while the other three fields hold
    // item data.
    QString name;
    QString controller;
    // Empty for every controller but SPIKE.
    QString profile;
    QString kind;
};

// The text rows of the new-project dialog: every controller's program kinds
// but the blocks and the flowchart.
QList<TextKind> textKinds()
{
    QList<TextKind> kinds;
    Run2DProbe window(judgedServices());
    bool seen = false;
    // Registered before the menu entry is triggered, because the callback fills the list while the
    // dialog is up and the list is returned straight after trigger().
    whenDialogShown(
        QStringLiteral("projectLanguageDialog"),
        [&](QDialog *dialog) {
            auto *controllers = dialog->findChild<QComboBox *>(QStringLiteral("projectController"));
            auto *profiles = dialog->findChild<QComboBox *>(QStringLiteral("projectSpikeProfile"));
            auto *programs = dialog->findChild<QComboBox *>(QStringLiteral("projectProgramKind"));
            auto *rows = qobject_cast<QStandardItemModel *>(controllers->model());
            for (int i = 0; i < controllers->count(); ++i) {
                // Leaves out rows that are disabled or carry a value under Qt::UserRole + 1. With
                // another model type the cast gives null and only the second check applies.
                if ((rows && !rows->item(i)->isEnabled()) || controllers->itemData(i, Qt::UserRole + 1).isValid())
                    continue;
                // Selected before anything else is read, so the profile and program lists are read
                // for this controller.
                controllers->setCurrentIndex(i);
                const QString controller = controllers->currentData().toString();
                const bool spike = controller == QLatin1String("SPIKE");
                // SPIKE runs once per profile, other controllers once: two profiles with three
                // text kinds each would give six entries.
                for (int p = 0; p < (spike ? profiles->count() : 1); ++p) {
                    if (spike)
                        profiles->setCurrentIndex(p);
                    for (int k = 0; k < programs->count(); ++k) {
                        const QString kind = programs->itemData(k).toString();
                        if (kind == QLatin1String("blocks") || kind == QLatin1String("diagram"))
                            continue;
                        kinds.append({controllers->currentText()
                                          + (spike ? QStringLiteral(" · ") + profiles->currentText() : QString())
                                          + QStringLiteral(" · ") + programs->itemText(k),
                                      controller, spike ? profiles->currentData().toString() : QString(), kind});
                    }
                }
            }
        },
        &seen);
    menuAction(&window, QStringLiteral("Создать проект…"))->trigger();
    return kinds;
}

} // namespace

class JourneysRunCommandsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        useTestHome(m_home.path(), "KelvarisJourneysRunCommands");
        QDir().mkpath(m_home.filePath("resources/blocks"));
        // QFile::copy() neither creates folders nor overwrites a file, hence the mkpath() before
        // it.
        QVERIFY(QFile::copy(KV_STAGE_DIR "/resources/blocks/vex-catalog.js",
                            m_home.filePath("resources/blocks/vex-catalog.js")));
    }

    void init()
    {
        // Runs before every data row, so no setting carries over from the previous one. Clearing
        // comes first, or it would erase the onboarding flag.
        QSettings().clear();
        // No guided tour over the window to take the keys.
        QSettings().setValue(QStringLiteral("onboarding/enabled"), false);
    }

    void f5InTheCodeEditor_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("kind");
        const QList<TextKind> kinds = textKinds();
        // Ten kinds fail, eleven pass: a dialog read only in part can't shrink the test unnoticed.
        QVERIFY(kinds.size() > 10);
        for (const TextKind &each : kinds)
            QTest::newRow(qPrintable(each.name)) << each.controller << each.profile << each.kind;
    }

    void f5InTheCodeEditor()
    {
        QFETCH(QString, controller);
        QFETCH(QString, profile);
        QFETCH(QString, kind);
        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        makeProject(window, controller, profile, kind);
        // A failed check inside a helper returns from the helper only, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        // The key goes to the active window, the dialog closed.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CodeEditor *editor = window.code().currentCodeEditor();
        QVERIFY(editor);
        // Taken before the key press, to be compared with the robot's program afterwards.
        const QString program = editor->property("path").toString();
        // Starting on the code page proves that the later page change comes from F5.
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::CodeTab));
        editor->setFocus();
        QVERIFY(QTest::qWaitFor([&] { return editor->hasFocus(); }));
        // «Передать» when the robot choice is offered, as from the menu.
        const DialogAnswer answer(QStringLiteral("choose2DRobot"), [&](QDialog *dialog) {
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("Передать"))
                    QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        QTest::keyClick(editor, Qt::Key_F5);
        // Waits with events running, as the page may change only after keyClick() returns.
        QVERIFY(QTest::qWaitFor([&] { return window.workspaceTabs()->currentIndex() == MainWindow::Simulation2DTab; }));
        // An open 2D page isn't enough: the active robot must hold the very program that was in
        // the editor.
        QCOMPARE(window.run2D().robotProgramPath(window.project().activeRobotId), program);
        QVERIFY2(messagesAsked(services).isEmpty(), qPrintable(messagesAsked(services).join("|")));
    }
};

QTEST_MAIN(JourneysRunCommandsTest)
#include "tst_JourneysRunCommands.moc"
