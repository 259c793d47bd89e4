/*
 * Pipes an editor's text to g++ or avr-g++ in syntax-only mode and hands the parsed messages to a
 * callback. nativeCheckCommand picks the platform's flags, a prelude with what the platform
 * declares, and the source to check. runNativeCheck then makes a scratch folder and a QProcess,
 * connects its signals, and only after that starts it and writes prelude and source to it. The
 * processes hang under one plain child of the editor, and their object names tell the current
 * check from superseded ones. Sketch functions are found in a masked copy whose offsets are
 * applied to the original text.
 */
#include "sources/LiveSyntaxCheck.h"
#include "core/RobotKinds.h"

#include "core/DefaultFolders.h"
#include "core/PlatformCatalog.h"
#include "projects/ProgramKinds.h"
#include "sources/CompilerDiagnostics.h"
#include "sources/DeviceSettingsComment.h"
#include "sources/Ev3PortBlock.h"
#include "sources/Ev3TaskRewrite.h"
#include "sources/VexDeviceSection.h"
#include "core/FileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// Counted in QString's UTF-16 units, for the checked text and for each sketch header alike; the
// limit on error output counts bytes.
constexpr int kMaxSource = 524288;
constexpr int kMaxSketchFiles = 64;
constexpr qint64 kMaxErrorOutput = 1024 * 1024;
// The object name carries a check's state: checkHost renames a running process from this one to
// the next, and the finished handler reports only under this one.
const QString kActive = u"nativeCheck"_s;
const QString kObsolete = u"obsolete"_s;
const QString kHost = u"nativeCheckHost"_s;

QString applicationFolder(const NativeCheckSetup &setup)
{
    return setup.applicationFolder.isEmpty() ? studio::applicationFolder() : setup.applicationFolder;
}

// Gives one -I per library folder, pointing at its src subfolder when there is one: Servo with a
// src inside gives ".../Servo/src", a flat library the folder itself. Sorting by name fixes the
// search order, which decides between two libraries that hold a header of the same name. A folder
// that does not exist gives no arguments.
QStringList libraryIncludes(const QString &folder)
{
    QStringList arguments;
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString sub = dir.filePath(name);
        arguments.append(u"-I"_s + (QFileInfo(sub + u"/src"_s).isDir() ? sub + u"/src"_s : sub));
    }
    return arguments;
}

// Accepts bare file names only, because the name is joined to the scratch folder and written
// there. "Motor.h" and "Motor.H" pass; "lib/Motor.h" fails on the separator and ".h" on its
// length.
bool isPlainHeaderName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
           && name.endsWith(u".h"_s, Qt::CaseInsensitive) && name.size() > 2;
}

} // namespace

namespace {

// The offsets index the sketch as it was given, so they hold only until an edit changes its
// length.
struct SketchFunction
{
    QString head;                                    // the declaration, on one line, with its default arguments
    qsizetype start = 0;                             // where its head begins in the sketch
    QList<std::pair<qsizetype, qsizetype>> defaults; // each " = value" of the head in the sketch
};

// The text of [begin, end) of the source without its comments, on one line.
QString withoutComments(const QString &source, qsizetype begin, qsizetype end)
{
    QString text;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = source.at(i);
        const QChar next = i + 1 < end ? source.at(i + 1) : QChar();
        if (c == u'/' && next == u'/') {
            // The loop stops on the line break and the outer ++i skips it, so the one space stands
            // for comment and break together.
            while (i < end && source.at(i) != u'\n')
                ++i;
            text += u' ';
        } else if (c == u'/' && next == u'*') {
            const qsizetype close = source.indexOf(u"*/"_s, i + 2);
            // A comment that does not close within the range swallows the rest of it; otherwise i
            // rests on the closing slash for the outer ++i.
            i = close < 0 || close + 1 >= end ? end : close + 1;
            text += u' ';
        } else if (c == u'"' || c == u'\'') {
            // Literals are copied whole, with the character after a backslash taken unseen, so
            // "//" or an escaped quote inside one starts or ends nothing.
            text += c;
            for (++i; i < end; ++i) {
                text += source.at(i);
                if (source.at(i) == u'\\' && i + 1 < end)
                    text += source.at(++i);
                else if (source.at(i) == c)
                    break;
            }
        } else {
            text += c == u'\n' || c == u'\r' ? u' ' : c;
        }
    }
    return text;
}

