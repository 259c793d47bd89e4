// A new project made while a saved project of another kind is open, one
// journey for every kind the new-project dialog offers (read from the
// dialog): the old project ran (its output line and model time on view) and
// was saved; the new one starts with a field, output, status and title of
// its own, and its Save leaves the old project's folder byte for byte as it
// was. And another project opened from the recent list, as a folder and as
// a bundle, shows nothing of the previous run.
#include "JourneyWindow.h"
#include "ExampleProject.h"
#include "TestPrompts.h"
#include "../web/WebTestMain.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFormLayout>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>

using namespace studio;
using namespace studio::journey;

namespace {

Services journeyServices()
{
    Services services = judgedServices();
    // The boards' titles come from the component catalogue, as in the studio.
    services.circuitComponentTitle = [](const QString &type) {
        return type.startsWith(QStringLiteral("arduino-")) ? QStringLiteral("Плата ") + type.mid(8) : QString();
    };
    return services;
}

// Every entry below folder with the SHA-256 of its bytes ("/" for a folder).
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        entries.insert(QDir(folder).relativeFilePath(path),
                       QFileInfo(path).isDir() ? QByteArray("/")
                       : file.open(QIODevice::ReadOnly)
                           ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                           : QByteArray("?"));
    }
    return entries;
}

// Save with the name the dialog proposed; the request of the dialog.
Prompts::Request saveWithSuggestedName(QWidget *window, const Services &services, const QString &title)
{
    const qsizetype asked = testPrompts(services).requests().size();
    testPrompts(services).answerSuggested();
    window->findChild<QAction *>(QStringLiteral("mainSaveAction"))->trigger();
    const QList<Prompts::Request> &requests = testPrompts(services).requests();
    for (qsizetype i = asked; i < requests.size(); ++i) {
        if (requests.at(i).kind == Prompts::Kind::SaveFile && requests.at(i).title == title)
            return requests.at(i);
    }
    return {};
}

bool isBelow(const QString &path, const QString &folder)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    return !file.isEmpty() && file.startsWith(QDir(folder).canonicalPath() + QLatin1Char('/'));
}

struct DialogKind
{
    QString name;
    QString controller;
    QString profile;
    QString kind;
    bool board = false;
    bool fromHome = false; // a board row: from the home page's Arduino card
};

// The rows of the new-project dialog, read from the dialog itself.
QList<DialogKind> dialogKinds()
{
    QList<DialogKind> kinds;
    Run2DProbe window(journeyServices());
    bool seen = false;
    whenDialogShown(
        QStringLiteral("projectLanguageDialog"),
        [&](QDialog *dialog) {
            auto *controllers = dialog->findChild<QComboBox *>(QStringLiteral("projectController"));
            auto *profiles = dialog->findChild<QComboBox *>(QStringLiteral("projectSpikeProfile"));
            auto *programs = dialog->findChild<QComboBox *>(QStringLiteral("projectProgramKind"));
            auto *rows = qobject_cast<QStandardItemModel *>(controllers->model());
            for (int i = 0; i < controllers->count(); ++i) {
                if (rows && !rows->item(i)->isEnabled())
                    continue;
                controllers->setCurrentIndex(i);
                const QString controller = controllers->currentData().toString();
                if (controllers->currentData(Qt::UserRole + 1).isValid()) {
                    kinds.append({controllers->currentText(), controller, QString(), QString(), true, false});
                    kinds.append({controllers->currentText() + QStringLiteral(" · home page"), controller, QString(),
                                  QString(), true, true});
                    continue;
                }
                const bool spike = controller == QLatin1String("SPIKE");
                for (int p = 0; p < (spike ? profiles->count() : 1); ++p) {
                    if (spike)
                        profiles->setCurrentIndex(p);
                    for (int k = 0; k < programs->count(); ++k) {
                        kinds.append({controllers->currentText()
                                          + (spike ? QStringLiteral(" · ") + profiles->currentText() : QString())
                                          + QStringLiteral(" · ") + programs->itemText(k),
                                      controller, spike ? profiles->currentData().toString() : QString(),
                                      programs->itemData(k).toString(), false});
                    }
                }
            }
        },
        &seen);
    menuAction(&window, QStringLiteral("Создать проект…"))->trigger();
    return kinds;
}

} // namespace

class JourneysFromAnotherProjectTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    // The old project, saved, with its run's output line and model time on
    // view: the bundled EV3 example, or for an EV3 row a QUELTA T2 Python
    // project of the dialog. Its manifest in *manifest, its output line in *line.
    void openRanOldProject(Run2DProbe &window, const Services &services, const QString &folder, bool ev3Row,
                           QString *manifest, QString *line)
    {
        if (!ev3Row) {
            *manifest = copyExampleProject(folder);
            *line = QStringLiteral("[EV3 1] Поехали!");
            testPrompts(services).answerText(*manifest);
            menuAction(&window, QStringLiteral("Открыть проект…"))->trigger();
            QCOMPARE(window.project().projectFilePath, QFileInfo(*manifest).absoluteFilePath());
            window.findChild<QPushButton *>(QStringLiteral("workspace2D"))->click();
        } else {
            makeProject(window, QStringLiteral("T2"), QString(), QStringLiteral("text"));
            const QString program =
                QFileInfo(window.project().projectFilePath).absolutePath() + QStringLiteral("/Untitled.py");
            CodeEditor *editor = window.code().currentCodeEditor();
            QVERIFY(editor);
            QVERIFY(insertLineAfter(editor, QStringLiteral("import dxu"),
                                    QStringLiteral("print('old run'); dxu.SetWaitForTime(0.3)")));
            bindAsAPupil(window, program, true);
            *line = QStringLiteral("[QUELTA 1] old run");
        }
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("simulationStart")), Qt::LeftButton);
        QVERIFY(driveUntil(services, [&] { return window.run().simulationRunning || !window.run().launchAfterBuild; }));
        QVERIFY2(driveUntil(services,
                            [&] { return !window.run().simulationRunning && window.run().programProcesses.isEmpty(); }),
                 qPrintable(window.output()));
        QVERIFY2(lineCount(window.output(), *line) == 1, qPrintable(window.output()));
        QVERIFY(window.fieldWorld().time() > 0);
        if (ev3Row) {
            *manifest = QDir(folder).filePath(QStringLiteral("old.kelvaris"));
            saveAs(window, services, *manifest);
        } else {
            window.findChild<QAction *>(QStringLiteral("mainSaveAction"))->trigger();
        }
        QVERIFY(!window.project().projectModified);
        QCOMPARE(messagesAsked(services), QStringList());
        // What the old run left on view, for the checks below to find gone.
        QVERIFY(window.shell().modelTimeLabel->text().contains(QStringLiteral("Время модели")));
        QVERIFY(window.run().fieldOutput->toPlainText().contains(*line));
    }

    // Nothing of the old project on view or on the field.
    void holdsNothingOf(Run2DProbe &window, const QString &oldFolder, const QString &oldName, const QString &line)
    {
        QVERIFY2(!window.windowTitle().contains(oldName), qPrintable(window.windowTitle()));
        QVERIFY2(!window.output().contains(line), qPrintable(window.output()));
        QVERIFY(!window.run().fieldOutput->toPlainText().contains(line));
        QVERIFY2(!window.shell().modelTimeLabel->text().contains(QStringLiteral("Время модели")),
                 qPrintable(window.shell().modelTimeLabel->text()));
        QVERIFY2(window.error().isEmpty(), qPrintable(window.error()));
        QVERIFY2(!window.status().startsWith(QStringLiteral("Задание"))
                     && !window.status().startsWith(QStringLiteral("Программа")),
                 qPrintable(window.status()));
        QCOMPARE(window.fieldWorld().time(), 0.0);
        const QString inOld = QDir(oldFolder).canonicalPath() + QLatin1Char('/');
        for (const QJsonValue &value : window.fieldWorld().scene().value(QStringLiteral("robots")).toArray()) {
            const int id = value.toObject().value(QStringLiteral("id")).toInt();
            const QString program = QFileInfo(window.run2D().robotProgramPath(id)).canonicalFilePath();
            QVERIFY2(program.isEmpty() || !program.startsWith(inOld), qPrintable(program));
        }
        for (const QString &file : window.project().projectFiles)
            QVERIFY2(!QFileInfo(file).canonicalFilePath().startsWith(inOld), qPrintable(file));
    }

