// The desktop host's requests to the 3D page, its scene builds (with the
// real desktop build), program slots and the editor-ports exchange.
#include "Scene3DFixture.h"
#include "WebTestMain.h"

#include "../builds/BuildFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace studio;
using namespace scene3d;

namespace {

// Builds the envelope that `handleHostRequest` takes. The id is a `QJsonValue`, so tests can pass
// a number or a string such as "c1", and `answers` finds the reply by comparing that same value.
QJsonObject request(const QJsonValue &id, const QString &action, const QJsonObject &data = {})
{
    return QJsonObject{{"type", "request"}, {"id", id}, {"action", action}, {"data", data}};
}

// The host's answers to one id.
QList<QJsonValue> answers(const Page &p, const QJsonValue &id)
{
    // Collects every match instead of stopping at the first, so a test can show that no answer
    // came yet (empty list) or that exactly one did. A response with no "result" key would give an
    // undefined value, which is not equal to the null `QJsonValue()` many tests expect.
    QList<QJsonValue> out;
    for (const QJsonObject &line : p.toHost)
        if (line.value("type") == QJsonValue("response") && line.value("id") == id)
            out.append(line.value("result"));
    return out;
}

// Writes a file, replacing one of the same name, and returns its absolute path, or an empty string
// if it can't be opened. The `QFile` is closed as the function returns, so the content is on disk
// before the caller uses the path.
QString writeFile(const QDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return QFileInfo(file).absoluteFilePath();
}

// Runs f on the dialog once it is shown.
void onDialog(QWidget *parent, std::function<void(QDialog *)> f)
{
    // The timer polls because the dialog does not exist yet when the test calls this. It must be
    // armed before the call that opens the dialog, and it ticks inside whatever event loop runs
    // then. As a child of `parent` it goes away with the page.
    auto *timer = new QTimer(parent);
    QObject::connect(timer, &QTimer::timeout, parent, [parent, timer, f] {
        // The search is by object name, so renaming the dialog would leave the callback uncalled.
        // A dialog that exists but is not visible yet is left for the next tick.
        auto *dialog = parent->findChild<QDialog *>("sceneProgramPortsDialog");
        if (!dialog || !dialog->isVisible())
            return;
        // `deleteLater` rather than `delete`: this lambda runs inside the timer's own signal, and
        // deleting the timer here would destroy the connection that holds `f`.
        timer->deleteLater();
        f(dialog);
    });
    timer->start(10);
}

// Finds a button by its exact text, and returns null if there is none. A mnemonic ampersand is
// part of `text()`, so adding one to a button would stop it from matching.
QPushButton *button(QDialog *dialog, const QString &text)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Prompts that run something while the item choice is open.
struct Replacing : ScriptedPrompts
{
    // Must be set before an item choice is asked for, since calling an empty `std::function`
    // throws.
    std::function<void()> during;
    std::optional<QString> item(QWidget *parent, const Request &request) override
    {
        // Runs before the scripted answer is taken, so by the time the page gets the user's pick
        // its own state may already have changed.
        during();
        return ScriptedPrompts::item(parent, request);
    }
};

// A minimal program for the tests that need a file to get past the source checks or to be really
// built.
const QString cppProgram = QStringLiteral("#include \"ev3.h\"\nint main() { return 0; }\n");

} // namespace

// Each test makes its own `Page`, so page state does not carry over; the `files` folder and the
// scene build cache on disk do. File names in `files` differ from test to test, and a new test
// should keep to that, because `writeFile` overwrites.
class Simulation3DRequestsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir files;
    buildfixture::Home home;

