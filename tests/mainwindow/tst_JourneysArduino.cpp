// The Arduino Uno robot's road in the real window: made in the new-project
// dialog, one line of the starter sketch edited, the circuit sent «В 2D»,
// «▶ Старт в 2D» with the real Uno host (node, the kit, the AVR helper), the
// robot moves, «■ Стоп»; saved as a project, closed and reopened.
#include "JourneyWindow.h"

#include "arduino/components/CircuitDocument.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "core/InstallerComponent.h"

#include <QAbstractButton>
#include <QDir>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace studio;
using namespace studio::journey;

class JourneysArduinoTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        useTestHome(m_home.path(), "KelvarisJourneysArduino");
        if (QStandardPaths::findExecutable("node").isEmpty())
            QSKIP("node is not installed");
        for (const char *name : {"CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH"})
            qunsetenv(name);
        // No installer record: every part counts as installed, the Uno among them.
        QVERIFY(isComponentInstalled(ComponentArduinoUno, m_home.path()));
    }

    void unoRobot()
    {
        Services services = testServices();
        // The boards' titles come from the component catalogue, as in the studio.
        services.circuitComponentTitle = [](const QString &type) {
            return type.startsWith(QStringLiteral("arduino-")) ? QStringLiteral("Плата ") + type.mid(8) : QString();
        };
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        QTemporaryDir dir;

        bool seen = false;
        bool chosen = false;
        whenDialogShown(QStringLiteral("projectLanguageDialog"), [&](QDialog *dialog) {
            chosen = chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectController")), QStringLiteral("UNO"));
            if (chosen)
                QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }, &seen);
        menuAction(&window, QStringLiteral("Создать проект…"))->trigger();
        QVERIFY(seen && chosen);
        auto *page = window.findChild<arduino::CircuitWorkspace *>();
        QVERIFY(page);
        QCOMPARE(window.centralStack()->currentWidget(), static_cast<QWidget *>(page));
        CodeEditor *editor = nullptr;
        for (CodeEditor *candidate : page->findChildren<CodeEditor *>()) {
            if (candidate->toPlainText().contains("void setup()"))
                editor = candidate;
        }
        QVERIFY(editor);
        // Both bridges forward (IN1, IN3 high), both enables by PWM.
        QVERIFY(insertLineAfter(editor, "void setup() {",
                                "  pinMode(2, OUTPUT); digitalWrite(2, HIGH); pinMode(7, OUTPUT); digitalWrite(7, HIGH); "
                                "analogWrite(5, 200); analogWrite(6, 200);"));

        auto *to2D = page->findChild<QAbstractButton *>(QStringLiteral("arduinoCodeTo2D"));
        QVERIFY(to2D && to2D->isEnabled());
        QTest::mouseClick(to2D, Qt::LeftButton);
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
        const int robot = window.project().activeRobotId;
        QVERIFY(robot >= 0);
        QCOMPARE(window.project().programKinds.value(robot), QString("ino"));
        const QPointF start = robotPosition(window.fieldWorld(), robot);

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("simulationStart")), Qt::LeftButton);
        const auto moved = [&] { return QLineF(robotPosition(window.fieldWorld(), robot), start).length() > 30; };
        QVERIFY(driveUntil(services, [&] {
            return moved() || (!window.run().simulationRunning && !window.run().launchAfterBuild);
        }));
        QVERIFY2(moved(), qPrintable(window.output() + messagesAsked(services).join("|")));
        window.shell().stop2DAction->trigger();
        QVERIFY(!window.run().simulationRunning);
        QVERIFY(window.run().unoRobotHosts.isEmpty());
        QCOMPARE(lineCount(window.output(), "Сборка скетча для Arduino Uno…"), 1);
        QCOMPARE(messagesAsked(services), QStringList());

        // Save As carries the draft circuit out of the application's data
        // into the new project's folder; reopened, the same robot runs it.
        const QString draft = window.robotProgramPath(robot);
        QString error;
        arduino::CircuitDocument circuit;
        QVERIFY2(arduino::CircuitDocument::load(draft, &circuit, &error), qPrintable(error));
        const QJsonObject before = fieldAndRobots(window.fieldWorld().scene());
        const QJsonValue pins = window.fieldWorld().robot(robot).value(QStringLiteral("arduinoPins"));
        const QString saved = dir.filePath("uno/uno.kelvaris");
        saveAs(window, services, saved);
        QVERIFY2(messagesAsked(services).isEmpty(), qPrintable(messagesAsked(services).join("|")));
        const QString program = window.robotProgramPath(robot);
        QCOMPARE(QFileInfo(program).absolutePath(), QFileInfo(saved).absolutePath());
        QCOMPARE(readText(draft), readText(program));
        // The circuit page's project is now that file: the next «В 2D» and
        // Save keep to it.
        QCOMPARE(page->filePath(), program);
        QVERIFY(!page->isModified());
        QVERIFY(QFileInfo::exists(draft));
        QVERIFY(!readText(saved).contains("robot-sketch-links"));
        // Nothing of it lands beside the new folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"uno"});

        closeAndReopen(window, saved);
        QCOMPARE(fieldAndRobots(window.fieldWorld().scene()), before);
        QCOMPARE(window.robotProgramPath(robot), program);
        QCOMPARE(window.project().programKinds.value(robot), QString("ino"));
        QCOMPARE(window.fieldWorld().robot(robot).value(QStringLiteral("arduinoPins")), pins);
        arduino::CircuitDocument reopened;
        QVERIFY2(arduino::CircuitDocument::load(program, &reopened, &error), qPrintable(error));
        QCOMPARE(reopened.toJson(), circuit.toJson());
        QVERIFY(!window.project().projectModified);
        QCOMPARE(messagesAsked(services), QStringList());
    }
};

QTEST_MAIN(JourneysArduinoTest)
#include "tst_JourneysArduino.moc"
