// New projects through the real window's new-project and water dialogs: the
// rows each preset offers, the program kinds of each controller, and the
// draft projects with their starter programs and bindings.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/AddRobot.h"
#include "mainwindow/ProjectSupport.h"
#include "web/Simulation3DPage.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Reads one data role from top to bottom, so comparing the result checks the order of the rows as
// well as their content. In the controller box the default role gives keys such as "EV3", and the
// role after it gives board ids such as "uno".
QStringList rows(QComboBox *box, int role = Qt::UserRole)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list.append(box->itemData(i, role).toString());
    return list;
}

// The texts the user sees, where rows() gives the stored keys; the same key can carry different
// texts for different controllers.
QStringList labels(QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list.append(box->itemText(i));
    return list;
}

// Asks the form layout, which shows or hides a label and its field as one row. A dialog without a
// form layout counts as not visible.
bool rowVisible(QDialog *dialog, QComboBox *box)
{
    auto *form = dialog->findChild<QFormLayout *>();
    return form && form->isRowVisible(box);
}

// Runs `act` on the modal dialog once it is shown; it rejects the dialog
// unless `act` closed it.
void whenShown(const QString &name, std::function<void(QDialog *)> act)
{
    // The zero timer fires once an event loop runs, which is the dialog's own loop, so whenShown
    // must be called before the call that opens the dialog. The name and the action are copied
    // because this function has returned by then.
    QTimer::singleShot(0, [name, act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), name);
        act(dialog);
        // A failed check inside act returns from act alone, so this still closes the dialog and
        // lets the blocked caller go on.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Finds a box by object name and gives null if there is none, so the names here must match those
// set by the dialogs.
QComboBox *combo(QDialog *dialog, const char *name)
{
    return dialog->findChild<QComboBox *>(QLatin1String(name));
}

// Selects by stored key, not by position. A key that is not offered fails the test and leaves the
// selection as it was, but the return ends this helper alone and the caller's next lines still
// run.
void choose(QComboBox *box, const QString &value)
{
    const int row = box->findData(value);
    QVERIFY2(row >= 0, qPrintable(value));
    box->setCurrentIndex(row);
}

QPushButton *okButton(QDialog *dialog)
{
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

} // namespace

// The dialogs block their caller, so a test first schedules its steps with whenShown and then
// makes the call that opens the dialog. Tests create their own windows but share the home folder
// on disk, with its drafts folder and the VEX IQ marker file; a test that moves the marker has to
// put it back.
class ProjectNewTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

    // Replaces the title lookup so that Arduino boards have titles. The prefix "arduino-" is 8
    // characters long, so "arduino-nano" becomes "Плата nano"; other types get an empty title.
    Services servicesWithBoards()
    {
        Services services = testServices();
        services.circuitComponentTitle = [](const QString &type) {
            return type.startsWith(u"arduino-"_s) ? u"Плата "_s + type.mid(8) : QString();
        };
        return services;
    }

    // Creates a draft through the dialog with the given choices.
    void createThroughDialog(Run2DProbe &window, const QString &controller, const QString &kind,
                             const QString &spike = {}, const QString &vexSetup = {})
    {
        // The order of the choices matters: the controller and the SPIKE profile decide which
        // program kinds are listed, so the kind is chosen after both. Values are captured by copy.
        whenShown(u"projectLanguageDialog"_s, [=](QDialog *dialog) {
            choose(combo(dialog, "projectController"), controller);
            if (!spike.isEmpty())
                choose(combo(dialog, "projectSpikeProfile"), spike);
            choose(combo(dialog, "projectProgramKind"), kind);
            // Row 1 is the custom build and row 0 the standard one. With no vexSetup given, the
            // dialog's own default stays.
            if (!vexSetup.isEmpty())
                combo(dialog, "projectVexSetup")->setCurrentIndex(vexSetup == u"custom"_s ? 1 : 0);
            // Clicking the real button takes the dialog's own path for accepting, and closes it
            // before whenShown would reject it.
            QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        });
        window.project().projectModified = false; // nothing to save first
        window.MainWindow::project().newProject();
    }

private slots:
    void initTestCase()
    {
        // A data folder of its own: the drafts folder is emptied and blocked here,
        // and other runs of this program on the machine keep theirs apart.
        qputenv("HOME", m_home.path().toLocal8Bit());
        useTestHome(m_home.path(), "Kelvaris-ProjectNew");
        // VEX IQ is installed only with its marker file.
        const QString markerPath = m_home.filePath(componentMarkerFile(ComponentVexIq));
        // Opening a file for writing does not create its parent folders.
        QDir().mkpath(QFileInfo(markerPath).absolutePath());
        QFile marker(markerPath);
        // Opening is enough to create the marker; it stays empty, and the file object closes it on
        // leaving the function.
        QVERIFY(marker.open(QIODevice::WriteOnly));
    }

    // QtTest runs this before each test function and before each data row, so no row meets drafts
    // left by the one before. cancelCreatesNothing relies on it, since it expects the folder to be
    // missing or empty.
    void init() { QDir(draftsFolder()).removeRecursively(); }

    // The texts are compared byte for byte, including the last newline. The profile is filled in
    // for SPIKE rows alone, where it selects among three different Python starters.
    void starterTexts_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("uno") << u"UNO"_s << QString() << QByteArray("void setup() {\n}\n\nvoid loop() {\n}\n");
        QTest::newRow("nxt") << u"NXT"_s << QString()
                             << QByteArray("#include \"KelvarisNXT.h\"\n\ntask main()\n{\n}\n");
        // The line of four spaces is part of the expected text: it is where the cursor is placed
        // in vexCustomBuildHasNoRobot.
        QTest::newRow("iq1") << u"IQ1"_s << QString()
                             << QByteArray("#include \"vex.h\"\n\nint main() {\n    \n    return 0;\n}\n");
        QTest::newRow("essential") << u"SPIKE"_s << u"pybricks-essential"_s
                                   << QByteArray("from pybricks.hubs import EssentialHub\n\nhub = EssentialHub()\n");
        QTest::newRow("pybricks prime") << u"SPIKE"_s << u"pybricks-prime"_s
                                        << QByteArray("from pybricks.hubs import PrimeHub\n\nhub = PrimeHub()\n");
        QTest::newRow("lego prime") << u"SPIKE"_s << u"lego-prime"_s
                                    << QByteArray(
                                           "import runloop\n\nasync def main():\n    pass\n\nrunloop.run(main())\n");
        QTest::newRow("ev3") << u"EV3"_s << QString() << QByteArray("int main()\n{\n    return 0;\n}\n");
    }

    // Calls the text function directly, with no window or dialog.
    void starterTexts()
    {
        QFETCH(QString, controller);
        QFETCH(QString, profile);
        QFETCH(QByteArray, text);
        QCOMPARE(starterProgramText(controller, profile), text);
    }

    void boardComponents()
    {
        QCOMPARE(arduinoBoardComponent(u"nano"_s), 4096u);
        // The two Nano variants share one component.
        QCOMPARE(arduinoBoardComponent(u"nano-old"_s), 4096u);
        QCOMPARE(arduinoBoardComponent(u"mega"_s), 8192u);
        QCOMPARE(arduinoBoardComponent(u"uno"_s), 1024u);
        // An empty board id falls back to the same component as "uno".
        QCOMPARE(arduinoBoardComponent(QString()), 1024u);
    }

    // The row without a preset holds the other four lists joined in the order ev3, quelta, vex,
    // arduino: 3 + 3 + 2 + 3 = 11 controllers. A controller added to a preset therefore has to be
    // added in both places.
    void presetRows_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QStringList>("controllers");
        QTest::newRow("all") << QString() << QStringList{u"EV3"_s, u"NXT"_s, u"SPIKE"_s, u"T2"_s,   u"W2"_s,  u"T3"_s,
                                                         u"IQ2"_s, u"IQ1"_s, u"UNO"_s,   u"NANO"_s, u"MEGA"_s};
        QTest::newRow("vex") << u"vex"_s << QStringList{u"IQ2"_s, u"IQ1"_s};
        QTest::newRow("quelta") << u"quelta"_s << QStringList{u"T2"_s, u"W2"_s, u"T3"_s};
        QTest::newRow("ev3") << u"ev3"_s << QStringList{u"EV3"_s, u"NXT"_s, u"SPIKE"_s};
        QTest::newRow("arduino") << u"arduino"_s << QStringList{u"UNO"_s, u"NANO"_s, u"MEGA"_s};
    }

    // Opens the dialog once per preset and reads it without accepting, so whenShown rejects it and
    // no project is made.
    void presetRows()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, controllers);
        Run2DProbe window(servicesWithBoards(), nullptr, false);
        // Shows that the checks in the callback ran at all; without it a dialog that never opened
        // could go unnoticed.
        bool seen = false;
        // Capturing by reference works here because showNewProjectDialog does not return until the
        // dialog is closed, so the locals are still alive.
        whenShown(u"projectLanguageDialog"_s, [&](QDialog *dialog) {
            seen = true;
            QComboBox *box = combo(dialog, "projectController");
            QCOMPARE(rows(box), controllers);
            QCOMPARE(box->currentIndex(), 0);
            const bool arduino = preset == u"arduino"_s;
            QCOMPARE(dialog->windowTitle(), arduino ? u"Создать проект · Arduino"_s : u"Создать проект"_s);
            // The Arduino preset hides the kind row, as its controllers have a single kind.
            QCOMPARE(rowVisible(dialog, combo(dialog, "projectProgramKind")), !arduino);
            if (arduino)
                QCOMPARE(rows(box, Qt::UserRole + 1), (QStringList{u"uno"_s, u"nano"_s, u"mega"_s}));
            // isVisibleTo asks whether the label would show whenever the dialog does, so the
            // answer does not depend on the dialog itself being on screen.
            QVERIFY(!dialog->findChild<QLabel *>(u"projectPlatformNotice"_s)->isVisibleTo(dialog));
            QCOMPARE(okButton(dialog)->text(), u"Создать"_s);
        });
        window.MainWindow::project().showNewProjectDialog(preset);
        QVERIFY(seen);
    }

    // The key "text" means the controller's main text language, not a fixed one: C++ for EV3 and
    // VEX IQ, NXC for NXT, Python for SPIKE and T3. That is why the visible texts are listed
    // beside the keys. For SPIKE the profile matters too: blocks are listed with lego-prime but
    // not with pybricks-essential.
    void kindsPerController_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("EV3") << u"EV3"_s << QString()
                             << QStringList{u"text"_s, u"basic"_s, u"python"_s, u"blocks"_s, u"diagram"_s}
                             << QStringList{u"C++"_s, u"BASIC"_s, u"Python"_s, u"Блоки"_s, u"Блок-схема"_s};
        QTest::newRow("NXT") << u"NXT"_s << QString() << QStringList{u"text"_s, u"blocks"_s}
                             << QStringList{u"NXC"_s, u"Блоки"_s};
        QTest::newRow("SPIKE lego") << u"SPIKE"_s << u"lego-prime"_s
                                    << QStringList{u"text"_s, u"blocks"_s, u"diagram"_s}
                                    << QStringList{u"Python"_s, u"Блоки"_s, u"Блок-схема"_s};
        QTest::newRow("SPIKE pybricks") << u"SPIKE"_s << u"pybricks-essential"_s << QStringList{u"text"_s, u"diagram"_s}
                                        << QStringList{u"Python"_s, u"Блок-схема"_s};
        QTest::newRow("T3") << u"T3"_s << QString()
                            << QStringList{u"text"_s, u"c"_s, u"cpp"_s, u"blocks"_s, u"diagram"_s}
                            << QStringList{u"Python"_s, u"C"_s, u"C++"_s, u"Блоки"_s, u"Блок-схема"_s};
        QTest::newRow("IQ2") << u"IQ2"_s << QString() << QStringList{u"text"_s, u"python"_s, u"blocks"_s, u"diagram"_s}
                             << QStringList{u"C++"_s, u"Python"_s, u"Блоки"_s, u"Блок-схема"_s};
        QTest::newRow("IQ1") << u"IQ1"_s << QString() << QStringList{u"text"_s, u"blocks"_s, u"diagram"_s}
                             << QStringList{u"C++"_s, u"Блоки"_s, u"Блок-схема"_s};
        QTest::newRow("board") << u"UNO"_s << QString() << QStringList{u"text"_s}
                               << QStringList{u"Код и схема Arduino"_s};
    }

    // Chooses the controller, then the profile if the row has one, and reads the kinds that
    // result. The first kind must be selected by default.
    void kindsPerController()
    {
        QFETCH(QString, controller);
        QFETCH(QString, profile);
        QFETCH(QStringList, kinds);
        QFETCH(QStringList, texts);
        Run2DProbe window(servicesWithBoards(), nullptr, false);
        bool seen = false;
        whenShown(u"projectLanguageDialog"_s, [&](QDialog *dialog) {
            seen = true;
            choose(combo(dialog, "projectController"), controller);
            QComboBox *spike = combo(dialog, "projectSpikeProfile");
            QCOMPARE(rowVisible(dialog, spike), controller == u"SPIKE"_s);
            // An empty profile leaves the box alone; the SPIKE row is hidden for those
            // controllers.
            if (!profile.isEmpty())
                choose(spike, profile);
            QComboBox *kind = combo(dialog, "projectProgramKind");
            QCOMPARE(rows(kind), kinds);
            QCOMPARE(labels(kind), texts);
            QCOMPARE(kind->currentIndex(), 0);
            const bool vex = controller.startsWith(u"IQ"_s);
            QComboBox *setup = combo(dialog, "projectVexSetup");
            // The first kind, "text", is still selected here, so for VEX IQ the setup row shows.
            QCOMPARE(rowVisible(dialog, setup), vex);
            choose(kind, kinds.last());
            // The VEX IQ lists end in "diagram", so choosing the last kind must hide the setup
            // row. For UNO the last kind is "text", but it is not a VEX controller, so the row
            // stays hidden there too.
            QCOMPARE(rowVisible(dialog, setup), vex && kinds.last() == u"text"_s);
        });
        window.MainWindow::project().showNewProjectDialog(QString());
        QVERIFY(seen);
    }

    // Switches the SPIKE profile back and forth in one dialog, which shows that the kinds are
    // rebuilt on each change and not just when the controller is picked.
    void spikeProfileRestoresBlocks()
    {
        Run2DProbe window(testServices(), nullptr, false);
        whenShown(u"projectLanguageDialog"_s, [](QDialog *dialog) {
            choose(combo(dialog, "projectController"), u"SPIKE"_s);
            QComboBox *kind = combo(dialog, "projectProgramKind");
            // A kind other than the first, so that the fall back to "text" below can be seen.
            choose(kind, u"diagram"_s);
            choose(combo(dialog, "projectSpikeProfile"), u"pybricks-prime"_s);
            // findData gives -1 for a key that is not in the list.
            QCOMPARE(kind->findData(u"blocks"_s), -1);
            QCOMPARE(kind->currentData().toString(), u"text"_s);
            choose(combo(dialog, "projectSpikeProfile"), u"lego-prime"_s);
            // Returning to the LEGO profile has to bring the blocks row back.
            QVERIFY(kind->findData(u"blocks"_s) >= 0);
        });
        window.MainWindow::project().showNewProjectDialog(QString());
    }

    // bound tells whether the new program is already assigned to the robot: in these rows it is
    // false for kind "text" and true for the others. An empty starts means that the content is not
    // checked.
    void drafts_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QByteArray>("starts");
        QTest::newRow("EV3 BASIC") << u"EV3"_s << u"basic"_s << u"Untitled.bas"_s << true << QByteArray();
        QTest::newRow("EV3 C++") << u"EV3"_s << u"text"_s << u"Untitled.cpp"_s << false
                                 << QByteArray("int main()\n{\n    return 0;\n}\n");
        QTest::newRow("EV3 Python") << u"EV3"_s << u"python"_s << u"Untitled.py"_s << true
                                    << QByteArray("import ev3\n\nev3.PlayTone(440, 150)\nev3.Wait(150)\n");
        QTest::newRow("T2 Python") << u"T2"_s << u"text"_s << u"Untitled.py"_s << false << QByteArray();
        QTest::newRow("T2 C") << u"T2"_s << u"c"_s << u"Untitled.c"_s << true
                              << QByteArray("#define _TASK_1_ 1\n#include \"quelta.h\"\n\nvoid task1(void) {\n}\n");
    }

    // Follows one draft through its results: the saved project file, the program beside it, the
    // window title, the robot on the field and the two records that tie program and robot
    // together.
    void drafts()
    {
        QFETCH(QString, controller);
        QFETCH(QString, kind);
        QFETCH(QString, fileName);
        QFETCH(bool, bound);
        QFETCH(QByteArray, starts);
        Run2DProbe window(testServices(), nullptr, false);
        // Empties the field first, so the one robot counted later can only come from the new
        // project.
        window.placeRobots({});
        createThroughDialog(window, controller, kind);

        const QString projectFile = window.project().projectFilePath;
        // The failure message adds the prompts shown so far, since an error prompt may explain why
        // no draft was made.
        QVERIFY2(isDraftProject(projectFile),
                 qPrintable(projectFile + u" / "_s + testPrompts(window.shell().services).texts().join(u" | "_s)));
        QVERIFY(QFileInfo(projectFile).isFile()); // saved at once
        QVERIFY(!window.project().projectModified);
        const QString program = QFileInfo(projectFile).absolutePath() + u"/"_s + fileName;
        QFile file(program);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Despite the column's name this compares the whole file, not just its beginning.
        if (!starts.isEmpty())
            QCOMPARE(file.readAll(), starts);
        QCOMPARE(window.windowTitle(), u"Untitled — Kelvaris"_s);

        const QJsonArray robots = window.fieldWorld().scene().value(u"robots"_s).toArray();
        QCOMPARE(robots.size(), 1);
        QCOMPARE(robots.first().toObject().value(u"controller"_s).toString(), controller);
        const int id = robots.first().toObject().value(u"id"_s).toInt();
        // An unbound program gives an empty path here, although its file exists in the project
        // folder.
        QCOMPARE(window.run2D().robotProgramPath(id), bound ? program : QString());
        // The controller is recorded under the program's full path whether or not the program is
        // bound.
        QCOMPARE(window.project().programControllers.value(program), controller);
    }

    // A custom build leaves the field empty, yet the program is still created and opened in the
    // editor.
    void vexCustomBuildHasNoRobot()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({});
        createThroughDialog(window, u"IQ1"_s, u"text"_s, {}, u"custom"_s);
        QVERIFY(window.fieldWorld().scene().value(u"robots"_s).toArray().isEmpty());
        CodeEditor *editor = window.code().currentCodeEditor();
        QVERIFY(editor);
        QCOMPARE(editor->property("path").toString(),
                 QFileInfo(window.project().projectFilePath).absolutePath() + u"/Untitled.cpp"_s);
        const QTextCursor cursor = editor->textCursor();
        // Block numbers start at 0, so 3 is the fourth line of the IQ1 starter: the include, a
        // blank line, int main() {, then the line of four spaces. The cursor waits at its end,
        // ready for typing inside main.
        QCOMPARE(cursor.blockNumber(), 3);
        QVERIFY(cursor.atBlockEnd());
    }

    // No setup is passed because the setup row belongs to the text kind; a blocks project gets its
    // robot without asking.
    void vexBlocksGetTheStandardRobot()
    {
        Run2DProbe window(testServices(), nullptr, false);
        window.placeRobots({});
        createThroughDialog(window, u"IQ1"_s, u"blocks"_s);
        const QJsonArray robots = window.fieldWorld().scene().value(u"robots"_s).toArray();
        QCOMPARE(robots.size(), 1);
        QCOMPARE(robots.first().toObject().value(u"controller"_s).toString(), u"IQ1"_s);
    }

    void cancelCreatesNothing()
    {
        Run2DProbe window(testServices(), nullptr, false);
        whenShown(u"projectLanguageDialog"_s, [](QDialog *dialog) { dialog->reject(); });
        window.MainWindow::project().newProject();
        QVERIFY(window.project().projectFilePath.isEmpty());
        // Both outcomes pass: the drafts folder was never created, or it exists with nothing in
        // it.
        QVERIFY(!QDir(draftsFolder()).exists() || QDir(draftsFolder()).isEmpty());
    }

    void unwritableDraftsFolder()
    {
        Run2DProbe window(testServices(), nullptr, false);
        auto &prompts = testPrompts(window.shell().services);
        // A file where the drafts folder should be.
        QDir().mkpath(QFileInfo(draftsFolder()).absolutePath());
        // A plain file with the folder's name makes creating the folder fail. This needs init to
        // have removed the real folder, because a directory can't be opened for writing.
        QFile blocker(draftsFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Queued before the call, because the prompt appears while createDraftProject is running.
        prompts.answerButton(Prompts::Ok);
        window.MainWindow::project().createDraftProject(Controller::Ev3, ProgramKind(), QString(), true);
        // Removed before the checks, since a failed check returns at once and the file would go on
        // blocking the drafts folder for later tests; init clears a folder, not a file.
        QFile::remove(draftsFolder());
        // The recorded text is the prompt's title, a newline and its message.
        QCOMPARE(prompts.texts(), QStringList{u"Создание проекта\nНе удалось создать папку черновика."_s});
        QVERIFY(window.project().projectFilePath.isEmpty());
    }

    // Goes through both answers in one dialog: No leaves the dialog and the new choice as they
    // are, Yes applies the choice and closes.
    void waterDialogAsksBeforeReplacing()
    {
        Run2DProbe window(testServices(), nullptr, false);
        auto &prompts = testPrompts(window.shell().services);
        Simulation3DPage *pool = window.shell().simulation3DPage;
        QVERIFY(pool);
        // Gives the pool a robot, which the dialog must start on and which a different choice
        // would replace.
        pool->setWaterRobot(u"aqua-ev3"_s, u"EV3"_s);
        QCOMPARE(pool->waterProfile(), u"aqua-ev3"_s);
        bool seen = false;
        whenShown(u"waterProjectDialog"_s, [&](QDialog *dialog) {
            seen = true;
            QComboBox *robot = combo(dialog, "waterProjectRobot");
            QCOMPARE(rows(robot), (QStringList{u"aqua-ev3"_s, u"aqua-quelta"_s, u"aqua-uno"_s}));
            // The second role holds the controller of each profile, so choosing "aqua-quelta" must
            // end with "T2" in the run state below.
            QCOMPARE(rows(robot, Qt::UserRole + 1), (QStringList{u"EV3"_s, u"T2"_s, u"UNO"_s}));
            QCOMPARE(robot->currentData().toString(), u"aqua-ev3"_s);
            robot->setCurrentIndex(1);
            // The answer has to be waiting before the click, which raises the prompt.
            prompts.answerButton(Prompts::No);
            QTest::mouseClick(okButton(dialog), Qt::LeftButton);
            QVERIFY(dialog->isVisible()); // No keeps it open
            QCOMPARE(robot->currentData().toString(), u"aqua-quelta"_s);
            prompts.answerButton(Prompts::Yes);
            QTest::mouseClick(okButton(dialog), Qt::LeftButton);
            QVERIFY(!dialog->isVisible());
        });
        window.MainWindow::project().showWaterProjectDialog();
        QVERIFY(seen);
        // One prompt per click on OK; choosing another row asks nothing by itself.
        QCOMPARE(prompts.requests().size(), 2);
        QCOMPARE(prompts.requests().first().title, u"Аквароботы"_s);
        QCOMPARE(window.run().waterRobotProfile, u"aqua-quelta"_s);
        QCOMPARE(window.run().waterRobotController, u"T2"_s);
        // The chosen robot is the one in the pool now.
        QCOMPARE(pool->waterProfile(), u"aqua-quelta"_s);
    }

    // Accepting the robot that is already in the pool replaces nothing, so no answer is queued and
    // no prompt may appear.
    void waterDialogSameRobotAsksNothing()
    {
        Run2DProbe window(testServices(), nullptr, false);
        auto &prompts = testPrompts(window.shell().services);
        window.shell().simulation3DPage->setWaterRobot(u"aqua-uno"_s, u"UNO"_s);
        whenShown(u"waterProjectDialog"_s, [](QDialog *dialog) {
            QCOMPARE(combo(dialog, "waterProjectRobot")->currentData().toString(), u"aqua-uno"_s);
            QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        });
        window.MainWindow::project().showWaterProjectDialog();
        QVERIFY(prompts.requests().isEmpty());
        // The choice is still written to the run state, even though the pool keeps its robot.
        QCOMPARE(window.run().waterRobotProfile, u"aqua-uno"_s);
        QCOMPARE(window.shell().simulation3DPage->waterProfile(), u"aqua-uno"_s);
    }

    // The title follows the controller's family, so EV3 and SPIKE share one. The preset rows
    // repeat the check on shortened lists, where the controller sits at another position.
    void presentationButtonFollowsTheController_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("title");
        QTest::newRow("EV3") << QString() << u"EV3"_s << u"Презентация LEGO"_s;
        QTest::newRow("SPIKE") << QString() << u"SPIKE"_s << u"Презентация LEGO"_s;
        QTest::newRow("T3") << QString() << u"T3"_s << u"Презентация QUELTA"_s;
        QTest::newRow("IQ2") << QString() << u"IQ2"_s << u"Презентация VEX IQ"_s;
        QTest::newRow("a board") << QString() << u"MEGA"_s << u"Презентация Arduino"_s;
        QTest::newRow("quelta preset") << u"quelta"_s << u"W2"_s << u"Презентация QUELTA"_s;
        QTest::newRow("arduino preset") << u"arduino"_s << u"NANO"_s << u"Презентация Arduino"_s;
    }
    void presentationButtonFollowsTheController()
    {
        QFETCH(QString, preset);
        QFETCH(QString, controller);
        QFETCH(QString, title);
        Run2DProbe window(servicesWithBoards(), nullptr, false);
        bool seen = false;
        whenShown(u"projectLanguageDialog"_s, [&](QDialog *dialog) {
            seen = true;
            // Start elsewhere so the switch itself has to update the button.
            QComboBox *box = combo(dialog, "projectController");
            // The box opens on row 0, so choosing EV3 straight away would change nothing. MEGA is
            // the last row of the full list, so for that case this step is itself the switch.
            box->setCurrentIndex(box->count() - 1);
            choose(box, controller);
            auto *button = dialog->findChild<QPushButton *>(u"projectPresentationButton"_s);
            QVERIFY(button);
            QCOMPARE(button->text(), u"?"_s);
            QCOMPARE(button->width(), 28);
            // Push buttons in a dialog are autoDefault unless told otherwise, and then Enter could
            // open the presentation instead of confirming.
            QVERIFY(!button->autoDefault());
            QVERIFY(button->isVisibleTo(dialog));
            QCOMPARE(button->toolTip(), title);
            // The button shows just "?", so its accessible name has to carry the title for screen
            // readers.
            QCOMPARE(button->accessibleName(), title);
        });
        window.MainWindow::project().showNewProjectDialog(preset);
        QVERIFY(seen);
    }

    // With the marker gone both VEX rows are still listed, but disabled and with an install hint,
    // and the dialog can't be accepted.
    void withoutItsComponentNothingIsOffered()
    {
        const QString marker = m_home.filePath(componentMarkerFile(ComponentVexIq));
        QVERIFY(QFile::rename(marker, marker + u".off"_s));
        // Runs on every way out, including a failed check; otherwise later tests would find VEX IQ
        // missing.
        const auto restore = qScopeGuard([&] { QFile::rename(marker + u".off"_s, marker); });
        Run2DProbe window(testServices(), nullptr, false);
        bool seen = false;
        whenShown(u"projectLanguageDialog"_s, [&](QDialog *dialog) {
            seen = true;
            QComboBox *box = combo(dialog, "projectController");
            QCOMPARE(rows(box), (QStringList{u"IQ2"_s, u"IQ1"_s}));
            // -1 means no selection: with both rows disabled there is nothing to start on, which
            // also leaves the kind list empty.
            QCOMPARE(box->currentIndex(), -1);
            // The enabled state belongs to the item, not to the box, so the check needs the
            // standard item model behind it.
            auto *model = qobject_cast<QStandardItemModel *>(box->model());
            QVERIFY(model);
            for (int row = 0; row < 2; ++row) {
                QVERIFY(!model->item(row)->isEnabled());
                QCOMPARE(model->item(row)->toolTip(), componentInstallHint(ComponentVexIq));
            }
            QVERIFY(dialog->findChild<QLabel *>(u"projectPlatformNotice"_s)->isVisibleTo(dialog));
            QVERIFY(!okButton(dialog)->isEnabled());
            QCOMPARE(combo(dialog, "projectProgramKind")->count(), 0);
            QVERIFY(!rowVisible(dialog, combo(dialog, "projectVexSetup")));
            // The preset still names its deck.
            QCOMPARE(dialog->findChild<QPushButton *>(u"projectPresentationButton"_s)->toolTip(),
                     u"Презентация VEX IQ"_s);
        });
        window.MainWindow::project().showNewProjectDialog(u"vex"_s);
        QVERIFY(seen);
        QVERIFY(window.project().projectFilePath.isEmpty());
    }

    // force enables a row even though the component is missing. Row 5 lies past the single item,
    // so those cases check the return value without a row to change.
    void componentGatedRows_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("installed") << true << false << 0 << true;
        QTest::newRow("missing") << false << false << 0 << false;
        QTest::newRow("missing, forced") << false << true << 0 << true;
        QTest::newRow("past the list, installed") << true << false << 5 << true;
        QTest::newRow("past the list, missing") << false << false << 5 << false;
    }
    // Calls setComponentItemEnabled on a bare box, without a window, and checks the return value
    // and the item separately.
    void componentGatedRows()
    {
        QFETCH(bool, installed);
        QFETCH(bool, force);
        QFETCH(int, row);
        QFETCH(bool, enabled);
        const QString marker = m_home.filePath(componentMarkerFile(ComponentVexIq));
        if (!installed)
            QVERIFY(QFile::rename(marker, marker + u".off"_s));
        // The marker is moved back only if this row moved it away.
        const auto restore = qScopeGuard([&] {
            if (!installed)
                QFile::rename(marker + u".off"_s, marker);
        });
        QComboBox box;
        box.addItem(u"VEX IQ"_s);
        auto *model = qobject_cast<QStandardItemModel *>(box.model());
        // A row that starts the other way round, so each call has to set it.
        model->item(0)->setEnabled(!enabled);
        // An enabled row must also lose its old hint, and a disabled one must gain the install
        // hint.
        model->item(0)->setToolTip(enabled ? u"stale"_s : QString());
        QCOMPARE(setComponentItemEnabled(&box, row, ComponentVexIq, force), enabled);
        if (row == 0) {
            QCOMPARE(model->item(0)->isEnabled(), enabled);
            QCOMPARE(model->item(0)->toolTip(), enabled ? QString() : componentInstallHint(ComponentVexIq));
        } else {
            // For "past the list, installed" the call returns true while item 0, which started
            // disabled, stays disabled.
            QCOMPARE(model->item(0)->isEnabled(), !enabled); // untouched
        }
    }
};

// QTEST_MAIN supplies main() and the application object the widgets need. The moc include below
// has to come after the class, because the class is declared in a source file.
QTEST_MAIN(ProjectNewTest)
#include "tst_ProjectNew.moc"