// The " = value" parts of the parameter list that closes at the last ")"
// before end; the list holds no parentheses.
QList<std::pair<qsizetype, qsizetype>> defaultArguments(const QString &masked, qsizetype begin, qsizetype end)
{
    // Each range runs from the "=" up to, but not including, the comma or parenthesis that ends
    // the value. "void go(int a = 5, int b = 2)" has its signs at 14 and 25 and gives {14, 17} and
    // {25, 28}.
    QList<std::pair<qsizetype, qsizetype>> ranges;
    const qsizetype close = masked.lastIndexOf(u')', end - 1);
    const qsizetype open = close > begin ? masked.lastIndexOf(u'(', close) : -1;
    if (open < begin)
        return ranges;
    int nesting = 0;
    qsizetype value = -1;
    for (qsizetype i = open + 1; i <= close; ++i) {
        const QChar c = masked.at(i);
        // A comma within brackets belongs to the value, so only one at nesting 0 ends a parameter;
        // the closing parenthesis ends the last.
        if (c == u'{' || c == u'[')
            ++nesting;
        else if (c == u'}' || c == u']')
            --nesting;
        else if (c == u'=' && nesting == 0 && value < 0)
            value = i;
        else if ((c == u',' && nesting == 0) || i == close) {
            if (value >= 0)
                ranges.append({value, i});
            value = -1;
        }
    }
    return ranges;
}

// The sketch's top-level function definitions, in order.
QList<SketchFunction> sketchFunctions(const QString &sketch)
{
    // Structure is read from the masked text while default values are cut from the sketch at the
    // same offsets, so the two must have equal length.
    const QString masked = scanCppTokens(sketch).masked;
    // One or more type words, a plain name and a parameter list without inner parentheses. "const
    // char *label(int n)" matches with type "const char *" and name "label"; "void Foo::bar()"
    // does not, as the name may hold no colons, so member definitions get no prototype.
    static const QRegularExpression head(
        u"^\\s*((?:[A-Za-z_][\\w:<>]*[\\s*&]+)+)([A-Za-z_]\\w*)\\s*\\(([^()]*)\\)\\s*$"_s);
    // "else if (x)" fits the pattern too, with "else" as type and "if" as name, hence the test of
    // both the name and the first word against this set.
    static const QSet<QString> notTypes = {u"if"_s, u"while"_s, u"for"_s,    u"switch"_s, u"return"_s, u"else"_s,
                                           u"do"_s, u"class"_s, u"struct"_s, u"enum"_s,   u"union"_s,  u"namespace"_s};
    QList<SketchFunction> functions;
    int depth = 0;
    qsizetype headStart = 0;
    for (qsizetype i = 0; i < masked.size(); ++i) {
        const QChar c = masked.at(i);
        if (c == u'{') {
            // Only a brace at depth 0 can open a top-level body; functions inside a class or
            // namespace are passed over.
            if (depth == 0) {
                QStringList lines;
                // The head starts on its first line that is not blank and no
                // preprocessor line.
                qsizetype lineStart = headStart;
                qsizetype first = -1;
                for (const QString &line : masked.mid(headStart, i - headStart).split(u'\n')) {
                    const QString trimmed = line.trimmed();
                    if (!trimmed.startsWith(u'#')) {
                        lines.append(line);
                        if (first < 0 && !trimmed.isEmpty())
                            first = lineStart;
                    }
                    // The 1 is the line break that split() took away; without it the offset would
                    // drift by one for each line.
                    lineStart += line.size() + 1;
                }
                const QString text = lines.join(u' ').simplified();
                const QRegularExpressionMatch m = head.match(text);
                const QString type = m.captured(1).simplified();
                const QString firstWord = type.section(u' ', 0, 0);
                if (m.hasMatch() && !notTypes.contains(m.captured(2)) && !notTypes.contains(firstWord)
                    && !type.contains(u"static_assert"_s)) {
                    SketchFunction function{text, first < 0 ? headStart : first, {}};
                    if (m.captured(3).contains(u'=')) {
                        // The declaration keeps the defaults (their literals
                        // too); the definition is checked without them.
                        function.defaults = defaultArguments(masked, headStart, i);
                        QString declared = masked.mid(headStart, i - headStart);
                        // Goes from the last range to the first, because a replacement may change
                        // the length and would shift the ranges behind it.
                        for (auto range = function.defaults.crbegin(); range != function.defaults.crend(); ++range)
                            declared.replace(range->first - headStart, range->second - range->first,
                                             withoutComments(sketch, range->first, range->second));
                        QStringList declaredLines;
                        for (const QString &line : declared.split(u'\n'))
                            if (!line.trimmed().startsWith(u'#'))
                                declaredLines.append(line);
                        function.head = declaredLines.join(u' ').simplified();
                    }
                    // Defaults not found where the list was looked for: no declaration.
                    if (!m.captured(3).contains(u'=') || !function.defaults.isEmpty())
                        functions.append(function);
                }
            }
            ++depth;
        } else if (c == u'}') {
            // A stray closing brace, as in half-typed text, must not push the depth below 0, or
            // later functions would no longer be seen at depth 0.
            depth = qMax(0, depth - 1);
            if (depth == 0)
                headStart = i + 1;
        } else if (c == u';' && depth == 0) {
            // Text after a top-level semicolon or closing brace starts a new head: in "int x; void
            // f() {" only " void f() " is matched.
            headStart = i + 1;
        }
    }
    return functions;
}

} // namespace

