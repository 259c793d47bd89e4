/*
 * Turns raw compiler text into JSON diagnostics placed in the source being edited. Output lines
 * pass one regular expression, a file-name filter and a line-range check; errors may then be
 * reworded, and repeats are dropped before the character span is worked out. The regular
 * expressions are function-local statics, built once on first use. Line numbers stay one-based as
 * the compiler prints them, while start and end are zero-based offsets into that line, end being
 * exclusive.
 */
#include "sources/CompilerDiagnostics.h"

#include "core/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace studio {

namespace {

const QRegularExpression &diagnosticLine()
{
    static const QRegularExpression re(
        QStringLiteral("^(.+?):(\\d+):(?:(\\d+):)?\\s*(?:fatal )?(error|warning):\\s*(.+)$"));
    return re;
}

const QRegularExpression &untypedParameter()
{
    // Accepts a header whose parentheses hold one lone word: "void move(speed) {" captures "move"
    // and "speed", while "void move(int speed) {" does not match.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(?:static\\s+)?(?:void|int|auto|float|double|long|bool|char)\\s+(\\w+)\\s*\\(\\s*([a-zA-Z_]\\w*)\\s*\\)\\s*\\{?\\s*$"));
    return re;
}

const QRegularExpression &undeclaredName()
{
    static const QRegularExpression re(
        QStringLiteral("['\u2018]([^'\u2019]+)['\u2019] (?:was not declared|undeclared)"));
    return re;
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The names the compiler gives the program being checked: stdin, the build's copies, or the file itself.
bool isProgramFile(const QString &file, const QString &path, const QString &fileName)
{
    return file == QLatin1String("<stdin>") || file == QLatin1String("program.c")
           || file == QLatin1String("program.cpp") || file == QLatin1String("kv_editor") || file == path
           || file == fileName;
}

// A pupil's wording of two common errors on a line: a parameter without a type (then start moves to it)
// and an undeclared name.
void explainError(const QString &text, QString &message, int &start)
{
    const QRegularExpressionMatch parameter = untypedParameter().match(text);
    const QRegularExpressionMatch undeclared = undeclaredName().match(message);
    // GCC can report one untyped parameter twice, as "declared void" and as an undeclared name.
    // Both are rewritten to the same message and start, so the duplicate check in
    // parseCompilerDiagnostics keeps one. The name comparison stops an unrelated undeclared name
    // from being blamed on the parameter.
    if (parameter.hasMatch()
        && (message.contains(QLatin1String("declared void"))
            || (undeclared.hasMatch() && undeclared.captured(1) == parameter.captured(2)))) {
        // The offset counts from the untrimmed line, so it serves both as the new start and as the
        // insertion point: "void move(speed) {" gives 10 and the example "void move(int speed) {".
        start = int(parameter.capturedStart(2));
        QString example = text;
        example.insert(start, QStringLiteral("int "));
        message = Localization::pick("Ошибка объявления функции %1. Не указан тип параметра %2. Например, %3.",
                                     "Invalid declaration of %1. Missing type for %2. Example: %3.",
                                     "Памылка аб’явы функцыі %1. Не пазначаны тып %2. Напрыклад, %3.",
                                     "%1 функциясында %2 параметрінің түрі жоқ. Мысалы, %3.",
                                     "函数 %1 的参数 %2 缺少类型。示例：%3。")
                      .arg(parameter.captured(1), parameter.captured(2), example.trimmed());
    } else if (undeclared.hasMatch()) {
        message =
            Localization::pick("Имя %1 не объявлено. Проверь написание и область видимости.",
                               "%1 is undeclared. Check spelling and scope.",
                               "Імя %1 не аб’яўлена. Правер напісанне і вобласць бачнасці.",
                               "%1 атауы жарияланбаған. Жазылуы мен ауқымын тексер.", "%1 未声明。请检查拼写及作用域。")
                .arg(undeclared.captured(1));
    }
}

// The diagnostic's span: the word at start, else one character (the last one at the line's end).
int markedEnd(const QString &text, int &start)
{
    // For a five-character line with start 5 no word is found, so start steps back to 4 and the
    // span is 4 to 5. On a bracket or operator inside the line it covers that one character. An
    // empty line keeps start 0 and gets end 1, so end is greater than start in each case.
    int end = start;
    while (end < text.size() && isWordCharacter(text.at(end)))
        ++end;
    if (end == start && start > 0 && start == text.size())
        --start;
    return std::max(end, start + 1);
}

} // namespace

QJsonArray parseCompilerDiagnostics(QString compilerOutput, QString sourcePath, QString sourceText)
{
    const QStringList sourceLines = sourceText.split(QLatin1Char('\n'));
    const QString path = QDir::fromNativeSeparators(sourcePath);
    const QString fileName = QFileInfo(path).fileName();
    QJsonArray errors;
    QJsonArray warnings;
    QSet<QString> seen;
    for (const QString &raw : compilerOutput.split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return that Windows line ends leave after the split.
        const QRegularExpressionMatch m = diagnosticLine().match(raw.trimmed());
        if (!m.hasMatch() || !isProgramFile(QDir::fromNativeSeparators(m.captured(1)), path, fileName))
            continue;
        bool lineOk = false;
        const int line = m.captured(2).toInt(&lineOk);
        // sourceLines.at(line - 1) below depends on this range check. A number too large for int
        // fails the conversion and is dropped here as well.
        if (!lineOk || line < 1 || line > sourceLines.size())
            continue;
        const QString &text = sourceLines.at(line - 1);
        const bool warning = m.captured(4) == QLatin1String("warning");
        QString message = m.captured(5);
        // Column 5 becomes offset 4. A missing column gives -1, which the clamp turns into 0, and
        // a column past the end is held at the line's length.
        int start = m.captured(3).isEmpty() ? -1 : m.captured(3).toInt() - 1;
        start = qBound(0, start, int(text.size()));
        if (!warning)
            explainError(text, message, start);
        // Built after explainError, so that differently worded errors that end in the same hint
        // and position count as duplicates.
        const QString key =
            QString::number(line) + QLatin1Char('/') + QString::number(start) + QLatin1Char('/') + message;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const int end = markedEnd(text, start);
        const QJsonObject diagnostic{{QStringLiteral("line"), line},
                                     {QStringLiteral("start"), start},
                                     {QStringLiteral("end"), end},
                                     {QStringLiteral("message"), message},
                                     {QStringLiteral("warning"), warning}};
        (warning ? warnings : errors).append(diagnostic);
    }
    for (const QJsonValue &w : std::as_const(warnings))
        errors.append(w);
    return errors;
}

} // namespace studio
