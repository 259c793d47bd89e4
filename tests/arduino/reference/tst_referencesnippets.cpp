// Every snippet of the shipped reference builds in a sketch through the
// kit's arduino-cli (the core's snippets, and those of the libraries the kit
// holds).
#include "arduino/reference/ArduinoReference.h"

#include <QProcess>
#include <QRegularExpression>

using namespace studio::arduino;

namespace {

// KV_STAGE_DIR must be a string literal from the build, because it is joined to the path at
// compile time.
const QString kKit = QStringLiteral(KV_STAGE_DIR "/arduino-sdk");

// "${1:pin}" gives "pin", "$0" nothing: what inserting the snippet leaves.
QString resolvePlaceholders(QString snippet)
{
    // The default text runs up to the first closing brace, so a placeholder nested in another one
    // is not matched as a whole.
    static const QRegularExpression field(QStringLiteral("\\$\\{\\d+:([^}]*)\\}"));
    static const QRegularExpression stop(QStringLiteral("\\$\\d+"));
    snippet.replace(field, QStringLiteral("\\1"));
    // Runs after the defaults are unwrapped, so a bare stop used as a default goes too: "${1:$2}"
    // becomes "$2" and then nothing.
    snippet.replace(stop, QString());
    return snippet;
}

// One sketch holding every snippet: setup/loop and includes at the top
// level, statements in a function each, a bare constant as an expression.
QString sketchOf(const QJsonArray &records, QStringList *names)
{
    // Stands ahead of every snippet, so one that mentions "value" or "onPulse" finds it declared.
    QString top = QStringLiteral("int value = 0;\nvoid onPulse() {}\n");
    QString bodies;
    QString objects;
    QStringList instances;
    bool hasSetup = false, hasLoop = false;
    int n = 0;
    for (const QJsonValue &v : records) {
        const QJsonObject r = v.toObject();
        const QString snippet = resolvePlaceholders(r.value("snippet").toString()).trimmed();
        // The id is recorded after this test, so names lists just the records that put something
        // into the sketch.
        if (snippet.isEmpty())
            continue;
        *names << r.value("id").toString();
        // A method called on an object ("servo.write") needs that object.
        const QString owner = r.value("ownerClass").toString();
        const QString member = r.value("memberName").toString();
        // Captures the word before the call: "servo.write(90)" with the member "write" gives
        // "servo". The member is escaped because it goes into a pattern.
        const QRegularExpression call(QStringLiteral("(\\w+)\\.") + QRegularExpression::escape(member) + "\\(");
        const QString instance = member.isEmpty() ? QString() : call.match(snippet).captured(1);
        // An instance equal to its owner class is already an object or a static call, so declaring
        // it would clash. The list of instances keeps two methods shown on one object from
        // declaring it twice.
        if (r.value("kind") == QJsonValue("method") && !owner.isEmpty() && !instance.isEmpty() && instance != owner
            && !instances.contains(instance)) {
            instances << instance;
            objects += owner + " " + instance + ";\n";
        }
        // A constructor declares the object its class's methods are shown on.
        if (r.value("kind") == QJsonValue("constructor")) {
            // Takes the name that follows the type: "Servo servo;" gives "servo", and "Type
            // name(1, 2);" gives "name".
            static const QRegularExpression declared(QStringLiteral("^[\\w:<>, ]*?\\s(\\w+)\\s*[(;{]"));
            const QString object = declared.match(snippet).captured(1);
            // Whichever record comes first declares the object. If a method already did, the
            // constructor snippet goes on to the branches below and becomes a local inside its own
            // function, which does not collide.
            if (!object.isEmpty() && !instances.contains(object)) {
                instances << object;
                objects += snippet + "\n";
                // The snippet already stands at file level; without this it would be put into a
                // function as well.
                continue;
            }
        }
        // Includes go before everything gathered so far, so several of them end up in reverse
        // order of their records.
        if (snippet.startsWith("#include")) {
            top.prepend(snippet + "\n");
        } else if (snippet.startsWith("void setup(")) {
            hasSetup = true;
            bodies += snippet + "\n";
        } else if (snippet.startsWith("void loop(")) {
            hasLoop = true;
            bodies += snippet + "\n";
        } else if (!snippet.contains(';') && !snippet.contains('{')) {
            // A snippet without semicolon or brace is an expression: HIGH becomes "void snippet0()
            // { (void)(HIGH); }". The number is filled in before the snippet, so a "%1" inside the
            // snippet is not taken for a place marker.
            bodies += QStringLiteral("void snippet%1() { (void)(%2); }\n").arg(n++).arg(snippet);
        } else {
            bodies += QStringLiteral("void snippet%1() {\n%2\n}\n").arg(n++).arg(snippet);
        }
    }
    // A sketch needs exactly one setup and one loop, so an empty one is added only where no
    // snippet brought its own.
    if (!hasSetup)
        bodies += "void setup() {}\n";
    if (!hasLoop)
        bodies += "void loop() {}\n";
    // The order matters: objects need the types from the includes, and the functions need the
    // objects.
    return top + objects + bodies;
}

// An empty library list means no filter. A file that cannot be opened, or that has no "commands"
// array, yields an empty array and not an error, which is why the tests check the names they got.
QJsonArray recordsOf(const QString &file, const QStringList &libraries)
{
    QFile f(QStringLiteral(KV_SOURCE_DIR "/resources/arduino/reference/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QJsonArray out;
    for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).object().value("commands").toArray()) {
        const QString library = v.toObject().value("library").toString();
        if (libraries.isEmpty() || libraries.contains(library))
            out.append(v);
    }
    return out;
}

// Joins the folder names of the user libraries and of those bundled with the AVR core. They are
// matched against the "library" field of the records, so a folder must be named exactly as the
// records name it. A folder that does not exist adds nothing.
QStringList kitLibraries()
{
    return QDir(kKit + "/user/libraries").entryList(QDir::Dirs | QDir::NoDotAndDotDot)
           + QDir(kKit + "/data/packages/arduino/hardware/avr/1.8.8/libraries")
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// Both tests take the same path: recordsOf reads and filters the records, sketchOf merges their
// snippets into one sketch, and build compiles it. One sketch per file means one compiler run, but
// also that the snippets must not clash with each other.
class TestReferenceSnippets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A failed check returns from this helper alone, not from the test that called it; both tests
    // call it as their last step. The name serves for folder and file alike, since arduino-cli
    // expects the main .ino to be named after its folder.
    void build(const QString &name, const QString &text)
    {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        QFile sketch(folder + "/" + name + ".ino");
        QVERIFY(sketch.open(QIODevice::WriteOnly));
        sketch.write(text.toUtf8());
        // Closing writes out the buffered text before the compiler opens the file.
        sketch.close();
        const QString config = m_dir.filePath("cli.json");
        QFile cfg(config);
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        // Points the tool at the data and user folders of the kit, so that it works with the cores
        // and libraries there and not with those in a home directory.
        cfg.write(
            QJsonDocument(QJsonObject{{"directories", QJsonObject{{"data", kKit + "/data"}, {"user", kKit + "/user"}}}})
                .toJson());
        cfg.close();
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Compilers of the GCC family read these variables as extra search paths, so host headers
        // or libraries could get into the AVR build.
        for (const char *v : {"CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH"})
            env.remove(v);
        cli.setProcessEnvironment(env);
        cli.start(kKit + "/bin/arduino-cli",
                  {"--config-file", config, "--no-color", "compile", "--fqbn", "arduino:avr:uno", "--build-path",
                   m_dir.filePath(name + "-build"), folder});
        // Allows five minutes; the default of 30 seconds may be too short for a compile.
        QVERIFY(cli.waitForFinished(300000));
        // The sketch text is printed with the errors, because the positions they give refer to
        // this generated file.
        QVERIFY2(cli.exitCode() == 0, qPrintable(text + "\n" + QString::fromUtf8(cli.readAllStandardError())));
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all tests of the class, so a build without the kit does not
        // count as a failure.
        if (!QFileInfo::exists(kKit + "/bin/arduino-cli"))
            QSKIP("no Arduino kit staged");
    }

    void standardSnippets()
    {
        QStringList names;
        const QString text = sketchOf(recordsOf("standard.json", {}), &names);
        // An unreadable file would leave only empty setup and loop functions, which compile well;
        // this floor keeps such a run from passing.
        QVERIFY(names.size() >= 30);
        build("StandardSnippets", text);
    }

    void librarySnippetsOfTheKit()
    {
        const QStringList libraries = kitLibraries();
        QVERIFY(libraries.contains("Servo"));
        QStringList names;
        const QString text = sketchOf(recordsOf("libraries.json", libraries), &names);
        // Shows that the library filter let the Servo records through before the compile is taken
        // as proof.
        QVERIFY(names.contains("Servo.write"));
        build("LibrarySnippets", text);
    }
};

QTEST_GUILESS_MAIN(TestReferenceSnippets)
#include "tst_referencesnippets.moc"
