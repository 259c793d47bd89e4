#pragma once

// The pupil's road through the real window: the new-project dialog, the
// starter program edited in its editor, «Открыть 2D» → «Передать», «▶ Старт
// в 2D», Save, close and reopen from the recent list. Every question goes
// through the scripted prompts; time comes from the manual clock.

#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "core/DefaultFolders.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "simulation/RobotCommands.h"
#include "tasks/TaskJudge.h"
#include "tasks/WorldJudge.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace studio::journey {

inline Services judgedServices()
{
    Services services = testServices();
    services.judgeFactory = makeWorldJudgeFactory(std::make_shared<TaskJudge>());
    services.commandSetFactory = robotCommandSetFactory(); // as the studio program sets it
    return services;
}

// Turns the event loop and moves the manual clock on in 10 ms steps until
// done() holds (or the wall-time safety limit passes); the clock waits while
// a program's greeting is pending.
inline bool driveUntil(const Services &services, const std::function<bool()> &done, int wallLimitMs = 180000)
{
    QElapsedTimer wall;
    wall.start();
    while (!done()) {
        if (wall.elapsed() > wallLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!programGreetingPending())
            testClock(services).advance(10);
    }
    return true;
}

// The window's action with that text (mnemonics ignored), from its menus.
inline QAction *menuAction(QWidget *window, const QString &text)
{
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text().remove(QLatin1Char('&')) == text)
            return action;
    }
    return nullptr;
}

// The messages and questions put so far ("title\ntext"), file dialogs left out.
inline QStringList messagesAsked(const Services &services)
{
    QStringList asked;
    for (const Prompts::Request &request : testPrompts(services).requests()) {
        if (request.kind == Prompts::Kind::Message || request.kind == Prompts::Kind::Choice)
            asked.append(request.title + QLatin1Char('\n') + request.text);
    }
    return asked;
}

// How many lines of text are exactly line.
inline int lineCount(const QString &text, const QString &line)
{
    int count = 0;
    for (const QString &each : text.split(QLatin1Char('\n')))
        count += each == line;
    return count;
}

// How many lines of text start with prefix.
inline int linesStartingWith(const QString &text, const QString &prefix)
{
    int count = 0;
    for (const QString &each : text.split(QLatin1Char('\n')))
        count += each.startsWith(prefix);
    return count;
}

// Runs act on the next modal dialog named name once the event loop shows
// it; *seen tells whether it came. A dialog left open is rejected.
inline void whenDialogShown(const QString &name, std::function<void(QDialog *)> act, bool *seen)
{
    *seen = false;
    QTimer::singleShot(0, [name, act, seen] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != name)
            return;
        *seen = true;
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Answers the modal dialog named name once the event loop shows it, at
// whatever turn that comes, for as long as this lives.
class DialogAnswer
{
public:
    DialogAnswer(const QString &name, std::function<void(QDialog *)> act)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, name, act] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != name)
                return;
            m_timer.stop();
            m_seen = true;
            act(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        m_timer.start();
    }
    bool seen() const { return m_seen; }

private:
    QTimer m_timer;
    bool m_seen = false;
};

inline bool chooseData(QComboBox *box, const QString &value)
{
    const int row = box ? box->findData(value) : -1;
    if (row < 0)
        return false;
    box->setCurrentIndex(row);
    return true;
}

// The robot's position on the field.
inline QPointF robotPosition(World &world, int id)
{
    const QJsonObject robot = world.robotTelemetry(id);
    return QPointF(robot.value(QStringLiteral("x")).toDouble(), robot.value(QStringLiteral("y")).toDouble());
}

// What a reopened project must bring back: robots by id with controller and
// start pose, the field's items and the task.
inline QJsonObject fieldAndRobots(const QJsonObject &scene, bool poses = true)
{
    QJsonArray robots;
    for (const QJsonValue &value : scene.value(QStringLiteral("robots")).toArray()) {
        const QJsonObject robot = value.toObject();
        QJsonObject kept{{QStringLiteral("id"), robot.value(QStringLiteral("id"))},
                         {QStringLiteral("controller"), robot.value(QStringLiteral("controller"))}};
        if (poses) {
            for (const char *key : {"x", "y", "angle"})
                kept.insert(QLatin1String(key), robot.value(QLatin1String(key)));
        }
        robots.append(kept);
    }
    return QJsonObject{{QStringLiteral("robots"), robots},
                       {QStringLiteral("items"), scene.value(QStringLiteral("items"))},
                       {QStringLiteral("task"), scene.value(QStringLiteral("task"))},
                       {QStringLiteral("width"), scene.value(QStringLiteral("width"))},
                       {QStringLiteral("height"), scene.value(QStringLiteral("height"))}};
}