private slots:
    void initTestCase()
    {
        // Moves the standard writable locations to test folders, so the build and cache tests
        // don't touch the user's own builds. It has to run before the first path is asked for,
        // which is why it is in `initTestCase`.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(files.isValid());
    }

    void fileDialogFilter_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("filter");
        // No "filters" key gives an empty filter string, not an error.
        QTest::newRow("none") << QJsonObject{} << "";
        // Suffixes get "*." and are joined with spaces, labels are joined with ";;". `QJsonObject`
        // keeps its keys sorted, so A comes before B whatever order they were written in.
        QTest::newRow("two labels") << QJsonObject{{"filters",
                                                    QJsonObject{{"A", QJsonArray{"x", "xx"}}, {"B", QJsonArray{"y"}}}}}
                                    << "A (*.x *.xx);;B (*.y)";
        // A label with no suffixes is dropped together with its separator: the result starts with
        // B, not with ";;".
        QTest::newRow("empty label skipped")
            << QJsonObject{{"filters", QJsonObject{{"A", QJsonArray{}}, {"B", QJsonArray{"y"}}}}} << "B (*.y)";
    }

    void fileDialogFilter()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, filter);
        // The `studio::` prefix is needed: the slot has the same name and would hide the free
        // function.
        QCOMPARE(studio::fileDialogFilter(data), filter);
    }

    // Nothing is connected to fill the answers in these rows, so they fix the defaults: what the
    // host hears when no receiver, resolver, project or build is there.
    void answeredAtOnce_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QJsonValue>("result");
        // A missing "enabled" counts as false. The request is still carried out, as the signal
        // count in the test shows.
        QTest::newRow("fullscreen missing") << "fullscreen" << QJsonObject{} << QJsonValue(false);
        QTest::newRow("fullscreen on") << "fullscreen" << QJsonObject{{"enabled", true}} << QJsonValue(true);
        // Action names are case-sensitive. An unknown one still gets a null answer, so the caller
        // is not left waiting.
        QTest::newRow("unknown") << "Fullscreen" << QJsonObject{} << QJsonValue();
        QTest::newRow("editor buffer unfilled") << "editorBuffer" << QJsonObject{{"path", "/x.cpp"}} << QJsonValue();
        QTest::newRow("no project folder") << "projectWorkingDirectory" << QJsonObject{} << QJsonValue();
        // Unlike the editor buffer, an unresolved sketch is answered with an object holding two
        // empty strings, not with null.
        QTest::newRow("sketch") << "resolveArduinoSketch" << QJsonObject{{"path", "s.ino"}}
                                << QJsonValue(QJsonObject{{"source", ""}, {"error", ""}});
        QTest::newRow("adopt missing") << "adoptProgramFile" << QJsonObject{{"path", "/no/such.cpp"}} << QJsonValue();
        // With no resolver set, a pin table can't be turned into Uno pins: the answer is null and
        // no editor is requested.
        QTest::newRow("pins without resolver")
            << "editArduinoSketch" << QJsonObject{{"pins", QJsonObject{{"D2", "led"}}}} << QJsonValue();
        QTest::newRow("cancel without build") << "cancelEv3Build" << QJsonObject{} << QJsonValue();
        // An unknown robot gives an empty object, again not null.
        QTest::newRow("configuration of nobody")
            << "vexRobotConfiguration" << QJsonObject{{"robotId", "r"}} << QJsonValue(QJsonObject{});
    }

    void answeredAtOnce()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, data);
        QFETCH(QJsonValue, result);
        Page p;
        QSignalSpy fullscreen(p.page.get(), &Simulation3DPage::fullscreenRequested);
        QSignalSpy editor(p.page.get(), &Simulation3DPage::arduinoEditorRequested);
        p.page->handleHostRequest(request(5, action, data));
        // No event loop runs between the request and this check, so the answer has to come from
        // inside the call. Comparing the whole list also rules out a second answer.
        QCOMPARE(answers(p, 5), QList<QJsonValue>{result});
        // The signal is expected once even for the row whose result is false, and not at all for
        // the misspelt "Fullscreen".
        QCOMPARE(fullscreen.size(), action == "fullscreen" ? 1 : 0);
        QCOMPARE(editor.size(), 0);
    }

    void receiversFillTheAnswers()
    {
        Page p;
        // The signals carry pointers for the result. This works because the receivers live in the
        // same thread: a direct connection runs during the emit, so the value is filled in before
        // the page sends its answer. A queued connection would write too late.
        connect(p.page.get(), &Simulation3DPage::editorBufferRequested, p.page.get(),
                [](const QString &path, QJsonValue *buffer) { *buffer = path + "!"; });
        connect(p.page.get(), &Simulation3DPage::arduinoSketchResolution, p.page.get(),
                [](const QString &, QString *source, QString *error) {
                    *source = "void setup(){}";
                    *error = "e";
                });
        connect(
            p.page.get(), &Simulation3DPage::adoptProgramFileRequested, p.page.get(),
            [](const QString &path, QString *projectPath) { *projectPath = "adopted:" + QFileInfo(path).fileName(); });
        QSignalSpy editor(p.page.get(), &Simulation3DPage::openEditorRequested);
        // The file must really exist: a missing path is answered with null, as the "adopt missing"
        // row shows.
        const QString file = writeFile(QDir(files.path()), "adopt.py", "print(1)\n");
        p.page->handleHostRequest(request(1, "editorBuffer", {{"path", "/a.cpp"}}));
        p.page->handleHostRequest(request(2, "resolveArduinoSketch", {{"path", "s.ino"}}));
        p.page->handleHostRequest(request(3, "adoptProgramFile", {{"path", file}}));
        p.page->handleHostRequest(request(4, "openEditor",
                                          {{"path", "/a.cpp"},
                                           {"controller", "EV3"},
                                           {"robotId", "r"},
                                           {"water", 1},
                                           {"robot", QJsonObject{{"k", 2}}}}));
        QCOMPARE(answers(p, 1), QList<QJsonValue>{QJsonValue("/a.cpp!")});
        QCOMPARE(answers(p, 2),
                 QList<QJsonValue>{QJsonValue(QJsonObject{{"source", "void setup(){}"}, {"error", "e"}})});
        QCOMPARE(answers(p, 3), QList<QJsonValue>{QJsonValue("adopted:adopt.py")});
        // `openEditor` has no result to report, but the host still gets a null answer.
        QCOMPARE(answers(p, 4), QList<QJsonValue>{QJsonValue()});
        QCOMPARE(editor.size(), 1);
        // "water" is handed on as the raw JSON value: the number 1 arrives as 1, not turned into a
        // bool.
        QCOMPARE(editor.at(0).at(3).value<QJsonValue>(), QJsonValue(1));
        QCOMPARE(editor.at(0).at(4).value<QJsonObject>(), (QJsonObject{{"k", 2}}));
    }

    void unoPinsThroughTheResolver()
    {
        Page p;
        // Stands in for the real Uno resolver. It refuses anything but a non-empty object, and
        // adds a "resolved" key so the test can tell the resolver's output from the raw table.
        p.page->setUnoPinResolver([](const QJsonValue &pins, QJsonObject *resolved, QString *) {
            if (!pins.isObject() || pins.toObject().isEmpty())
                return false;
            *resolved = pins.toObject();
            resolved->insert("resolved", true);
            return true;
        });
        QSignalSpy editor(p.page.get(), &Simulation3DPage::arduinoEditorRequested);
        QSignalSpy schematic(p.page.get(), &Simulation3DPage::arduinoSchematicRequested);
        p.page->handleHostRequest(
            request(1, "editArduinoSketch",
                    {{"pins", QJsonObject{{"D2", "led"}}}, {"water", true}, {"robotId", "u"}, {"path", "/s.ino"}}));
        QCOMPARE(editor.size(), 1);
        // Only the resolver adds this key, so finding it shows that the signal carries the
        // resolved pins and not the request's own.
        QCOMPARE(editor.at(0).at(1).value<QJsonObject>()["resolved"].toBool(), true);
        QCOMPARE(editor.at(0).at(2).toBool(), true);
        p.page->handlePageMessage(
            scene({{"kind", "openArduinoSchematic"}, {"robotId", "u"}, {"pins", QJsonObject{{"D3", "m"}}}}));
        p.page->handlePageMessage(scene({{"kind", "unoPinsChanged"}, {"pins", QJsonObject{}}})); // refused table
        // One signal from two page messages: the schematic request counts, the empty table adds
        // nothing.
        QCOMPARE(schematic.size(), 1);
        QCOMPARE(schematic.at(0).at(2).toBool(), true);
        QVERIFY(p.toHost.size() == 2); // "ready" and the answer: Uno kinds are never relayed
    }

    void projectWorkingDirectory()
    {
        Page p;
        QTemporaryDir project;
        p.page->setProject(QJsonObject(), project.path());
        // A project set with an empty state still has its folder, and that is all this request
        // looks at.
        p.page->handleHostRequest(request(1, "projectWorkingDirectory"));
        QCOMPARE(answers(p, 1), QList<QJsonValue>{QJsonValue(QFileInfo(project.path()).absoluteFilePath())});
        // The folder is removed while the page still remembers its path. The second answer is
        // null, so existence is checked at each request and not once in `setProject`.
        project.remove();
        p.page->handleHostRequest(request(2, "projectWorkingDirectory"));
        QCOMPARE(answers(p, 2), QList<QJsonValue>{QJsonValue()});
    }

    void compileBlocksGoesToThePage()
    {
        Page p;
        // The host can't answer this one itself: the request is forwarded and the answer comes
        // later, so the id has to travel with it for the page's response to be matched.
        p.page->handleHostRequest(
            request("c1", "compileBlocks", {{"project", QJsonObject{{"format", "kelvaris-blocks"}}}}));
        QVERIFY(answers(p, "c1").isEmpty());
        // The forwarded message is flat: "project" is lifted out of the request's "data" and sits
        // beside the id.
        QCOMPARE(p.toPage.last(), (QJsonObject{{"type", "compileBlocks"},
                                               {"id", "c1"},
                                               {"project", QJsonObject{{"format", "kelvaris-blocks"}}}}));
        // The page's own answer is relayed.
        p.page->handlePageMessage(QJsonObject{{"type", "response"}, {"id", "c1"}, {"result", 3}});
        QCOMPARE(answers(p, "c1"), QList<QJsonValue>{QJsonValue(3)});
    }

    void dialogs()
    {
        Page p;
        QTemporaryDir project;
        p.page->setProject(QJsonObject(), project.path());
        // The script is used up in order, one entry per prompt: open cancelled, save cancelled,
        // save "new", save "two", input with empty text, input cancelled. Changing the order of
        // the requests below would shift the answers.
        p.prompts->answerCancel()
            .answerCancel()
            .answerText("/tmp/new")
            .answerText("/tmp/two")
            .answerText("")
            .answerCancel();
        // "robotProgram" changes the dialog's title. The single label with two suffixes also
        // decides the default suffix, "py", because it is listed first.
        const QJsonObject single{{"robotProgram", true},
                                 {"filters", QJsonObject{{"Программа", QJsonArray{"py", "cpp"}}}}};
        p.page->handleHostRequest(request(1, "openFile"));
        p.page->handleHostRequest(request(2, "saveFile", single));
        p.page->handleHostRequest(request(3, "saveFile", single));
        p.page->handleHostRequest(
            request(4, "saveFile", {{"filters", QJsonObject{{"A", QJsonArray{"x"}}, {"B", QJsonArray{"y"}}}}}));
        p.page->handleHostRequest(request(5, "input", {{"value", "старое"}, {"title", "Имя"}}));
        p.page->handleHostRequest(request(6, "input", {{"prompt", "Как назвать?"}}));
        // Cancelling differs by action: a cancelled open gives an empty string, a cancelled save
        // gives null.
        QCOMPARE(answers(p, 1), QList<QJsonValue>{QJsonValue("")});
        QCOMPARE(answers(p, 2), QList<QJsonValue>{QJsonValue()});
        // "/tmp/new" has no suffix and there is just one label, so that label's first suffix is
        // added: "/tmp/new.py".
        QCOMPARE(answers(p, 3), QList<QJsonValue>{QJsonValue("/tmp/new.py")});
        // With two labels and no filter reported as selected, there is no telling which suffix is
        // meant, so the path stays as typed.
        QCOMPARE(answers(p, 4), QList<QJsonValue>{QJsonValue("/tmp/two")});
        // Accepting an empty text is not a cancel: it gives "" here, while the cancelled input
        // below gives null.
        QCOMPARE(answers(p, 5), QList<QJsonValue>{QJsonValue("")});
        QCOMPARE(answers(p, 6), QList<QJsonValue>{QJsonValue()});
        const QList<Prompts::Request> asked = p.prompts->requests();
        QCOMPARE(asked.at(0).title, QStringLiteral("Открыть файл 3D-модели"));
        QCOMPARE(asked.at(0).filter, QString());
        QCOMPARE(asked.at(1).title, QStringLiteral("Создать программу"));
        // The save dialog opens in the project's folder.
        QCOMPARE(asked.at(1).directory, project.path());
        QCOMPARE(asked.at(1).filter, QStringLiteral("Программа (*.py *.cpp)"));
        QCOMPARE(asked.at(3).title, QStringLiteral("Сохранить файл 3D-модели"));
        // The default caption, used because request 5 has no "prompt"; request 6 brings its own.
        QCOMPARE(asked.at(4).text, QStringLiteral("Название"));
        QCOMPARE(asked.at(4).initial, QStringLiteral("старое"));
        QCOMPARE(asked.at(5).text, QStringLiteral("Как назвать?"));
    }

    void saveSuffixFollowsTheSelectedFilter_data()
    {
        QTest::addColumn<QJsonObject>("filters");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected");
        // `two` needs a selected filter to settle the suffix, `one` does not. B and the label in
        // `one` have two suffixes each, to show that the first one is taken.
        const QJsonObject two{{"A", QJsonArray{"x"}}, {"B", QJsonArray{"y", "z"}}};
        const QJsonObject one{{"A", QJsonArray{"x", "w"}}};
        // The dialog reports the whole filter entry. "B (*.y *.z)" leads back to label B, whose
        // first suffix is y, so "/tmp/n" becomes "/tmp/n.y".
        QTest::newRow("second label") << two << "/tmp/n"
                                      << "B (*.y *.z)"
                                      << "/tmp/n.y";
        QTest::newRow("first label") << two << "/tmp/n"
                                     << "A (*.x)"
                                     << "/tmp/n.x";
        // A suffix the user typed wins, even one that is not in the selected filter.
        QTest::newRow("own suffix kept") << two << "/tmp/n.q"
                                         << "B (*.y *.z)"
                                         << "/tmp/n.q";
        QTest::newRow("nothing selected") << two << "/tmp/n"
                                          << ""
                                          << "/tmp/n";
        // An entry that matches no label is treated like no selection: nothing is added, and the
        // first label is not used as a fallback.
        QTest::newRow("unknown entry") << two << "/tmp/n"
                                       << "C (*.c)"
                                       << "/tmp/n";
        // With a single label the choice is clear even when the dialog reports no selection.
        QTest::newRow("single label") << one << "/tmp/n"
                                      << ""
                                      << "/tmp/n.x";
        QTest::newRow("single label selected") << one << "/tmp/n"
                                               << "A (*.x *.w)"
                                               << "/tmp/n.x";
        QTest::newRow("no filters") << QJsonObject() << "/tmp/n"
                                    << ""
                                    << "/tmp/n";
    }
    void saveSuffixFollowsTheSelectedFilter()
    {
        QFETCH(QJsonObject, filters);
        QFETCH(QString, typed);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        Page p;
        // Scripts both the typed path and the filter entry the dialog reports as selected.
        p.prompts->answerSave(typed, selected);
        p.page->handleHostRequest(request(1, "saveFile", {{"filters", filters}}));
        QCOMPARE(answers(p, 1), QList<QJsonValue>{QJsonValue(expected)});
        // The suffix is added without a second question to the user.
        QCOMPARE(p.prompts->requests().size(), 1);
        QCOMPARE(p.prompts->requests().first().kind, Prompts::Kind::SaveFile);
    }

    void pageDestroyedInADialog()
    {
        Page p;
        // A receiver that runs an event loop in which the page goes away.
        connect(p.page.get(), &Simulation3DPage::blocksBufferRequested, [&p](const QString &, QJsonValue *buffer) {
            *buffer = 1;
            // Destroys the page while it is still emitting this signal. From here on the code in
            // `handleHostRequest` may not touch any member, so it has to notice that the page is
            // gone before it answers.
            p.page.reset();
        });
        p.page->handleHostRequest(request(1, "blocksBuffer"));
        QVERIFY(!p.page);
        // The receiver did fill in a value, but with the page gone nothing is sent.
        QVERIFY(answers(p, 1).isEmpty());
    }

    // Scene builds: refusals answer at once with the text.
    void buildRefused_data()
    {
        // Each row breaks one rule and expects the text of that rule, so the rows also fix the
        // order of the checks where a request breaks more than one.
        QTest::addColumn<bool>("water");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("error");
        const QDir dir(files.path());
        const QString cpp = writeFile(dir, "ok.cpp", cppProgram.toUtf8());
        const QString txt = writeFile(dir, "notes.txt", "x");
        // 400001 spaces: too big for a source file, though the name and the path are fine.
        const QString big = writeFile(dir, "big.cpp", QByteArray(400001, ' '));
        const QString chart = writeFile(dir, "chart.kvdiagram", "{}");
        // 2097153 bytes is 2 × 1024 × 1024 + 1, one byte over 2 MiB.
        const QString bigChart = writeFile(dir, "big.kvdiagram", QByteArray(2097153, ' '));
        const QString ports = "Проверь моторные порты EV3 (A–D).";
        const QString open = "Открой локальную программу EV3 в формате C++, Python или блок-схемы.";
        // The page is in water mode but the action is the land one. Path and ports are good, so
        // only the mismatch can be the reason.
        QTest::newRow("water mismatch") << true << "buildEv3ForScene"
                                        << QJsonObject{{"path", cpp}, {"ports", QJsonArray{1, 2}}}
                                        << "Программа назначена роботу в другом разделе 3D-модели.";
        // No ports are given either, yet the text is about VEX: the controller is checked before
        // the ports.
        QTest::newRow("VEX in water") << true << "buildWaterEv3" << QJsonObject{{"path", cpp}, {"controller", "IQ2"}}
                                      << "Открой программу VEX IQ для сухопутной модели.";
        // "ok.cpp" does exist in the test folder, but a path must be absolute; it is not looked up
        // in any folder.
        QTest::newRow("relative") << false << "buildEv3ForScene" << QJsonObject{{"path", "ok.cpp"}} << open;
        QTest::newRow("folder") << false << "buildEv3ForScene" << QJsonObject{{"path", files.path()}} << open;
        QTest::newRow("txt") << false << "buildEv3ForScene" << QJsonObject{{"path", txt}} << open;
        QTest::newRow("400001 bytes") << false << "buildEv3ForScene" << QJsonObject{{"path", big}} << open;
        // The "code" is not blank here, so the refusal comes from the file's size and not from an
        // empty program.
        QTest::newRow("flowchart over 2 MiB")
            << false << "buildEv3ForScene" << QJsonObject{{"path", bigChart}, {"code", "x"}} << open;
        // For a flowchart the program comes in "code", not from the file. Two spaces count as no
        // program.
        QTest::newRow("empty flowchart") << false << "buildEv3ForScene" << QJsonObject{{"path", chart}, {"code", "  "}}
                                         << "Блок-схема EV3 не содержит исполняемой программы.";
        QTest::newRow("port twice") << false << "buildEv3ForScene"
                                    << QJsonObject{{"path", cpp}, {"ports", QJsonArray{1, 1}}} << ports;
        // The motor ports are A to D, so 5 is out of range. The "port twice" row above uses a
        // valid number and fails only because it is repeated.
        QTest::newRow("port 5") << false << "buildEv3ForScene" << QJsonObject{{"path", cpp}, {"ports", QJsonArray{5}}}
                                << ports;
        QTest::newRow("no ports") << false << "buildEv3ForScene" << QJsonObject{{"path", cpp}} << ports;
        // A water robot needs more than one motor port. On land one is enough: the "motor type"
        // row below gets past the port check with just [1].
        QTest::newRow("water, one port") << true << "buildWaterEv3"
                                         << QJsonObject{{"path", cpp}, {"ports", QJsonArray{2}}} << ports;
        QTest::newRow("motor type") << false << "buildEv3ForScene"
                                    << QJsonObject{{"path", cpp},
                                                   {"ports", QJsonArray{1}},
                                                   {"motorTypes", QJsonObject{{"A", "huge"}}}}
                                    << "Проверь тип мотора EV3.";
        // Ports 0, 1 and 3 with a device on 2 is the same layout that `buildWithTheDesktopBuild`
        // builds successfully. Here the device kind is "sonar" and the sensor list says "touch",
        // and the sensor check refuses it.
        QTest::newRow("sensor kind") << false << "buildEv3ForScene"
                                     << QJsonObject{{"path", cpp},
                                                    {"ports", QJsonArray{0, 1, 3}},
                                                    {"devices", QJsonObject{{"2", QJsonObject{{"kind", "sonar"}}}}},
                                                    {"sensors",
                                                     QJsonArray{QJsonObject{{"port", 2}, {"type", "touch"}}}}}
                                     << "Проверь подключение датчиков EV3 в 3D.";
    }

    void buildRefused()
    {
        QFETCH(bool, water);
        QFETCH(QString, action);
        QFETCH(QJsonObject, data);
        QFETCH(QString, error);
        Page p;
        // The mode has to be set before the request, as the build request is checked against it.
        p.page->setWaterOnly(water);
        p.page->handleHostRequest(request(9, action, data));
        // A refusal comes within the call, so no waiting is needed and no build has been started.
        QCOMPARE(answers(p, 9), QList<QJsonValue>{QJsonValue(QJsonObject{{"error", error}})});
    }

    void buildRefusedWhileHidden()
    {
        Page p;
        p.page->hide();
        // Calls the build directly, with a path that doesn't exist. The text is about the closed
        // model, so visibility is checked before the program itself.
        p.page->buildForScene(1, QJsonObject{{"path", "/x.cpp"}});
        QCOMPARE(answers(p, 1), QList<QJsonValue>{QJsonValue(
                                    QJsonObject{{"error", "Сборка уже выполняется или 3D-модель закрыта."}})});
    }

    void buildWithTheDesktopBuild()
    {
        Page p;
        const QString cpp = writeFile(QDir(files.path()), "drive.cpp", cppProgram.toUtf8());
        // "ports" and "devices" use numbers while "motorTypes" uses letters. Ports 0, 1 and 3 are
        // the motors' and a color sensor is on 2.
        const QJsonObject data{{"path", cpp},
                               {"ports", QJsonArray{0, 1, 3}},
                               {"motorTypes", QJsonObject{{"C", "medium"}}},
                               {"devices", QJsonObject{{"2", QJsonObject{{"kind", "color"}}}}}};
        p.page->handleHostRequest(request(11, "buildEv3ForScene", data));
        // A second request while the first builds is refused; the first still gets its answer.
        p.page->handleHostRequest(request(12, "buildEv3ForScene", data));
        // Checked before any event loop runs: the refusal is immediate, and the first build must
        // not be cancelled or replaced by it.
        QCOMPARE(answers(p, 12), QList<QJsonValue>{QJsonValue(
                                     QJsonObject{{"error", "Сборка уже выполняется или 3D-модель закрыта."}})});
        // The wait runs the event loop the build needs to make progress. The limit is 240000 ms,
        // four minutes, because a real compiler runs here.
        QVERIFY(QTest::qWaitFor([&] { return !answers(p, 11).isEmpty(); }, 240000));
        const QJsonObject result = answers(p, 11).first().toObject();
        // On failure the build's own error text is printed, which tells a compile error from a
        // missing tool.
        QVERIFY2(result.contains("executable"), qPrintable(result.value("error").toString()));
        QCOMPARE(result["source"].toString(), cpp);
        // The config file lies next to the executable, so each build folder is complete in itself.
        QCOMPARE(result["config"].toString(),
                 QFileInfo(result["executable"].toString()).absoluteDir().filePath("studio-config.txt"));
        QVERIFY(QFileInfo(result["executable"].toString()).isExecutable());
        QVERIFY(QFileInfo::exists(result["config"].toString()));
        // Checked again after the build: the refused second request must not have caused another
        // answer to the first id.
        QCOMPARE(answers(p, 11).size(), 1);
        const QString folder = QFileInfo(result["executable"].toString()).absolutePath();
        QVERIFY2(folder.contains("simulator3d/builds/ev3-"), qPrintable(folder));
    }

    // The scene builds' cache keeps at most 1 GiB: the oldest builds leave
    // before the next one starts (sparse files stand for big builds).
    void sceneBuildCacheIsCapped()
    {
        // This path must stay the same as the one the page builds into, or the cleanup would not
        // see the folders made here. In test mode it is not the user's own data folder.
        const QDir cache(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                         + "/simulator3d/builds");
        QVERIFY(cache.mkpath("ev3-old") && cache.mkpath("ev3-recent"));
        const auto big = [&](const QString &name, const QDateTime &time) {
            // Makes a 600 MiB file with a chosen modification time. `resize` writes no data, and
            // the time is set while the file is open, as `setFileTime` requires.
            QFile file(cache.filePath(name + "/program"));
            return file.open(QIODevice::WriteOnly) && file.resize(600LL * 1024 * 1024)
                   && file.setFileTime(time, QFileDevice::FileModificationTime);
        };
        // Two files of 600 MiB make 1200 MiB, over the 1024 MiB cap. Dropping the older one leaves
        // 600 MiB, so the recent one must survive.
        QVERIFY(big("ev3-old", QDateTime::currentDateTime().addDays(-2)));
        QVERIFY(big("ev3-recent", QDateTime::currentDateTime().addSecs(-60)));
        Page p;
        // The syntax error makes the build end without a program. Cleaning happens before the
        // build starts, so a failed build is enough to see it.
        const QString broken = writeFile(QDir(files.path()), "broken.cpp", "int main() { return }\n");
        p.page->handleHostRequest(request(31, "buildEv3ForScene", {{"path", broken}, {"ports", QJsonArray{1, 2}}}));
        // The cache is looked at only after the answer, when the cleanup is surely over.
        QVERIFY(QTest::qWaitFor([&] { return !answers(p, 31).isEmpty(); }, 240000));
        QVERIFY(answers(p, 31).first().toObject().contains("error"));
        QVERIFY(!cache.exists("ev3-old"));
        // Looks for the program file and not just the folder, so a folder that was emptied would
        // not pass.
        QVERIFY(cache.exists("ev3-recent/program"));
        // Takes the big file away, so it doesn't count towards the cap in later builds.
        QVERIFY(QDir(cache.filePath("ev3-recent")).removeRecursively());
    }

    void cancelAnswersOnce()
    {
        Page p;
        const QString cpp = writeFile(QDir(files.path()), "cancel.cpp", cppProgram.toUtf8() + "// cancel\n");
        p.page->handleHostRequest(request(21, "buildEv3ForScene", {{"path", cpp}, {"ports", QJsonArray{1, 2}}}));
        // Comes before the event loop had a chance to run, so the build can't have finished. The
        // stop answers both ids: the build's with an error text, its own with null.
        p.page->handleHostRequest(request(22, "cancelEv3Build"));
        QCOMPARE(answers(p, 21), QList<QJsonValue>{QJsonValue(QJsonObject{{"error", "Сборка EV3 остановлена."}})});
        QCOMPARE(answers(p, 22), QList<QJsonValue>{QJsonValue()});
        // Another cancel and a late finish report both arrive after the build was answered.
        // Neither may send a second answer to id 21.
        p.page->cancelSceneBuild();
        p.page->finishSceneBuild(false, QString(), BuildManager::Desktop);
        QCOMPARE(answers(p, 21).size(), 1);
    }

    // Program slots.
    void assignedProgramCells()
    {
        Page p;
        // Makes a robot slot with a program and its cells. `assigned` defaults to true; false
        // stands for a slot that keeps a path but does not run it.
        const auto slot = [](const QString &path, const QString &controller, const QJsonObject &cells,
                             bool assigned = true) {
            QJsonObject r = robot("r", controller, path, assigned);
            r.insert("cells", cells);
            return r;
        };
        // Two slots share "/p/a.c", the first with empty cells and the second with {"x": 1}.
        // "/p/off.py" is not assigned.
        QJsonObject state =
            landState({slot("/p/a.c", "T2", {}), slot("/p/a.c", "T2", {{"x", 1}}), slot("/p/e.cpp", "EV3", {{"y", 1}}),
                       slot("/p/s.py", "EV3", {{"z", 1}}), slot("/p/off.py", "EV3", {{"z", 2}}, false)});
        // `toObject` returns a copy, so the changed options must be inserted back into the state.
        // The water slot shows that "aqua" is searched as well as the land slots.
        QJsonObject options = state["options"].toObject();
        options.insert("aqua", QJsonObject{{"slots", QJsonArray{slot("/p/b.qlblocks", "EV3", {})}}});
        state.insert("options", options);
        p.page->setProject(state, QString());
        const QMap<QString, QJsonObject> cells = p.page->assignedProgramCells();
        // "/p/off.py" is left out because it is not assigned, and "/p/e.cpp" because an EV3 C++
        // program has no cells here, even though its slot holds some. "/p/b.qlblocks" is listed
        // with empty cells. `QMap` gives its keys sorted.
        QCOMPARE(cells.keys(), (QStringList{"/p/a.c", "/p/b.qlblocks", "/p/s.py"}));
        // The first slot's empty cells don't hide the second slot's filled ones.
        QCOMPARE(cells.value("/p/a.c"), (QJsonObject{{"x", 1}}));

        // Cells of the slots running a file, in every array; equal cells change nothing.
        p.confirm(true);
        p.toPage.clear();
        // "/p/./a.c" and "/p/a.c" are the same file: paths are cleaned before they are compared.
        p.page->setProgramCells("/p/./a.c", QJsonObject{{"x", 1}});
        QCOMPARE(p.toPage.size(), 1); // the first slot's empty cells changed
        p.page->setProgramCells("/p/a.c", QJsonObject{{"x", 1}});
        // By now both slots hold {"x": 1}, so the same cells again send nothing.
        QCOMPARE(p.toPage.size(), 1);
        p.page->setProgramCells("/p/b.qlblocks", QJsonObject{{"w", 3}});
        QCOMPARE(p.sent("desktopProgramCells").last()["cells"].toObject(), (QJsonObject{{"w", 3}}));
        // The page's stored state is changed along with the message, so a later read gets the new
        // cells without waiting for the 3D page.
        QCOMPARE(p.page->assignedProgramCells().value("/p/b.qlblocks"), (QJsonObject{{"w", 3}}));
        p.page->setProgramCells("/p/off.py", QJsonObject{{"z", 9}});
        // Still the two messages for "a.c" and "b.qlblocks": a slot that is not assigned gets no
        // cells.
        QCOMPARE(p.sent("desktopProgramCells").size(), 2);
    }

    void offers()
    {
        Page p;
        p.load(landState({}));
        const QString program = writeFile(QDir(files.path()), "offer.py", "print(1)\n");
        p.page->offerCompatibleRobots(program, "EV3");
        // The same offer is made twice on purpose: each gets a fresh id, one higher than the last,
        // which lets a reply to the older offer be told apart.
        p.page->offerCompatibleRobots(program, "EV3");
        const QList<QJsonObject> offers = p.sent("desktopCompatibleRobots");
        QCOMPARE(offers.size(), 2);
        QCOMPARE(offers.at(1)["requestId"].toInt(), offers.at(0)["requestId"].toInt() + 1);
        QCOMPARE(offers.at(1)["name"].toString(), QStringLiteral("offer.py"));
        const int id = offers.at(1)["requestId"].toInt();

        // No robot at all: "Добавить робота" sends the offer to add one; cancelling it tells the page.
        p.prompts->answerChoice(0);
        // Must carry the latest id. The robot list is empty, so the user is offered to add a robot
        // instead of choosing one.
        p.page->handleCompatibleRobots(QJsonObject{{"requestId", id}, {"robots", QJsonArray{}}});
        QCOMPARE(p.prompts->requests().last().text, QStringLiteral("На поле нет робота с контроллером EV3."));
        QCOMPARE(p.sent("desktopOfferMatchingRobot").size(), 1);
        p.page->cancelProgramOffer();
        QCOMPARE(p.sent("desktopCancelProgramOffer").size(), 1);
        // The cancel names the offer that was open, so the page can drop the right one.
        QCOMPARE(p.sent("desktopCancelProgramOffer").first()["requestId"].toInt(), id);

        // Two free robots of one name: the first is assigned; the page's result names the robot.
        p.page->offerCompatibleRobots(program, "EV3");
        // The earlier offer was cancelled, so the reply below needs the id of this new one.
        const int next = p.sent("desktopCompatibleRobots").last()["requestId"].toInt();
        // The choice is made by name, and all three robots below have the same one.
        p.prompts->answerText("Катер");
        QSignalSpy assigned(p.page.get(), &Simulation3DPage::programAssigned);
        p.page->handleCompatibleRobots(
            QJsonObject{{"requestId", next},
                        {"robots", QJsonArray{QJsonObject{{"id", "a"}, {"name", "Катер"}, {"assigned", true}},
                                              QJsonObject{{"id", "b"}, {"name", "Катер"}},
                                              QJsonObject{{"id", "c"}, {"name", "Катер"}}}}});
        // Robot "a" already has a program and is left out. "b" and "c" are both free, so the name
        // leads to the first of them, "b".
        QCOMPARE(p.sent("desktopAssignProgram").last()["robotId"].toString(), QStringLiteral("b"));
        // A result with a foreign id (`next + 5`) must be ignored; only the one after it, with the
        // offer's own id, may emit the signal.
        p.page->handlePageMessage(scene({{"kind", "desktopProgramResult"}, {"requestId", next + 5}, {"name", "x"}}));
        p.page->handlePageMessage(scene({{"kind", "desktopProgramResult"}, {"requestId", next}, {"name", "Катер"}}));
        QCOMPARE(assigned.size(), 1);
        // The signal carries the full path, although the page was only sent the file name.
        QCOMPARE(assigned.at(0).at(0).toString(), program);
    }

    void offerEndsWithABox_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("text");
        // A running model refuses the assignment before any robot list is needed; the reply has
        // none.
        QTest::newRow("busy") << QJsonObject{{"busy", true}} << "Останови 3D-модель перед назначением программы.";
        // This differs from having no robot at all: the robot fits but already has a program, so
        // the user gets an explanation and not an offer to add one.
        QTest::newRow("all assigned")
            << QJsonObject{{"robots", QJsonArray{QJsonObject{{"id", "a"}, {"assigned", true}}}}}
            << "У подходящих роботов уже есть программы. Для замены выбери робота на поле и нажми "
               "«Открыть программу».";
    }

    void offerEndsWithABox()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, text);
        Page p;
        p.load(landState({}));
        p.page->offerCompatibleRobots(writeFile(QDir(files.path()), "box.py", "1\n"), "EV3");
        // The id is known only once the offer was sent, so it is added here and not in the data
        // rows.
        reply.insert("requestId", p.sent("desktopCompatibleRobots").last()["requestId"]);
        p.page->handleCompatibleRobots(reply);
        // Each entry of `texts` is the box's title and its text, joined by a line break.
        QCOMPARE(p.prompts->texts(), (QStringList{"Передать в 3D\n" + text}));
        // The offer is over: the same answer again asks nothing.
        p.page->handleCompatibleRobots(reply);
        QCOMPARE(p.prompts->requests().size(), 1);
    }

    void newOfferDuringTheChoice()
    {
        Page p;
        p.load(landState({}));
        const QString program = writeFile(QDir(files.path()), "during.py", "1\n");
        p.page->offerCompatibleRobots(program, "EV3");
        const int id = p.sent("desktopCompatibleRobots").last()["requestId"].toInt();
        // The user makes a new offer while the choice is open, then picks a robot.
        auto prompts = std::make_shared<Replacing>();
        // Runs inside `handleCompatibleRobots`, while the item choice waits. The new offer takes
        // the place of the one being answered.
        prompts->during = [&] { p.page->offerCompatibleRobots(program, "EV3"); };
        prompts->answerText("A");
        // The prompts are swapped after the first offer and before the reply, so the replacement
        // happens in the choice and nowhere else.
        p.page->setPrompts(prompts);
        p.page->handleCompatibleRobots(
            QJsonObject{{"requestId", id}, {"robots", QJsonArray{QJsonObject{{"id", "a"}, {"name", "A"}}}}});
        // After the prompt returns, the page has to check that the offer is still the current one.
        // Robot "a" was picked for the old offer, so nothing is assigned.
        QVERIFY(p.sent("desktopAssignProgram").isEmpty());
        // The first offer and the one made during the choice; the latter stays open.
        QCOMPARE(p.sent("desktopCompatibleRobots").size(), 2);
    }

    void onlyTheLatestDirective()
    {
        Page p(false);
        // The page is not ready yet, so this is held back. The sketch directive that follows
        // replaces it instead of queueing behind it.
        p.page->focusProgram("/p/a.py", "EV3");
        p.page->attachArduinoSketch("/p/s.ino", QJsonObject{{"D2", 1}});
        p.makeReady();
        // Only the sketch is sent once the page is ready. Sending both would make the page act on
        // a request that is already out of date.
        QCOMPARE(p.kinds(), QStringList{"attachArduinoSketch"});
    }

    // The editor-ports exchange.
    void portsNeedAReadyPage()
    {
        Page p(false);
        p.page->requestEditorPorts("", "UNO", "u", false, p.page.get());
        QCOMPARE(p.prompts->texts(),
                 (QStringList{"Устройства и порты\nОткрой 3D-модель и дождись загрузки полигона."}));
        // Unlike a directive, a ports request is not kept for later: the user gets a box and
        // nothing is sent.
        QVERIFY(p.toPage.isEmpty());
    }

    void portsDialog_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<int>("choice"); // -1: accept unchanged
        QTest::addColumn<bool>("sends");
        // Choice 1 is the second entry, D3, while the row starts at D2.
        QTest::newRow("Uno, changed") << "UNO" << 1 << true;
        // Pressing the apply button without a change must not send an update.
        QTest::newRow("Uno, unchanged") << "UNO" << -1 << false;
        QTest::newRow("other controller, changed") << "EV3" << 1 << true;
    }

    void portsDialog()
    {
        QFETCH(QString, controller);
        QFETCH(int, choice);
        QFETCH(bool, sends);
        Page p;
        // This request is replaced by the next one before any reply. Its id is used below to play
        // a late answer.
        p.page->requestEditorPorts("/p/u.ino", "UNO", "old", false, p.page.get());
        p.page->requestEditorPorts("/p/u.ino", controller, "u", true, p.page.get());
        const QList<QJsonObject> requests = p.sent("requestEditorPorts");
        QCOMPARE(requests.size(), 2);
        // The first row only shows text; the second has a key and choices and so becomes the
        // dialog's only combo box, which is why `findChild` below needs no name.
        const QJsonArray rows{QJsonObject{{"label", "Плата"}, {"display", "Uno R3"}},
                              QJsonObject{{"label", "<b>LED</b>"},
                                          {"key", "led"},
                                          {"value", "D2"},
                                          {"choices", QJsonArray{QJsonObject{{"id", "D2"}, {"label", "D2"}},
                                                                 QJsonObject{{"id", "D3"}, {"label", "D3"}}}}}};
        // The first request's reply is ignored.
        p.page->handleEditorPortsReply(
            QJsonObject{{"kind", "editorPortsData"}, {"requestId", requests.at(0)["requestId"]}, {"rows", rows}});
        // An outdated reply opens nothing, not even for a moment: the check follows the call
        // directly.
        QVERIFY(!p.page->findChild<QDialog *>("sceneProgramPortsDialog"));
        bool tabs = false;
        QString title;
        // Armed before the reply that opens the dialog. The locals are captured by reference, and
        // the checks after the reply rely on the dialog having been dealt with inside that call.
        onDialog(p.page.get(), [&](QDialog *dialog) {
            tabs = dialog->findChild<QTabWidget *>() != nullptr;
            title = dialog->windowTitle();
            auto *box = dialog->findChild<QComboBox *>();
            // The box starts at the row's current value, "D2", so accepting it as it is means no
            // change.
            QCOMPARE(box->currentText(), QStringLiteral("D2"));
            if (choice >= 0)
                box->setCurrentIndex(choice);
            QTest::mouseClick(button(dialog, "Применить"), Qt::LeftButton);
        });
        p.page->handleEditorPortsReply(QJsonObject{{"kind", "editorPortsData"},
                                                   {"requestId", requests.at(1)["requestId"]},
                                                   {"rows", rows},
                                                   {"title", "Uno"},
                                                   {"revision", 4}});
        // Tabs belong to the "UNO" layout; another controller gets the same rows without them.
        QCOMPARE(tabs, controller == "UNO");
        QCOMPARE(title, QStringLiteral("Устройства и порты · Uno"));
        const QList<QJsonObject> updates = p.sent("updateEditorPorts");
        // Counts the messages after the dialog was accepted: one for a change, none without.
        QCOMPARE(updates.size(), sends ? 1 : 0);
        if (!sends)
            return;
        // The values are keyed by the row's "key" and hold the id of the choice: {"led": "D3"} for
        // choice 1. The display-only row has no key and is not sent.
        QCOMPARE(updates.first()["values"].toObject(), (QJsonObject{{"led", choice == 1 ? "D3" : "D2"}}));
        // The revision from the page's data comes back as it was, here 4, which ties the update to
        // the state the dialog showed.
        QCOMPARE(updates.first()["revision"].toInt(), 4);
        QCOMPARE(updates.first()["robotId"].toString(), QStringLiteral("u"));
        // The page's "saved" answer hands the pins on; an empty pin table only ends the exchange.
        QSignalSpy pins(p.page.get(), &Simulation3DPage::editorPinsChanged);
        p.page->handleEditorPortsReply(QJsonObject{{"kind", "editorPortsSaved"},
                                                   {"requestId", requests.at(1)["requestId"]},
                                                   {"pins", QJsonObject{{"D3", "led"}}}});
        QCOMPARE(pins.size(), 1);
        // The pins go out with the program path given to `requestEditorPorts`; the page's reply
        // does not contain it.
        QCOMPARE(pins.at(0).at(0).toString(), QStringLiteral("/p/u.ino"));
        // The same id once more, with other pins. The first "saved" answer closed the exchange, so
        // this one must not change the pins again.
        p.page->handleEditorPortsReply(QJsonObject{{"kind", "editorPortsSaved"},
                                                   {"requestId", requests.at(1)["requestId"]},
                                                   {"pins", QJsonObject{{"D4", "led"}}}});
        QCOMPARE(pins.size(), 1);
    }

    void portsDisplayOnly()
    {
        Page p;
        p.page->requestEditorPorts("", "UNO", "u", false, p.page.get());
        QStringList buttons;
        QStringList labels;
        // Collects the texts first and closes the dialog last, as its widgets may be gone after
        // the click.
        onDialog(p.page.get(), [&](QDialog *dialog) {
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                buttons.append(b->text());
            for (QLabel *l : dialog->findChildren<QLabel *>())
                labels.append(l->text());
            QTest::mouseClick(button(dialog, "Закрыть"), Qt::LeftButton);
        });
        // Through the dispatcher, as the page sends it.
        p.page->handlePageMessage(scene({{"kind", "editorPortsData"},
                                         {"requestId", p.sent("requestEditorPorts").last()["requestId"]},
                                         {"rows", QJsonArray{QJsonObject{{"label", "Мотор"}, {"display", "M1"}}}}}));
        // Waits until the callback has run, so the checks hold whether the dialog was dealt with
        // inside the call or only later in the event loop.
        QVERIFY(QTest::qWaitFor([&] { return !buttons.isEmpty(); }, 10000));
        // Without an editable row there is nothing to apply, so closing is the only button, and a
        // label explains why.
        QCOMPARE(buttons, QStringList{"Закрыть"});
        QVERIFY(labels.contains("Подключения заданы конструкцией этой сборки."));
        QVERIFY(p.sent("updateEditorPorts").isEmpty());
    }

    void portsError()
    {
        Page p;
        p.page->requestEditorPorts("", "UNO", "u", false, p.page.get());
        // Kept so that the same reply can be sent twice, the second time after the exchange is
        // over.
        const QJsonValue id = p.sent("requestEditorPorts").last()["requestId"];
        p.page->handleEditorPortsReply(
            QJsonObject{{"kind", "editorPortsData"}, {"requestId", id}, {"error", "Нет робота"}});
        // An error reply shows its text in a box instead of opening the dialog.
        QCOMPARE(p.prompts->texts(), (QStringList{"Устройства и порты\nНет робота"}));
        // The exchange is over.
        p.page->handleEditorPortsReply(QJsonObject{{"kind", "editorPortsData"}, {"requestId", id}, {"error", "again"}});
        // The first error ended the exchange, so the second, with the same id, is dropped and the
        // count stays at one.
        QCOMPARE(p.prompts->requests().size(), 1);
    }
};

// The `Q_OBJECT` class is defined in a .cpp, so its .moc file has to be included here, after the
// class.
KV_WEB_TEST_MAIN(Simulation3DRequestsTest)
#include "tst_Simulation3DRequests.moc"
