// An EV3 block program in its real blocks page (under xvfb) uploaded as
// Python or BASIC: the window writes the text into .build/ev3-visual/, builds
// the bytecode image and sends it to the stand-in brick.
#include "Run2DProbe.h"
#include "TestPrompts.h"
#include "core/Prompts.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "../connections/FakeBrick.h"
#include "../web/WebTestMain.h"

#include "connections/EV3Connection.h"
#include "ev3vm/EV3Python.h"
#include "mainwindow/Ev3Link.h"
#include "web/BlocksEditor.h"
#include "mainwindow/build/BuildController.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace studio;
using namespace Qt::Literals::StringLiterals;
using fakebrick::Brick;

namespace {

// The test follows one number, the 500 of a wait block, through the whole upload: from the
// document into the page's generated code, then into the written source. The image built from it
// is read back and compared with the file the brick received. The brick is connected before the
// build and the editor must be ready with its code generated, because buildEv3Visual() is called
// once and its results are checked right after it returns. connection() gives null if the window's
// link object is of another type.
class Ev3PageProbe : public Run2DProbe
{
public:
    using Run2DProbe::Run2DProbe;
    EV3Connection *connection() const
    {
        auto *link = qobject_cast<Ev3ConnectionLink *>(deviceLinks().ev3LinkObject());
        return link ? link->connection() : nullptr;
    }
};

// The start block followed by a wait of 500 ms.
QJsonObject ev3Wait()
{
    // Keeps the other keys of the default document and replaces the workspace alone. The value 500
    // is the marker that the test looks for later.
    QJsonObject document = BlocksEditor::defaultDocument(u"EV3"_s);
    document.insert(u"workspace"_s,
                    QJsonObject{{u"xml"_s, u"<xml xmlns=\"http://www.w3.org/1999/xhtml\">"
                                           u"<block type=\"tv_start\" x=\"45\" y=\"55\"><field name=\"TASK\">1</field>"
                                           u"<next><block type=\"ev3_wait_ms\"><value name=\"MS\">"
                                           u"<block type=\"math_number\"><field name=\"NUM\">500</field></block>"
                                           u"</value></block></next></block></xml>"_s}});
    return document;
}

// A file that cannot be opened reads as empty, so a missing source or image fails at the content
// checks below.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class Ev3VisualPageTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;
    QTemporaryDir files;

private slots:
    void initTestCase()
    {
        useTestHome(home.path(), "KelvarisEv3VisualPage");
        BlocksEditor::setEditorDirectoryForTests(QStringLiteral(KV_STAGE_DIR "/resources/blocks"));
        QSettings().setValue(u"tools/python"_s, u"/usr/bin/python3"_s);
        EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_STAGE_DIR "/runtime/ev3-python"));
    }

    void uploadsToTheBrick_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("python") << u"python"_s << u".py"_s;
        QTest::newRow("basic") << u"basic"_s << u".bas"_s;
    }
    void uploadsToTheBrick()
    {
        QFETCH(QString, language);
        QFETCH(QString, suffix);
        // buildEv3Visual() takes no language; it gets it from this setting.
        QSettings().setValue(u"ev3/visualUploadLanguage"_s, language);
        const QString path = files.filePath(u"drive.qlblocks"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(ev3Wait()).toJson());
        file.close();

        // Declared before the window, so it is destroyed after it and the pseudo terminal outlives
        // the link that uses it.
        Brick brick(Brick::Link::Pty);
        Services services = testServices();
        Ev3PageProbe window(services, nullptr, false);
        // With the link already up, the upload has no connection attempt to wait for.
        QVERIFY(window.connection()->connectBluetooth(brick.port()));
        window.resize(1000, 700);
        window.show();
        window.shell().centralStack->setCurrentIndex(1);
        window.blocks().openBlocks(path, QString());
        auto *editor = qobject_cast<BlocksEditor *>(window.shell().editorTabs->currentWidget());
        QVERIFY(editor);
        QVERIFY(QTest::qWaitFor([&] { return editor->isReady(); }, 60000));
        // Being ready does not mean the code is there: the page delivers it separately, so the
        // build waits until the wait time shows up in it.
        QVERIFY(QTest::qWaitFor([&] { return editor->generatedCode().contains(u"500"_s); }, 20000));

        window.builds().buildEv3Visual(editor);
        // value(0) is valid on an empty list too, which is the passing case here; first() would
        // not be.
        QVERIFY2(testPrompts(services).requests().isEmpty(),
                 qPrintable(testPrompts(services).requests().value(0).text));
        // No project folder: the files go under the cache location.
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/.build/ev3-visual/drive/"_s + language;
        const QByteArray text = readAll(folder + u"/drive"_s + suffix);
        QVERIFY2(text.contains("500"), text.constData());
        const QByteArray image = readAll(folder + u"/drive.rbf"_s);
        QVERIFY(image.startsWith("LEGO"));
        QVERIFY2(window.output().contains(u"Программа загружена на EV3"_s), qPrintable(window.output()));
        const QDir project(brick.prjs() + u"/KLVR_drive"_s);
        const QStringList sent = project.entryList({u"*.rbf"_s}, QDir::Files);
        // Exactly one image is expected, as the comparison below takes the first entry and would
        // not notice a second.
        QCOMPARE(sent.size(), 1);
        // The brick must hold the same bytes as the image on the computer, not just a file with
        // the right ending.
        QCOMPARE(readAll(project.filePath(sent.first())), image);
    }
};

KV_WEB_TEST_MAIN(Ev3VisualPageTest)
#include "tst_Ev3VisualPage.moc"