inline QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Adds text as a new line after the first line of the editor that contains
// anchor, as a pupil types it; false when no line holds anchor.
inline bool insertLineAfter(CodeEditor *editor, const QString &anchor, const QString &text)
{
    for (QTextBlock block = editor->document()->firstBlock(); block.isValid(); block = block.next()) {
        if (!block.text().contains(anchor))
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(cursor);
        editor->textCursor().insertText(QStringLiteral("\n") + text);
        return true;
    }
    return false;
}

// «Закрыть проект», then the project's entry of the recent-projects menu;
// false (with the reason in *why) when a step is missing.
inline bool closeAndReopen(Run2DProbe &window, const QString &path, QString *why)
{
    QAction *close = menuAction(&window, QStringLiteral("Закрыть проект"));
    if (!close) {
        *why = QStringLiteral("no close action");
        return false;
    }
    close->trigger();
    if (window.centralStack()->currentIndex() != MainWindow::HomePage) {
        *why = QStringLiteral("not closed");
        return false;
    }
    auto *recent = window.findChild<QMenu *>(QStringLiteral("recentProjectsMenu"));
    if (!recent) {
        *why = QStringLiteral("no recent menu");
        return false;
    }
    QMetaObject::invokeMethod(recent, "aboutToShow");
    for (QAction *action : recent->actions()) {
        if (action->toolTip() == QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())) {
            action->trigger();
            return true;
        }
    }
    *why = QStringLiteral("not in the recent list: ") + path;
    return false;
}

// «Создать проект…» with the dialog's choices, accepted.
inline void makeProject(Run2DProbe &window, const QString &controller, const QString &profile, const QString &kind)
{
    bool seen = false;
    bool chosen = false;
    whenDialogShown(
        QStringLiteral("projectLanguageDialog"),
        [&](QDialog *dialog) {
            chosen = chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectController")), controller)
                     && (profile.isEmpty()
                         || chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectSpikeProfile")), profile))
                     && chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectProgramKind")), kind);
            if (chosen)
                QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                  Qt::LeftButton);
        },
        &seen);
    QAction *create = menuAction(&window, QStringLiteral("Создать проект…"));
    QVERIFY(create);
    create->trigger();
    QVERIFY(seen);
    QVERIFY(chosen);
    QVERIFY2(isDraftProject(window.project().projectFilePath), qPrintable(window.project().projectFilePath));
}

// «Открыть 2D», and «Передать» in the robot choice when it is offered
// (the starter is not bound to the robot yet).
inline void bindAsAPupil(Run2DProbe &window, const QString &program, bool offered)
{
    bool pressed = false;
    const DialogAnswer answer(QStringLiteral("choose2DRobot"), [&](QDialog *dialog) {
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Передать")) {
                QTest::mouseClick(button, Qt::LeftButton);
                pressed = true;
            }
        }
    });
    window.findChild<QAction *>(QStringLiteral("open2DAction"))->trigger();
    QCOMPARE(answer.seen(), offered);
    QCOMPARE(pressed, offered);
    QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
    QCOMPARE(window.run2D().robotProgramPath(window.project().activeRobotId), program);
}

// Save of a draft asks where; the project lands in <folder>/<name>/<name>.kelvaris.
inline void saveAs(Run2DProbe &window, const Services &services, const QString &path)
{
    testPrompts(services).answerText(path);
    window.findChild<QAction *>(QStringLiteral("mainSaveAction"))->trigger();
    QCOMPARE(testPrompts(services).pending(), 0);
    // The dialog proposed <projects folder>/<name>.kelvaris, in a folder that
    // exists (shown a missing one, the dialog opens the working folder).
    const QFileInfo proposed(testPrompts(services).requests().last().directory);
    QCOMPARE(proposed.fileName(), QString("Новый проект.kelvaris"));
    QVERIFY2(proposed.isAbsolute() && QFileInfo(proposed.absolutePath()).isDir(), qPrintable(proposed.filePath()));
    QCOMPARE(window.project().projectFilePath, QFileInfo(path).absoluteFilePath());
    QVERIFY(!window.project().projectModified);
}

inline void closeAndReopen(Run2DProbe &window, const QString &path)
{
    QAction *close = menuAction(&window, QStringLiteral("Закрыть проект"));
    QVERIFY(close);
    close->trigger();
    QCOMPARE(window.centralStack()->currentIndex(), int(MainWindow::HomePage));
    auto *recent = window.findChild<QMenu *>(QStringLiteral("recentProjectsMenu"));
    QVERIFY(recent);
    QMetaObject::invokeMethod(recent, "aboutToShow");
    QAction *entry = nullptr;
    for (QAction *action : recent->actions()) {
        if (action->toolTip() == QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()))
            entry = action;
    }
    QVERIFY2(entry, qPrintable(path));
    entry->trigger();
    QCOMPARE(window.project().projectFilePath, QFileInfo(path).absoluteFilePath());
}

} // namespace studio::journey
