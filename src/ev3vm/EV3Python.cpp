// The EV3 Python route through runtime/ev3-python/lower.py.

#include "ev3vm/EV3Python.h"

#include "ev3vm/EV3VmCompiler.h"
#include "core/Localization.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

namespace EV3Python {

namespace {

// Counted on the UTF-8 bytes, so a Cyrillic letter takes two. 0x40000 is 262144 bytes, the 256 KiB
// named in the message of build(); a source of exactly that size still passes.
constexpr qsizetype maxSourceBytes = 0x40000;
constexpr qsizetype maxReplyBytes = 16 * 1024 * 1024;
// Bounds the recursion of TreeReader. Lists handed in by buildFromReply() start at depth 1, and a
// statement reads its expression one level deeper, so the deepest statement accepted is at 95,
// with its expression at 96.
constexpr int maxTreeDepth = 96;
constexpr int maxTreeNodes = 1 << 20;

double timeScale = 1.0;
QString runtimeFolderOverride;

int scaled(int ms)
{
    // The cast drops the fraction, so 2000 ms at a scale of 0.0001 would give 0. The floor of 1
    // also keeps a negative value away from the QProcess waits, where -1 means no time limit.
    return qMax(1, int(ms * timeScale));
}

// Thrown to leave the recursion from whatever depth it has reached; buildFromReply() catches it
// and drops the half-read tree.
struct TreeLimitExceeded
{};

// Turns the JSON tree of the script into EV3VmSyntax nodes. One reader serves a whole reply, so
// `nodes` adds up over the main body and the functions, and splitting a program into many
// functions does not raise the limit.
struct TreeReader
{
    int nodes = 0;

    void enter(int depth)
    {
        if (depth > maxTreeDepth || ++nodes > maxTreeNodes)
            throw TreeLimitExceeded{};
    }

    EV3VmSyntax::Expression readExpression(const QJsonObject &o, int depth)
    {
        enter(depth);
        // A kind not listed here, or a missing one, becomes 0 and is passed on; the reader itself
        // does not reject it.
        static const QHash<QString, quint32> kinds = {{"number", 1}, {"boolean", 2}, {"string", 3},
                                                      {"name", 4},   {"call", 5},    {"unary", 6},
                                                      {"binary", 7}, {"cast", 8},    {"comparison", 10}};
        EV3VmSyntax::Expression e;
        e.kind = kinds.value(o.value(QLatin1String("kind")).toString(), 0);
        e.text = o.value(QLatin1String("text")).toString();
        // Clamped before the cast: -1 would otherwise turn into 4294967295.
        e.line = quint32(qMax(0, o.value(QLatin1String("line")).toInt()));
        for (const QJsonValue &child : o.value(QLatin1String("children")).toArray())
            e.children.append(readExpression(child.toObject(), depth + 1));
        return e;
    }