QString sketchPrototypes(const QString &sketch)
{
    QString prototypes;
    for (const SketchFunction &f : sketchFunctions(sketch))
        prototypes += f.head + u";\n"_s;
    return prototypes;
}

QString sketchWithPrototypes(const QString &sketch)
{
    const QList<SketchFunction> functions = sketchFunctions(sketch);
    if (functions.isEmpty())
        return sketch;
    // As the Arduino builder does: on the line of the first function, so the
    // sketch's own types and includes above it are known.
    const qsizetype start = functions.first().start;
    // The test for 0 is needed because lastIndexOf reads a start of -1 as the last character and
    // would search the whole text.
    const qsizetype lineStart = start > 0 ? sketch.lastIndexOf(u'\n', start - 1) + 1 : 0;
    const qsizetype line = sketch.left(lineStart).count(u'\n') + 1;
    const QString mark = u"#line %1 \"kv_editor\"\n"_s.arg(line);
    QString prototypes;
    QString defined = sketch;
    for (const SketchFunction &f : functions) {
        prototypes += f.head + u";\n"_s;
        // C++ lets a default argument be given once per scope, and the prototype above already
        // carries it.
        for (const auto &range : f.defaults)
            blankSourceRange(defined, int(range.first), int(range.second));
    }
    // Cuts the blanked copy at an offset of the sketch, which holds only because blanking leaves
    // the length alone.
    return defined.left(lineStart) + mark + prototypes + mark + defined.mid(lineStart);
}

