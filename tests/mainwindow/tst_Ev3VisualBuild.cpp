// EV3 block programs uploaded as Python or BASIC: the translation step with
// the real translators, and the window command's refusals before it.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "core/Prompts.h"
#include "core/PythonInterpreter.h"
#include "ev3vm/EV3Python.h"
#include "mainwindow/build/Ev3VisualBuild.h"
#include "web/BlocksEditor.h"
#include "mainwindow/build/BuildController.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

// Two layers are tested here. translation() and unwritableFolder() call buildEv3VisualProgram()
// directly and check which field of its result is filled: an image, C++ text, a C++ file, a
// translation error or a write error. The other tests open a blocks editor in a window and call
// buildEv3Visual(), each expecting it to stop before anything is built. The window is new for each
// test, while the temporary folders last for the whole run, so a file put into home must be
// removed again in cleanup(). readAll() returns empty bytes for a file it cannot open.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class Ev3VisualBuildTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;
    QTemporaryDir files;
    QTemporaryDir noEditors; // no page files: the tabs never load a page
    std::unique_ptr<Run2DProbe> window;
    Services services;

    ScriptedPrompts &prompts() { return testPrompts(services); }
    // Writes the default EV3 document to disk, opens it through the window and returns the editor
    // in the current tab. The result is null if the file cannot be written or the current tab is
    // no blocks editor, so callers check it. The editor lives in the window's tabs and goes away
    // with the window.
    BlocksEditor *openEv3Blocks()
    {
        const QString path = files.filePath(u"drive.qlblocks"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(QJsonDocument(BlocksEditor::defaultDocument(u"EV3"_s)).toJson());
        // Closed before openBlocks() so that the complete JSON is on disk when the path is opened.
        file.close();
        window->blocks().openBlocks(path, QString());
        return qobject_cast<BlocksEditor *>(window->shell().editorTabs->currentWidget());
    }

private slots:
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisEv3VisualBuild");
        BlocksEditor::setEditorDirectoryForTests(noEditors.path());
        EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_STAGE_DIR "/runtime/ev3-python"));
    }

    void init()
    {
        services = testServices();
        window = std::make_unique<Run2DProbe>(services, nullptr, false);
        window->shell().centralStack->setCurrentIndex(1);
    }
    void cleanup()
    {
        window.reset();
        // missingComponent() creates this file. Removing it here also covers a run where that test
        // fails halfway; left behind, it would make later window tests see a missing component.
        QFile::remove(home.filePath(u"Kelvaris.install.ini"_s));
    }

    void translation_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bytecode");
        QTest::addColumn<QString>("result"); // "image", "cpp", "cppFile" or the start of the error
        QTest::newRow("python to bytecode")
            << u"python"_s << u"import ev3\nev3.SetMotorPower(ev3.B, 20)\n"_s << true << u"image"_s;
        // The port reaches the call through a variable rather than as ev3.B itself. Bytecode is
        // requested, yet C++ text is expected and no image.
        QTest::newRow("python needing the native runtime")
            << u"python"_s << u"import ev3\nport = ev3.B\nev3.SetMotorPower(port, 50)\n"_s << true << u"cpp"_s;
        // The open bracket stands on the second line of the text, and the error has to begin with
        // that line number.
        QTest::newRow("python error on a line") << u"python"_s << u"import ev3\nx = (\n"_s << true << u"Строка 2: "_s;
        QTest::newRow("basic to bytecode") << u"basic"_s << u"LCD.Text(1, 0, 0, 0, \"hi\")\n"_s << true << u"image"_s;
        // Same text as the row above; the false flag alone turns the expected result from an image
        // into a C++ file.
        QTest::newRow("basic to C++ when asked")
            << u"basic"_s << u"LCD.Text(1, 0, 0, 0, \"hi\")\n"_s << false << u"cppFile"_s;
        // The condition lacks its Then. The error is checked by its first character, a slash, as
        // the full path differs from run to run.
        QTest::newRow("basic error") << u"basic"_s << u"x = 1\nIf x > 1\nEndIf\n"_s << true << u"/"_s;
    }
    void translation()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(bool, bytecode);
        QFETCH(QString, result);
        QTemporaryDir dir;
        // None of these nested folders exist yet, so the build has to create them.
        const QString folder = dir.filePath(u".build/ev3-visual/drive/"_s + language);
        // programLanguageOf() is dereferenced without a check, so a new row must use a language
        // key it knows.
        const Ev3VisualBuild build =
            buildEv3VisualProgram(text, *programLanguageOf(language), u"drive"_s, folder, World::defaultEv3Robot(0),
                                  bytecode, findPythonInterpreter());
        QVERIFY(build.writeError.isEmpty());
        const QString source = QDir(folder).filePath(language == u"python" ? u"drive.py"_s : u"drive.bas"_s);
        QCOMPARE(build.sourcePath, source);
        // The source is compared byte for byte, in the error rows too: the text is written even
        // when its translation fails.
        QCOMPARE(readAll(source), text.toUtf8());
        QVERIFY(!build.configuration.isEmpty());
        if (result == u"image") {
            QVERIFY2(build.error.isEmpty(), qPrintable(build.error));
            QVERIFY(build.image.startsWith("LEGO"));
            QVERIFY(build.cpp.isEmpty() && build.cppFile.isEmpty());
        } else if (result == u"cpp") {
            QVERIFY2(build.error.isEmpty(), qPrintable(build.error));
            QVERIFY(build.image.isEmpty());
            // The native text names the written file in its line directives.
            QVERIFY(build.cpp.contains(u"#line"_s));
            // The quotes make this match the whole path as a line directive spells it, so messages
            // lead back to the written file.
            QVERIFY(build.cpp.contains(u'"' + source + u'"'));
        } else if (result == u"cppFile") {
            QVERIFY2(build.error.isEmpty(), qPrintable(build.error));
            QVERIFY(build.image.isEmpty());
            // The added slash keeps a sibling folder whose name merely starts the same from
            // passing.
            QVERIFY(build.cppFile.startsWith(folder + u'/'));
            QVERIFY(QFileInfo(build.cppFile).isFile());
        } else {
            // Any other result value is taken as the start of the error text, and then no output
            // of any kind may be filled.
            QVERIFY(build.image.isEmpty() && build.cpp.isEmpty() && build.cppFile.isEmpty());
            QVERIFY2(build.error.startsWith(result), qPrintable(build.error));
        }
    }

    void unwritableFolder()
    {
        QTemporaryDir dir;
        // A plain file stands where the parent folder of "file/python" would have to be, so
        // creating the folder fails whatever rights the user has.
        QFile blocker(dir.filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Ev3VisualBuild build = buildEv3VisualProgram(u"import ev3\n"_s, ProgramLanguage::Python, u"drive"_s,
                                                           dir.filePath(u"file/python"_s), World::defaultEv3Robot(0),
                                                           true, findPythonInterpreter());
        QVERIFY(!build.writeError.isEmpty());
        // A write failure fills writeError and leaves error empty. The empty sourcePath tells it
        // apart from a translation error, where the source path is set.
        QVERIFY(build.sourcePath.isEmpty() && build.image.isEmpty() && build.error.isEmpty());
    }

    // Only the EV3 blocks editor in view is built.
    void otherEditorsAreIgnored()
    {
        BlocksEditor *editor = openEv3Blocks();
        QVERIFY(editor);
        QVERIFY(window->blocks().currentEv3BlocksEditor() == editor);
        // This editor was never put into the window's tabs, so it cannot be the one in view.
        BlocksEditor other;
        const QString before = window->output();
        window->builds().buildEv3Visual(nullptr);
        window->builds().buildEv3Visual(&other);
        // Switched after the null and foreign editor calls; done earlier, the hidden tab could be
        // the reason those two are ignored.
        window->shell().workspaceTabs->setCurrentIndex(MainWindow::Simulation2DTab);
        window->builds().buildEv3Visual(editor);
        QVERIFY(prompts().requests().isEmpty());
        QCOMPARE(window->output(), before);
    }

    void missingComponent()
    {
        BlocksEditor *editor = openEv3Blocks();
        QVERIFY(editor);
        QFile ini(home.filePath(u"Kelvaris.install.ini"_s));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Written when the window already exists, so the test relies on the command looking at the
        // installed components at the time it runs.
        ini.write("[Components]\nSchema=2\nSelected=0\n");
        ini.close();
        const QString before = window->output();
        window->builds().buildEv3Visual(editor);
        QCOMPARE(prompts().requests().size(), 1);
        QCOMPARE(prompts().requests().first().title, u"EV3"_s);
        QCOMPARE(prompts().requests().first().text, componentInstallHint(componentForController(u"EV3"_s)));
        QCOMPARE(window->output(), before);
    }

    void editorNotReady()
    {
        BlocksEditor *editor = openEv3Blocks();
        // The page directory is empty, so the editor stays unready without any timing involved.
        QVERIFY(editor && !editor->isReady());
        window->builds().buildEv3Visual(editor);
        QVERIFY(prompts().requests().isEmpty());
        QVERIFY(window->output().trimmed().endsWith(
            u"Блочный редактор ещё открывается. Дождись появления рабочего поля."_s));
        // The refusal has to come before the build folder is created.
        QVERIFY(!QDir(home.path()).exists(u".build"_s));
    }
};

QTEST_MAIN(Ev3VisualBuildTest)
#include "tst_Ev3VisualBuild.moc"