    QList<EV3VmSyntax::Statement> readStatements(const QJsonArray &array, int depth)
    {
        static const QHash<QString, quint32> kinds = {{"declare", 1}, {"assign", 2},   {"expression", 3},
                                                      {"if", 4},      {"while", 5},    {"for", 7},
                                                      {"break", 8},   {"continue", 9}, {"return", 10}};
        QList<EV3VmSyntax::Statement> list;
        for (const QJsonValue &value : array) {
            enter(depth);
            const QJsonObject o = value.toObject();
            EV3VmSyntax::Statement s;
            s.kind = kinds.value(o.value(QLatin1String("kind")).toString(), 0);
            s.name = o.value(QLatin1String("name")).toString();
            s.type = o.value(QLatin1String("type")).toString();
            s.line = quint32(qMax(0, o.value(QLatin1String("line")).toInt()));
            // A statement without an expression still gets one, read from an empty object, with
            // kind 0. It counts as a node, so even a bare "break" uses two of the allowed nodes.
            s.expression = readExpression(o.value(QLatin1String("expression")).toObject(), depth + 1);
            // A missing list reads as an empty array, which ends the recursion without counting a
            // node.
            s.body = readStatements(o.value(QLatin1String("body")).toArray(), depth + 1);
            s.otherwise = readStatements(o.value(QLatin1String("otherwise")).toArray(), depth + 1);
            s.setup = readStatements(o.value(QLatin1String("setup")).toArray(), depth + 1);
            s.update = readStatements(o.value(QLatin1String("update")).toArray(), depth + 1);
            list.append(s);
        }
        return list;
    }
};

// Adds the sensors declared in the program to those of the configuration. On a port that both
// name, the configuration's entry stays and the declared one is skipped.
QJsonObject mergeSensors(const QJsonObject &configuration, const QJsonObject &declared)
{
    QJsonArray list = configuration.value(QLatin1String("sensors")).toArray();
    QSet<int> taken;
    for (const QJsonValue &entry : std::as_const(list))
        taken.insert(entry.toObject().value(QLatin1String("port")).toInt(0));
    // QJsonObject iterates in key order, not in the order of the program, so of "2" and "02" it is
    // "02" that comes first. Keys that are not decimal numbers all fall on port 0, and at most one
    // of them is added.
    for (auto it = declared.constBegin(); it != declared.constEnd(); ++it) {
        bool ok = false;
        int port = it.key().toInt(&ok, 10);
        if (!ok)
            port = 0;
        // "2" and "02" name one port: the first declaration wins.
        if (taken.contains(port))
            continue;
        taken.insert(port);
        list.append(QJsonObject{{QStringLiteral("port"), port}, {QStringLiteral("type"), it.value()}});
    }
    QJsonObject merged = configuration;
    merged.insert(QStringLiteral("sensors"), list);
    return merged;
}

BuildResult failure(const char *message)
{
    BuildResult result;
    result.error = tr(message);
    return result;
}

} // namespace

QString tr(const char *text)
{
    return studio::Localization::tr(text);
}

void setTimeScaleForTests(double scale)
{
    timeScale = scale;
}

void setRuntimeFolderForTests(const QString &folder)
{
    runtimeFolderOverride = folder;
}

QString runtimeFile(const QString &name)
{
    // Only the installation's own folder: a script found anywhere else is not run.
    if (!runtimeFolderOverride.isEmpty())
        return runtimeFolderOverride + QLatin1Char('/') + name;
    return QCoreApplication::applicationDirPath() + QLatin1String("/runtime/ev3-python/") + name;
}

QString translateMessage(const QJsonObject &object)
{
    const QString text = tr(object.value(QLatin1String("message")).toString().toUtf8().constData());
    const QJsonArray arguments = object.value(QLatin1String("arguments")).toArray();
    // Goes through QVariant because QJsonValue::toString() returns an empty string for a number;
    // this way 5 becomes "5".
    QStringList values;
    for (const QJsonValue &a : arguments)
        values.append(a.toVariant().toString());
    switch (values.size()) {
    case 1: return text.arg(values[0]);
    // The values are given in one call on purpose: chained arg() calls would also replace a "%2"
    // that is part of the first value.
    case 2: return text.arg(values[0], values[1]);
    case 3: return text.arg(values[0], values[1], values[2]);
    default: return text;
    }
}

QJsonArray translateDiagnostics(const QJsonArray &diagnostics)
{
    QJsonArray result;
    for (const QJsonValue &d : diagnostics) {
        QJsonObject o = d.toObject();
        o.insert(QStringLiteral("message"), translateMessage(o));
        result.append(o);
    }
    return result;
}

// Puts the path of the Python source, as a C++ string literal, in place of the quoted marker in
// the #line directives of the generated text.
QString fixLineDirectives(const QString &cpp, const QString &sourcePath)
{
    QString p = QDir::fromNativeSeparators(QFileInfo(sourcePath).absoluteFilePath());
    // Backslashes go first: the replacements below add backslashes of their own, which would be
    // doubled if this ran after them.
    p.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    p.replace(QLatin1Char('"'), QLatin1String("\\\""));
    p.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    p.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    // Group 1 includes the quotes, and the multiline option lets ^ match at the start of each
    // line, so the same marker elsewhere in a line is left alone.
    static const QRegularExpression marker(QStringLiteral("^#line +[0-9]+ (\"KELVARIS_PYTHON_SOURCE\")"),
                                           QRegularExpression::MultilineOption);
    QList<qsizetype> starts;
    auto it = marker.globalMatch(cpp);
    while (it.hasNext())
        starts.append(it.next().capturedStart(1));
    QString result = cpp;
    // Goes from the last match to the first, so that a path of another length does not shift the
    // places still to be replaced. 24 is the marker's 22 characters and its two quotes.
    for (qsizetype i = starts.size() - 1; i >= 0; --i)
        result.replace(starts[i], 24, QLatin1Char('"') + p + QLatin1Char('"'));
    return result;
}

QJsonArray commands()
{
    // Read once, on the first call. An empty list after a failed read is kept as well, and a
    // runtime folder set later has no effect here.
    static const QJsonArray list = [] {
        QFile file(runtimeFile(QStringLiteral("commands.json")));
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxReplyBytes)
            return QJsonArray();
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        return doc.isArray() ? doc.array() : QJsonArray();
    }();
    return list;
}