namespace {

// The AVR compiler's flags for a board (Uno unless Mega or Nano); a sketch gets its prototypes.
void addArduinoArguments(NativeCheckCommand &command, const QString &sourceText, const QString &app,
                         const QString &boardId, ProgramLanguage language)
{
    QStringList &args = command.arguments;
    const QString sdk = app + u"/arduino-sdk"_s;
    const QString core = sdk + u"/data/packages/arduino/hardware/avr/1.8.8"_s;
    const bool mega = boardId == u"mega";
    const bool nano = boardId == u"nano";
    args << u"-x"_s << u"c++"_s << u"-std=gnu++11"_s << u"-fpermissive"_s << u"-fno-exceptions"_s
         << (mega ? u"-mmcu=atmega2560"_s : u"-mmcu=atmega328p"_s) << u"-DARDUINO=10819"_s << u"-DARDUINO_ARCH_AVR"_s
         << (mega   ? u"-DARDUINO_AVR_MEGA2560"_s
             : nano ? u"-DARDUINO_AVR_NANO"_s
                    : u"-DARDUINO_AVR_UNO"_s)
         << u"-I"_s + core + u"/cores/arduino"_s
         << u"-I"_s + core + u"/variants/"_s
                + (mega   ? u"mega"_s
                   : nano ? u"eightanaloginputs"_s
                          : u"standard"_s);
    // A sketch that defines F_CPU itself gets no -D for it, as the two definitions would clash.
    static const QRegularExpression definesClock(u"(?:^|\\n)\\s*#\\s*define\\s+F_CPU\\b"_s);
    if (!definesClock.match(sourceText).hasMatch())
        args << u"-DF_CPU=16000000L"_s;
    // The compiler searches these folders in order, so a bundled library wins over a user library
    // with the same header name.
    args << libraryIncludes(core + u"/libraries"_s) << libraryIncludes(sdk + u"/user/libraries"_s);
    // Text of another language checked for a board stays as it is and must include Arduino.h
    // itself.
    if (language == ProgramLanguage::Ino) {
        command.prelude = u"#include <Arduino.h>\n"_s;
        command.source = sketchWithPrototypes(sourceText);
    }
    command.program = u"avr-g++"_s;
}

void addQlNativeArguments(QStringList &args, const QString &runtime, const QString &controller,
                          ProgramLanguage language)
{
    const bool cpp = language == ProgramLanguage::Cpp;
    const QString board = runtime + u"/quelta/t2c/boards/"_s + controller;
    // -x is needed because the text comes through standard input, where no file ending tells the
    // language. -include reads the board's header ahead of the source, so the program need not
    // name it.
    args << u"-x"_s << (cpp ? u"c++"_s : u"c"_s) << (cpp ? u"-std=gnu++17"_s : u"-std=gnu99"_s) << u"-fsigned-char"_s
         << u"-I"_s + board << u"-include"_s << board + u"/quelta.h"_s;
    // C may let a call to an undeclared function pass with a warning, so there it is raised to an
    // error; C++ rejects such a call by itself.
    if (cpp)
        args << u"-fno-exceptions"_s << u"-fno-rtti"_s;
    else
        args << u"-Werror=implicit-function-declaration"_s;
}

void addVexArguments(NativeCheckCommand &command, const QString &sourceText, const QJsonObject &robot,
                     const QString &app, const QString &runtime)
{
    command.arguments << u"-x"_s << u"c++"_s << u"-std=c++17"_s << u"-I"_s + runtime + u"/vex/host"_s
                      << u"-I"_s + runtime;
    command.prelude = u"#include <vex.h>\n"_s;
    // The devices the robot declares; a section that cannot be written leaves the SDK header alone.
    const VexSectionResult written =
        writeVexDeviceSection(sourceText, robot, false, app + u"/resources/blocks/vex-catalog.js"_s);
    // Only the device block is taken from the written text, and it goes into the prelude.
    // command.source stays the user's text, so its lines do not move.
    const QRegularExpressionMatch block = findVexDevicesBlock(written.text, false);
    if (block.hasMatch())
        command.prelude += block.captured(0) + u'\n';
}

// False when the program's tasks cannot be rewritten: then there is nothing to check.
bool addEv3Arguments(NativeCheckCommand &command, const QString &sourceText, const QJsonObject &robot,
                     const QString &runtime)
{
    const QString rewritten = rewriteEv3Tasks(sourceText, u"kv_editor"_s);
    // Tests for null and not for empty, since an empty program is a valid result.
    if (rewritten.isNull())
        return false;
    command.source = rewritten;
    command.arguments << u"-x"_s << u"c++"_s << u"-std=c++17"_s << u"-I"_s + runtime;
    // The define stands after the port declarations, so it renames main in the user's text without
    // touching the header's text.
    command.prelude =
        ev3PortDeclarationsHeader(mergeSourcePortNames(sourceText, robot)) + u"\n#define main ev3_user_main\n"_s;
    return true;
}

} // namespace