private slots:
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        useTestHome(m_home.path(), "KelvarisJourneysFromAnother");
        // The installed VEX IQ part, marked by its catalogue.
        QDir().mkpath(m_home.filePath("resources/blocks"));
        QVERIFY(QFile::copy(KV_STAGE_DIR "/resources/blocks/vex-catalog.js",
                            m_home.filePath("resources/blocks/vex-catalog.js")));
        QVERIFY(isComponentInstalled(ComponentVexIq, m_home.path()));
    }

    void init()
    {
        QSettings().clear();
        QDir(draftsFolder()).removeRecursively();
    }

    void newProjectOfEveryKind_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("board");
        QTest::addColumn<bool>("fromHome");
        const QList<DialogKind> kinds = dialogKinds();
        QVERIFY(kinds.size() > 20);
        for (const DialogKind &each : kinds)
            QTest::newRow(qPrintable(each.name))
                << each.controller << each.profile << each.kind << each.board << each.fromHome;
    }

    void newProjectOfEveryKind()
    {
        QFETCH(QString, controller);
        QFETCH(QString, profile);
        QFETCH(QString, kind);
        QFETCH(bool, board);
        QFETCH(bool, fromHome);
        const Services services = journeyServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;
        const QString oldFolder = dir.filePath(QStringLiteral("old"));
        QString manifest;
        QString line;
        openRanOldProject(window, services, oldFolder, controller == QLatin1String("EV3"), &manifest, &line);
        if (QTest::currentTestFailed())
            return;
        const QString oldName = QFileInfo(manifest).completeBaseName();
        QVERIFY(window.windowTitle().contains(oldName));
        const QMap<QString, QByteArray> before = snapshot(oldFolder);
        // The pupil's projects folder: the one that holds the old project.
        const QString projects = QDir(dir.path()).canonicalPath();

        if (board) {
            bool seen = false;
            bool chosen = false;
            whenDialogShown(
                QStringLiteral("projectLanguageDialog"),
                [&](QDialog *dialog) {
                    chosen =
                        chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectController")), controller);
                    if (chosen)
                        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                          Qt::LeftButton);
                },
                &seen);
            if (fromHome) {
                QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("workspaceHomeButton")),
                                  Qt::LeftButton);
                QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
                // The home page shown (one rebuilt on closing may still await deletion).
                QPushButton *card = nullptr;
                for (QPushButton *each : window.findChildren<QPushButton *>(QStringLiteral("homeArduinoCircuits")))
                    card = each->isVisible() ? each : card;
                QVERIFY(card);
                QVERIFY(card->isEnabled());
                QTest::mouseClick(card, Qt::LeftButton);
            } else {
                menuAction(&window, QStringLiteral("Создать проект…"))->trigger();
            }
            QVERIFY(seen && chosen);
            auto *page = window.findChild<arduino::CircuitWorkspace *>();
            QVERIFY(page);
            QCOMPARE(window.centralStack()->currentWidget(), static_cast<QWidget *>(page));
            // «В 2D»: the sketch on the field, where the project's Save below starts.
            auto *to2D = page->findChild<QAbstractButton *>(QStringLiteral("arduinoCodeTo2D"));
            QVERIFY(to2D && to2D->isEnabled());
            QTest::mouseClick(to2D, Qt::LeftButton);
            QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        } else {
            makeProject(window, controller, profile, kind);
        }
        const QJsonArray robots = window.fieldWorld().scene().value(QStringLiteral("robots")).toArray();
        // The new kind's own robot alone (a VEX robot of its own build brings none).
        QVERIFY2(robots.size() == 1, qPrintable(QJsonDocument(robots).toJson()));
        holdsNothingOf(window, oldFolder, oldName, line);
        if (QTest::currentTestFailed())
            return;

        QWidget *const pageBefore = window.centralStack()->currentWidget();
        QWidget *const tabBefore = window.workspaceTabs()->currentWidget();

        const Prompts::Request asked =
            saveWithSuggestedName(&window, services, QStringLiteral("Сохранить проект Kelvaris"));
        QCOMPARE(testPrompts(services).pending(), 0);
        QVERIFY2(messagesAsked(services).isEmpty(), qPrintable(messagesAsked(services).join("|")));
        // Proposed in the projects folder, under a name of its own.
        QVERIFY2(QFileInfo(asked.directory).isAbsolute(), qPrintable(asked.directory));
        QCOMPARE(QFileInfo(asked.directory).absolutePath(), projects);
        const QString base = QFileInfo(asked.directory).completeBaseName();
        const QString newFolder = QDir(projects).filePath(base);
        const QString saved = QDir(newFolder).filePath(base + QStringLiteral(".kelvaris"));
        QCOMPARE(window.project().projectFilePath, saved);
        QVERIFY(!window.project().projectModified);
        QVERIFY(QFileInfo(saved).isFile());
        // The old folder byte for byte as it was, nothing added.
        QCOMPARE(snapshot(oldFolder), before);
        // The new folder holds the new project's programs.
        const QString program = window.run2D().robotProgramPath(window.project().activeRobotId);
        QVERIFY2(program.isEmpty() || isBelow(program, newFolder), qPrintable(program));
        for (const QString &file : window.project().projectFiles)
            QVERIFY2(isBelow(file, newFolder), qPrintable(file));
        if (board) {
            // Still on the field, the robot running the sketch saved with the project.
            QVERIFY2(program.endsWith(QLatin1String(".kvcircuit")), qPrintable(program));
            QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        }
        QCOMPARE(window.centralStack()->currentWidget(), pageBefore);
        QCOMPARE(window.workspaceTabs()->currentWidget(), tabBefore);
        QCOMPARE(window.fieldWorld().scene().value(QStringLiteral("robots")).toArray().size(), 1);
        holdsNothingOf(window, oldFolder, oldName, line);
        QVERIFY2(window.windowTitle().startsWith(base), qPrintable(window.windowTitle()));
    }

    // A new circuit's first Save on the circuit page, both ways the dialog
    // offers, with another project open: proposed in the projects folder
    // under a free name, the old project's folder untouched, the page kept.
    void circuitFirstSaveFromAnotherProject_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("fromHome");
        for (const DialogKind &each : dialogKinds()) {
            if (each.board)
                QTest::newRow(qPrintable(each.name)) << each.controller << each.fromHome;
        }
    }

    void circuitFirstSaveFromAnotherProject()
    {
        QFETCH(QString, controller);
        QFETCH(bool, fromHome);
        const Services services = journeyServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;
        const QString oldFolder = dir.filePath(QStringLiteral("old"));
        const QString manifest = copyExampleProject(oldFolder);
        testPrompts(services).answerText(manifest);
        menuAction(&window, QStringLiteral("Открыть проект…"))->trigger();
        QCOMPARE(window.project().projectFilePath, QFileInfo(manifest).absoluteFilePath());
        const QMap<QString, QByteArray> before = snapshot(oldFolder);
        const QString projects = QDir(dir.path()).canonicalPath();
        // A circuit of that name is there already.
        QFile taken(QDir(projects).filePath(QStringLiteral("Проект Arduino.kvcircuit")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();

        bool seen = false;
        whenDialogShown(
            QStringLiteral("projectLanguageDialog"),
            [&](QDialog *dialog) {
                if (chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectController")), controller))
                    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                      Qt::LeftButton);
            },
            &seen);
        if (fromHome) {
            QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("workspaceHomeButton")), Qt::LeftButton);
            QPushButton *card = nullptr;
            for (QPushButton *each : window.findChildren<QPushButton *>(QStringLiteral("homeArduinoCircuits")))
                card = each->isVisible() ? each : card;
            QVERIFY(card);
            QTest::mouseClick(card, Qt::LeftButton);
        } else {
            menuAction(&window, QStringLiteral("Создать проект…"))->trigger();
        }
        QVERIFY(seen);
        auto *page = window.findChild<arduino::CircuitWorkspace *>();
        QVERIFY(page);
        QCOMPARE(window.centralStack()->currentWidget(), static_cast<QWidget *>(page));

        const Prompts::Request asked =
            saveWithSuggestedName(&window, services, QStringLiteral("Сохранить проект Arduino"));
        QCOMPARE(testPrompts(services).pending(), 0);
        QCOMPARE(asked.directory, QDir(projects).filePath(QStringLiteral("Проект Arduino 2.kvcircuit")));
        QCOMPARE(page->filePath(), asked.directory);
        QVERIFY(QFileInfo(page->filePath()).isFile());
        QCOMPARE(snapshot(oldFolder), before);
        QCOMPARE(window.centralStack()->currentWidget(), static_cast<QWidget *>(page));
        QVERIFY2(messagesAsked(services).isEmpty(), qPrintable(messagesAsked(services).join("|")));
    }

    // Another project opened from the recent list, a folder project or a
    // bundle, shows nothing of the run before it.
    void openingAnotherProjectStartsClean_data()
    {
        QTest::addColumn<bool>("bundle");
        QTest::newRow("folder project") << false;
        QTest::newRow("bundle") << true;
    }

    void openingAnotherProjectStartsClean()
    {
        QFETCH(bool, bundle);
        const Services services = journeyServices();
        QTemporaryDir dir;
        // The other project, saved once in its own window.
        QString other = dir.filePath(QStringLiteral("other/other.kelvaris"));
        {
            Run2DProbe maker(services);
            makeProject(maker, QStringLiteral("NXT"), QString(), QStringLiteral("text"));
            if (bundle) {
                QVERIFY(QDir().mkpath(QFileInfo(other).absolutePath()));
                QString error;
                QVERIFY2(maker.MainWindow::project().writeBundle(other, &error), qPrintable(error));
            } else {
                saveAs(maker, services, other);
            }
        }
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QString manifest;
        QString line;
        openRanOldProject(window, services, dir.filePath(QStringLiteral("old")), false, &manifest, &line);
        if (QTest::currentTestFailed())
            return;
        QSettings().setValue(QStringLiteral("projects/recent"), QStringList{other, manifest});
        // Straight from the recent list, the old project still open.
        auto *recent = window.findChild<QMenu *>(QStringLiteral("recentProjectsMenu"));
        QVERIFY(recent);
        QMetaObject::invokeMethod(recent, "aboutToShow");
        QAction *entry = nullptr;
        for (QAction *action : recent->actions()) {
            if (action->toolTip() == QDir::toNativeSeparators(QFileInfo(other).absoluteFilePath()))
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(messagesAsked(services), QStringList());
        QVERIFY(window.project().projectFilePath.endsWith(QStringLiteral("other.kelvaris")));
        holdsNothingOf(window, dir.filePath(QStringLiteral("old")), QFileInfo(manifest).completeBaseName(), line);
        QVERIFY(window.windowTitle().startsWith(QStringLiteral("other")));
    }
};

// The blocks and flowchart kinds open their pages in the web view.
KV_WEB_TEST_MAIN(JourneysFromAnotherProjectTest)
#include "tst_JourneysFromAnotherProject.moc"