// Decides the route from the reply: an error object comes first, whatever the exit code; then C++
// text, returned as it is; otherwise the statement tree, compiled here to an image.
BuildResult buildFromReply(const QByteArray &output, bool exitedNormally, int exitCode,
                           const QJsonObject &configuration)
{
    const QJsonDocument doc = QJsonDocument::fromJson(output);
    const QJsonObject reply = doc.isObject() ? doc.object() : QJsonObject();
    const QJsonObject error = reply.value(QLatin1String("error")).toObject();
    if (!error.isEmpty()) {
        BuildResult result;
        result.error = translateMessage(error);
        // A failure without a message would read as no failure at all.
        if (result.error.isEmpty())
            result.error = tr("Модуль сборки Python для EV3 вернул некорректный ответ.");
        result.line = error.value(QLatin1String("line")).toInt(0);
        return result;
    }
    const QString cpp = reply.value(QLatin1String("cpp")).toString();
    // An empty "main" array is a valid, empty program; only a reply with neither that array nor
    // C++ text is refused.
    if (!exitedNormally || exitCode != 0 || (!reply.value(QLatin1String("main")).isArray() && cpp.isEmpty()))
        return failure("Модуль сборки Python для EV3 вернул некорректный ответ.");
    const QJsonObject merged = mergeSensors(configuration, reply.value(QLatin1String("sensors")).toObject());
    BuildResult result;
    if (!cpp.isEmpty()) {
        const QJsonObject native = reply.value(QLatin1String("native")).toObject();
        // On this route the line goes with `reason`, not with an error: `error` stays empty.
        result.line = native.value(QLatin1String("line")).toInt(0);
        result.cpp = cpp;
        result.reason = native.value(QLatin1String("reason")).toString();
        result.configuration = merged;
        return result;
    }
    EV3VmSyntax::Program program;
    try {
        TreeReader reader;
        program.main = reader.readStatements(reply.value(QLatin1String("main")).toArray(), 1);
        const QJsonObject functions = reply.value(QLatin1String("functions")).toObject();
        for (auto it = functions.constBegin(); it != functions.constEnd(); ++it) {
            const QJsonObject f = it.value().toObject();
            EV3VmSyntax::Function function;
            function.type = f.value(QLatin1String("type")).toString();
            function.parameters = reader.readStatements(f.value(QLatin1String("parameters")).toArray(), 1);
            function.body = reader.readStatements(f.value(QLatin1String("body")).toArray(), 1);
            // Filed under the "name" inside the object; the key it has in "functions" is not used.
            program.functions.insert(f.value(QLatin1String("name")).toString(), function);
        }
    } catch (const TreeLimitExceeded &) {
        return failure("Модуль сборки Python для EV3 вернул некорректный ответ.");
    }
    const EV3VmCompiler::Result compiled = EV3VmCompiler::compileProgram(program, merged);
    result.image = compiled.image;
    result.error = compiled.error;
    result.line = compiled.line;
    result.configuration = merged;
    return result;
}

// Runs the script on the source and blocks until it ends or its time is up: at scale 1, up to
// about 2 s to start, 4 s to answer and 1 s to die after a kill.
BuildResult build(const QString &source, const QJsonObject &configuration, const QString &python, int native)
{
    const QByteArray bytes = source.toUtf8();
    if (bytes.size() > maxSourceBytes)
        return failure("Исходник Python для EV3 превышает 256 КиБ.");
    if (python.isEmpty())
        return failure("Для сборки Python на EV3 выбери Python 3 на компьютере в настройках программы.");
    const QString script = runtimeFile(QStringLiteral("lower.py"));
    if (!QFileInfo(script).isFile())
        return failure("Не найден модуль сборки Python для EV3.");
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    // The reasons the script gives come in the interface language.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    studio::Localization::passLanguage(environment);
    process.setProcessEnvironment(environment);
    // -I makes Python ignore the PYTHON* variables and the user's site-packages, and keeps the
    // script's folder off the import path; -B stops it from writing bytecode files.
    QStringList arguments = {QStringLiteral("-I"), QStringLiteral("-B"), script};
    if (native == 1)
        arguments.append(QStringLiteral("--native"));
    process.start(python, arguments, QIODevice::ReadWrite);
    // Built by hand because failure() takes a fixed text and cannot fill in %1.
    if (!process.waitForStarted(scaled(2000)))
        return BuildResult{{}, tr("Не удалось запустить Python: %1").arg(process.errorString()), 0, {}, {}, {}};
    process.write(bytes);
    // Lets the script see the end of its input; without it, a script reading to the end would wait
    // until the deadline.
    process.closeWriteChannel();
    QByteArray output;
    bool tooLong = false;
    // One deadline for the whole exchange: a script that keeps sending small pieces does not gain
    // time with each.
    const QDeadlineTimer deadline(scaled(4000));
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // No more output can come once the script closed it: wait for its end instead of polling.
        if (!process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            process.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())));
        output += process.readAllStandardOutput();
        // Checked on each pass, so that an endless reply is cut off here instead of filling memory
        // until the deadline.
        if (output.size() > maxReplyBytes) {
            tooLong = true;
            break;
        }
    }
    // Still running means that either the deadline passed or the reply grew too long; `tooLong`
    // picks the message.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(scaled(1000));
        if (tooLong)
            return failure("Модуль сборки Python для EV3 вернул некорректный ответ.");
        return failure("Разбор программы Python для EV3 превысил время ожидания.");
    }
    // Takes what arrived between the last read and the end of the process, which is why the size
    // is checked once more.
    output += process.readAllStandardOutput();
    if (output.size() > maxReplyBytes)
        return failure("Модуль сборки Python для EV3 вернул некорректный ответ.");
    return buildFromReply(output, process.exitStatus() == QProcess::NormalExit, process.exitCode(), configuration);
}

} // namespace EV3Python