// The first rule that fits wins: a board id or an Ino source goes to the Arduino rule whatever the
// robot says, then QL, then VEX, then EV3. A robot without a controller counts as EV3. With no
// rule left, the command goes back with valid still false.
NativeCheckCommand nativeCheckCommand(const QString &filePath, const QString &sourceText, const QJsonObject &robot,
                                      const QString &boardId, const NativeCheckSetup &setup)
{
    NativeCheckCommand command;
    const QString app = applicationFolder(setup);
    const QString runtime = app + u"/runtime"_s;
    const QString controller = robot.value(u"controller"_s).toString(u"EV3"_s);
    const ProgramLanguage language = languageForPath(filePath);
    command.source = sourceText;
    // Tab stops of 1 make the compiler count a tab as one column, so its columns match character
    // positions. Colour codes are off because the output is parsed.
    command.arguments = {
        u"-fsyntax-only"_s, u"-Wall"_s, u"-Wextra"_s, u"-fmax-errors=16"_s, u"-fdiagnostics-color=never"_s,
        u"-ftabstop=1"_s};
    if (!boardId.isEmpty() || language == ProgramLanguage::Ino) {
        addArduinoArguments(command, sourceText, app, boardId, language);
    } else if (isQlNativeProgram(controller, language)) {
        addQlNativeArguments(command.arguments, runtime, controller, language);
    } else if (isVexRobot(robot)) {
        addVexArguments(command, sourceText, robot, app, runtime);
    } else if (controllerOf(controller) == Controller::Ev3 || controller.isEmpty()) {
        if (!addEv3Arguments(command, sourceText, robot, runtime))
            return command;
    } else {
        return command;
    }
    // The source's own folder comes after the platform's folders. The lone "-" makes the compiler
    // read standard input.
    command.arguments << u"-I"_s + QFileInfo(filePath).absolutePath() << u"-"_s;
    if (command.program.isEmpty())
        command.program = boardId.isEmpty() ? u"g++"_s : u"avr-g++"_s;
    command.valid = true;
    return command;
}

namespace {

// The plain child of the editor the checks live under, with the checks still running there made obsolete.
QObject *checkHost(QPlainTextEdit *editor)
{
    // The checks report through it: a widget reaps its children before it drops its connections,
    // and a check killed there must not report into the half-destroyed editor.
    QObject *host = editor->findChild<QObject *>(kHost, Qt::FindDirectChildrenOnly);
    if (!host) {
        host = new QObject(editor);
        host->setObjectName(kHost);
    }
    // The rename has to come before kill(): the process ends later, and its finished handler then
    // finds the obsolete name, stays silent and still deletes it.
    for (QProcess *old : host->findChildren<QProcess *>(kActive)) {
        old->setObjectName(kObsolete);
        old->kill();
    }
    return host;
}

// The sketch's own headers beside the check; false when one cannot be written.
bool writeSketchHeaders(const QString &folder, const QMap<QString, QString> &sketchFiles)
{
    int written = 0;
    for (auto it = sketchFiles.begin(); it != sketchFiles.end() && written < kMaxSketchFiles; ++it) {
        // An unsuitable name or an oversized header is skipped and does not use up the file limit;
        // only a failed write ends the loop with false.
        if (!isPlainHeaderName(it.key()) || it.value().size() > kMaxSource)
            continue;
        if (!writeScratchFileInside(folder, QDir(folder).filePath(it.key()), it.value().toUtf8(), nullptr))
            return false;
        ++written;
    }
    return true;
}

QProcess *newCheckProcess(QObject *host, const QString &folder)
{
    auto *process = new QProcess(host);
    process->setObjectName(kActive);
    process->setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the compiler's messages in one language whatever the user's locale, as they are parsed
    // as text.
    environment.insert(u"LC_ALL"_s, u"C"_s);
    process->setProcessEnvironment(environment);
    return process;
}

// Gathers the compiler's errors (up to kMaxErrorOutput) and, when the check ends normally and is still the
// editor's latest on the same text, reports them to target.
void reportWhenDone(QProcess *process, QObject *host, std::shared_ptr<QTemporaryDir> scratch, QPlainTextEdit *editor,
                    quint64 token, const QString &filePath, const LiveDiagnosticsTarget &target)
{
    auto errors = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, host, [process, errors] {
        const QByteArray chunk = process->readAllStandardError();
        // The chunk is read whole but stored only up to the limit: with 1000 bytes of room left, a
        // chunk of 4096 adds 1000 and the rest is dropped.
        errors->append(chunk.left(qMax<qint64>(0, kMaxErrorOutput - errors->size())));
    });
    // A snapshot to compare with when the check ends; diagnostics for text edited since then would
    // point at the wrong places.
    const QString textCopy = editor->toPlainText();
    QPointer<QPlainTextEdit> guard(editor);
    // The handler holds a share of scratch, so the temporary folder stays on disk while the
    // compiler runs and goes once the process and this connection are gone.
    QObject::connect(
        process, &QProcess::finished, host,
        [process, scratch, errors, guard, token, filePath, textCopy, target](int, QProcess::ExitStatus status) {
            const QByteArray rest = process->readAllStandardError();
            errors->append(rest.left(qMax<qint64>(0, kMaxErrorOutput - errors->size())));
            // A compiler that found errors still counts as a normal exit, whatever its exit code.
            // A killed one does not, so a check that ran out of time reports nothing.
            if (status == QProcess::NormalExit && process->objectName() == kActive && guard
                && guard->toPlainText() == textCopy && target)
                target(token, parseCompilerDiagnostics(QString::fromUtf8(*errors), filePath, textCopy));
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::errorOccurred, host, [process](QProcess::ProcessError error) {
        // finished() is not emitted for a process that never started, so it is deleted here.
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
}

// Kills the check still running after ms.
void limitCheckTime(QProcess *process, int ms)
{
    // As a child of the process the timer dies with it and cannot fire for a deleted one.
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
    timer->start(ms);
}

// Starts the compiler and feeds it the prelude, then the source as the editor's line 1 on.
void startCheck(QProcess *process, const NativeCheckCommand &command)
{
    process->start(command.program, command.arguments, QIODevice::ReadWrite);
    // Every prelude ends with a line break or is empty, which the #line directive needs, as it
    // must begin its own line. The directive hides the prelude from the line count.
    process->write(command.prelude.toUtf8());
    process->write("#line 1 \"kv_editor\"\n");
    process->write(command.source.toUtf8());
    process->write("\n");
    // The compiler reads until the end of its input, so without this it would wait until the timer
    // kills it.
    process->closeWriteChannel();
}

} // namespace

void runNativeCheck(QPlainTextEdit *editor, quint64 token, const QString &filePath, const QString &sourceText,
                    const QJsonObject &robot, const QString &boardId, const QMap<QString, QString> &sketchFiles,
                    const LiveDiagnosticsTarget &target, const NativeCheckSetup &setup)
{
    if (!editor || sourceText.size() > kMaxSource || filePath.isEmpty())
        return;
    // Comes before the checks below, so a request that stops there has already cancelled the older
    // check.
    QObject *host = checkHost(editor);
    auto scratch = std::make_shared<QTemporaryDir>();
    if (!scratch->isValid())
        return;
    const NativeCheckCommand command = nativeCheckCommand(filePath, sourceText, robot, boardId, setup);
    if (!command.valid)
        return;
    // A header that cannot be written leaves the check undone.
    if ((!boardId.isEmpty() || languageForPath(filePath) == ProgramLanguage::Ino)
        && !writeSketchHeaders(scratch->path(), sketchFiles))
        return;
    QProcess *process = newCheckProcess(host, scratch->path());
    // Signals and timer are set up before the start, so an early failure or output is not missed.
    reportWhenDone(process, host, scratch, editor, token, filePath, target);
    limitCheckTime(process, setup.killAfterMs);
    startCheck(process, command);
}

} // namespace studio
