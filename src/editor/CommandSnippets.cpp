/*
 * Turns JSON command entries into the text the editor shows and inserts: a one-line syntax, an
 * example, an indented snippet and an HTML help page. controlSnippets() builds entries whose ids
 * commandSyntax() recognizes, and their ${n:text} fields are unwrapped by commandExample() for
 * display and by insertCommand() for typing over. loadReferenceHtml() attaches reference pages to
 * entries, so it has to run before commandHelpHtml() for those pages to be used. Without one, the
 * help page is assembled section by section from the entry's own fields.
 */
#include "editor/CommandSnippets.h"

#include "core/Localization.h"
#include "core/TranslateHtml.h"
#include "editor/Ev3CommandPage.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QVariant>

namespace studio::CommandBrowser {

namespace {

// The reference file is installation data beside the catalogue; anything
// larger is no reference file.
constexpr qint64 maxReferenceSize = 16 * 1024 * 1024;

QString htmlText(const QString &text)
{
    // Escaping comes first, since the other order would escape the <br> tags as well: "a<b" and
    // "c" on two lines become "a&lt;b<br>c".
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

} // namespace

// Tries sources in a fixed order: the brace form of a control template, the fixed form for a known
// id, the signature, the title, and last the id. The result is one trimmed line of plain text,
// which callers must escape before putting it into HTML.
QString commandSyntax(const QJsonObject &entry)
{
    const QString id = entry.value(QLatin1String("id")).toString();
    const QString snippet = entry.value(QLatin1String("snippet")).toString();
    // The text ") {" tells the C templates from the Python ones: "if (${1:1}) {" has it, "if
    // ${1:True}:" does not.
    if (entry.value(QLatin1String("controlTemplate")).toBool(false) && snippet.contains(QLatin1String(") {"))) {
        static const QHash<QString, QString> braces{
            {QStringLiteral("control.if"), QStringLiteral("if (…) { … }")},
            {QStringLiteral("control.ifelse"), QStringLiteral("if (…) { … } else { … }")},
            {QStringLiteral("control.while"), QStringLiteral("while (…) { … }")},
            {QStringLiteral("control.for"), QStringLiteral("for (int i = 0; i < …; i++) { … }")}};
        // An id without a brace form falls through to the lookups below.
        if (braces.contains(id))
            return braces.value(id);
    }
    static const QHash<QString, QString> forms{
        {QStringLiteral("control.if"), QStringLiteral("if …:")},
        {QStringLiteral("control.ifelse"), QStringLiteral("if …: / else:")},
        {QStringLiteral("control.ifelifelse"), QStringLiteral("if …: / elif …: / else:")},
        {QStringLiteral("control.while"), QStringLiteral("while …:")},
        {QStringLiteral("control.whiletrue"), QStringLiteral("while True:")},
        {QStringLiteral("control.for"), QStringLiteral("for … in range(…):")},
        {QStringLiteral("control.sgn"), QStringLiteral("sgn(value)")}};
    // A known control id wins over any signature the entry carries.
    if (forms.contains(id))
        return forms.value(id);
    QString text = entry.value(QLatin1String("signature")).toString();
    if (text.trimmed().isEmpty()) {
        const QJsonValue title = entry.value(QLatin1String("title"));
        // The id stands in only when the title key is absent; a title that is present but empty
        // stays empty.
        text = title.isUndefined() ? id : title.toString();
    }
    // Turns a backslash followed by "n" into a real line break, so that the next line can cut
    // there: "a()\nb()" gives "a()".
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString commandExample(const QJsonObject &entry)
{
    QString text = entry.value(QLatin1String("example")).toString();
    if (text.trimmed().isEmpty())
        text = entry.value(QLatin1String("snippet")).toString();
    // Matches a numbered field and captures its default, so "if ${1:True}:" is shown as "if
    // True:". A field with an empty default does not match and stays as it is.
    static const QRegularExpression placeholder(QStringLiteral("\\$\\{[0-9]+:([^}]+)\\}"));
    text.replace(placeholder, QStringLiteral("\\1"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return text;
}

// Builds the control entries afresh on each call, with the snippet in Python or, for every other
// language, in C. The ids must stay equal to the keys in commandSyntax(), which supplies the short
// form shown for them.
QJsonArray controlSnippets(ProgramLanguage language)
{
    const bool python = language == ProgramLanguage::Python;
    struct Row
    {
        const char *id;
        const char *title;
        const char *python;
        const char *c;
    };
    // Snippets indent with tabs; insertIndented() adapts them to the editor's style.
    static const Row rows[] = {
        {"control.if", "Если", "if ${1:True}:\n\tpass", "if (${1:1}) {\n\t// ...\n}"},
        {"control.ifelse", "Если — иначе", "if ${1:True}:\n\tpass\nelse:\n\tpass",
         "if (${1:1}) {\n\t// ...\n} else {\n\t// ...\n}"},
        {"control.while", "Цикл с условием", "while ${1:False}:\n\tpass", "while (${1:0}) {\n\t// ...\n}"},
        {"control.for", "Цикл со счётчиком", "for i in range(${1:10}):\n\tpass",
         "for (int i = 0; i < ${1:10}; i++) {\n\t// ...\n}"},
    };
    QJsonArray result;
    for (const Row &row : rows) {
        const QString title = QString::fromUtf8(row.title);
        // "name" keeps the untranslated title, while "title" follows the interface language.
        result.append(QJsonObject{{"id", QString::fromLatin1(row.id)},
                                  {"name", title},
                                  {"title", Localization::translate(title)},
                                  {"category", QStringLiteral("Циклы и условия")},
                                  {"basic", true},
                                  {"controlTemplate", true},
                                  {"snippet", QString::fromLatin1(python ? row.python : row.c)}});
    }
    return result;
}

// Fits a multi-line snippet to the line the cursor is on. The first line is left alone because it
// continues the text already there; later lines get that line's indentation in front. With four
// spaces before the cursor, the lines "if x:" and "\tpass" give a second line of eight spaces and
// "pass".
QString insertIndented(const QTextCursor &cursor, const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() == 1)
        return text;
    // Only text left of the cursor counts, so blanks to its right do not add to the indentation.
    const QString prefix = cursor.block().text().left(cursor.positionInBlock());
    int length = 0;
    while (length < prefix.size() && (prefix.at(length) == QLatin1Char(' ') || prefix.at(length) == QLatin1Char('\t')))
        ++length;
    const QString indent = prefix.left(length);
    // Tabs are used only if the current indentation consists of tabs alone; an empty or mixed one
    // selects spaces.
    const bool useTabs = indent.startsWith(QLatin1Char('\t')) && !indent.contains(QLatin1Char(' '));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString &line = lines[i];
        // Blank lines are skipped so that they gain no trailing whitespace.
        if (line.trimmed().isEmpty())
            continue;
        int tabs = 0;
        while (tabs < line.size() && line.at(tabs) == QLatin1Char('\t'))
            ++tabs;
        if (useTabs) {
            int blanks = 0;
            while (tabs + blanks < line.size() && line.at(tabs + blanks) == QLatin1Char(' '))
                ++blanks;
            // Integer division converts whole groups of four: six blanks become one tab, and two
            // blanks remain.
            line.replace(tabs, blanks / 4 * 4, QString(blanks / 4, QLatin1Char('\t')));
        } else {
            // Each leading tab becomes four spaces, so two tabs give eight.
            line.replace(0, tabs, QString(4 * tabs, QLatin1Char(' ')));
        }
        // Added last, so that the conversion above touches only the snippet's own indentation and
        // not the editor's.
        line.prepend(indent);
    }
    return lines.join(QLatin1Char('\n'));
}

// Inserts the snippet at the cursor, replacing any selection, and selects the default of field 1
// so that the user can type over it. Without such a field the cursor stays after the inserted
// text.
void insertCommand(QPlainTextEdit *editor, const QJsonObject &entry)
{
    if (!editor)
        return;
    QTextCursor cursor = editor->textCursor();
    QString text = insertIndented(cursor, entry.value(QLatin1String("snippet")).toString());
    static const QRegularExpression first(QStringLiteral("\\$\\{1:([^}]+)\\}"));
    // Matched after indenting, because indentation shifts the offsets that the selection below
    // relies on.
    const QRegularExpressionMatch match = first.match(text);
    // Read before insertText(), which replaces the selection and moves the cursor.
    const int start = cursor.selectionStart();
    if (match.hasMatch())
        text.replace(match.capturedStart(), match.capturedLength(), match.captured(1));
    cursor.insertText(text);
    if (match.hasMatch()) {
        // The field's start is unchanged by unwrapping, and its new length is that of the default.
        // For "if ${1:True}:" inserted at 100 the match starts at 3 and "True" has 4 characters,
        // so 103 to 107 is selected.
        cursor.setPosition(start + int(match.capturedStart()));
        cursor.setPosition(start + int(match.capturedStart() + match.capturedLength(1)), QTextCursor::KeepAnchor);
    }
    // textCursor() returned a copy, so the selection shows only once it is set back.
    editor->setTextCursor(cursor);
    editor->setFocus();
}

// Adds "referenceHtml" to the commands that have a piece in the file at path. A file that is
// missing, unreadable or too large returns the commands unchanged, so help still works without it.
QJsonArray loadReferenceHtml(const QJsonArray &commands, const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).size() > maxReferenceSize || !file.open(QIODevice::ReadOnly))
        return commands;
    const QString html = QString::fromUtf8(file.read(maxReferenceSize));
    // The lazy body ends a piece at the first closing div, so a piece cannot contain a div of its
    // own. The id must be the first attribute.
    static const QRegularExpression piece(QStringLiteral("<div\\s+id=\"([^\"]+)\"[^>]*>(.*?)</div>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    QHash<QString, QString> pieces;
    for (auto it = piece.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // If an id occurs twice, the later piece replaces the earlier one.
        pieces.insert(match.captured(1), match.captured(2).trimmed());
    }
    QJsonArray result;
    for (const QJsonValue &value : commands) {
        QJsonObject command = value.toObject();
        const QJsonValue reference = command.value(QLatin1String("referenceId"));
        // "referenceId" lets several commands share one piece; without it the command's own id is
        // the key.
        const QString key = reference.isString() ? reference.toString() : command.value(QLatin1String("id")).toString();
        const QString text = pieces.value(key);
        if (!text.isEmpty())
            command.insert(QStringLiteral("referenceHtml"), text);
        result.append(command);
    }
    return result;
}

// Translates only the words of # comments and copies everything else unchanged, including the #
// and the blanks after it.
QString translateCodeComments(const QString &code)
{
    // String literals are listed first so that a # inside one is consumed with the string. In
    // print("#1") # go, only "go" lands in group 1.
    static const QRegularExpression tokens(QStringLiteral(
        "\"\"\"[\\s\\S]*?\"\"\"|'''[\\s\\S]*?'''|\"(?:\\\\.|[^\"\\\\\\n])*\"|'(?:\\\\.|[^'\\\\\\n])*'|#[ \\t]*([^\\r\\n]*)"));
    QString result;
    qsizetype copied = 0;
    for (auto it = tokens.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Group 1 is unset for a string literal. As "copied" does not advance, the literal is
        // copied along with the next stretch of text.
        if (match.capturedStart(1) < 0)
            continue;
        result += code.mid(copied, match.capturedStart(1) - copied);
        result += Localization::translate(match.captured(1));
        copied = match.capturedEnd(1);
    }
    result += code.mid(copied);
    return result;
}

namespace {

// The command's syntax over its reference page, the page's code blocks
// coloured and their comments translated.
QString referenceHelpHtml(const QString &syntax, const QString &reference)
{
    static const QRegularExpression pre(QStringLiteral("<pre\\b[^>]*>(.*?)</pre>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    QString body;
    qsizetype copied = 0;
    for (auto it = pre.globalMatch(reference); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        body += reference.mid(copied, match.capturedStart() - copied);
        // Reduces the block to plain text, dropping markup and decoding entities, so that the
        // comment scan and the highlighter see real code.
        const QString code = QTextDocumentFragment::fromHtml(match.captured()).toPlainText().trimmed();
        body += QStringLiteral("<pre>") + highlightCodeHtml(translateCodeComments(code)) + QStringLiteral("</pre>");
        copied = match.capturedEnd();
    }
    body += reference.mid(copied);
    // The syntax is inserted as given, so the caller must pass it already escaped.
    return QStringLiteral("<p><code>") + syntax + QStringLiteral("</code></p>") + body;
}

// The parameters section ("parameters", else "args"); empty without any.
QString parametersHtml(const QJsonObject &entry)
{
    QJsonArray parameters = entry.value(QLatin1String("parameters")).toArray();
    if (parameters.isEmpty())
        parameters = entry.value(QLatin1String("args")).toArray();
    if (parameters.isEmpty())
        return QString();
    QString page = QStringLiteral("<h3>") + Localization::tr("Параметры") + QStringLiteral("</h3><ul>");
    for (const QJsonValue &value : std::as_const(parameters)) {
        const QJsonObject parameter = value.toObject();
        QString description = parameter.value(QLatin1String("description")).toString();
        if (description.isEmpty())
            description = parameter.value(QLatin1String("label")).toString();
        description = Localization::translate(description);
        page += QStringLiteral("<li><code>") + parameter.value(QLatin1String("name")).toString().toHtmlEscaped()
                + QStringLiteral("</code> — ") + htmlText(description);
        // Tests for the key, not the value, so defaults such as 0 or false are shown too.
        if (parameter.contains(QLatin1String("default")))
            page += QStringLiteral(" (")
                    + Localization::tr("значение в шаблоне %1")
                          .arg(QStringLiteral("<code>")
                               + parameter.value(QLatin1String("default")).toVariant().toString().toHtmlEscaped()
                               + QStringLiteral("</code>"))
                    + QStringLiteral(")");
        page += QStringLiteral("</li>");
    }
    return page + QStringLiteral("</ul>");
}

// The result section ("returns", else a word for "returnType"); empty without one.
QString returnsHtml(const QJsonObject &entry)
{
    QString returns = Localization::translate(entry.value(QLatin1String("returns")).toString());
    if (returns.isEmpty()) {
        const QString type = entry.value(QLatin1String("returnType")).toString();
        if (type == QLatin1String("Number"))
            returns = Localization::tr("Число.");
        else if (type == QLatin1String("Boolean"))
            returns = Localization::tr("Логическое значение.");
        else if (type == QLatin1String("String"))
            returns = Localization::tr("Строка.");
    }
    // An unlisted "returnType" leaves the text empty, and then the whole section with its heading
    // is dropped.
    if (returns.isEmpty())
        return QString();
    return QStringLiteral("<h3>") + Localization::tr("Результат") + QStringLiteral("</h3><p>") + htmlText(returns)
           + QStringLiteral("</p>");
}

// The notes section: "notes" and a word for commands the simulation lacks.
QString notesHtml(const QJsonObject &entry)
{
    QStringList notes;
    const QJsonValue notesValue = entry.value(QLatin1String("notes"));
    if (notesValue.isString())
        notes.append(Localization::translate(notesValue.toString()));
    // toArray() is empty for a string, so a single note is not added twice.
    for (const QJsonValue &note : notesValue.toArray())
        notes.append(Localization::translate(note.toString()));
    const QJsonValue sim = entry.value(QLatin1String("sim"));
    // Only an explicit false adds the remark; a missing "sim" says nothing.
    if (sim.isBool() && !sim.toBool())
        notes.append(Localization::tr("Для этого действия нужен физический робот."));
    // Empty notes go before the check, so that they cannot produce a heading with nothing under
    // it.
    notes.removeAll(QString());
    if (notes.isEmpty())
        return QString();
    // Notes are joined by line breaks, which htmlText() turns into <br>.
    return QStringLiteral("<h3>") + Localization::tr("Особенности") + QStringLiteral("</h3><p>")
           + htmlText(notes.join(QLatin1Char('\n'))) + QStringLiteral("</p>");
}

} // namespace

// A reference page, if attached, replaces the assembled page entirely: description, parameters and
// notes from the entry are then not shown.
QString commandHelpHtml(const QJsonObject &entry)
{
    const QString syntax = commandSyntax(entry).toHtmlEscaped();
    const QString reference = entry.value(QLatin1String("referenceHtml")).toString();
    if (!reference.isEmpty())
        return referenceHelpHtml(syntax, Localization::translateHtml(reference));
    const QJsonValue titleValue = entry.value(QLatin1String("title"));
    // Without a title the heading uses the unescaped syntax, because the title is escaped when the
    // page is built.
    const QString title = titleValue.isString() ? Localization::translate(titleValue.toString()) : commandSyntax(entry);
    QString page = QStringLiteral("<h2>") + title.toHtmlEscaped() + QStringLiteral("</h2><p>")
                   + htmlText(Localization::translate(entry.value(QLatin1String("description")).toString()))
                   + QStringLiteral("</p><h3>") + Localization::tr("Синтаксис") + QStringLiteral("</h3><pre>") + syntax
                   + QStringLiteral("</pre>");
    // The section helpers return an empty string when they have nothing to show, so they can be
    // appended without a check.
    page += parametersHtml(entry);
    page += returnsHtml(entry);
    const QString example = commandExample(entry);
    if (!example.isEmpty())
        page += QStringLiteral("<h3>") + Localization::tr("Пример") + QStringLiteral("</h3><pre>")
                + highlightCodeHtml(example) + QStringLiteral("</pre>");
    page += notesHtml(entry);
    return page;
}
} // namespace studio::CommandBrowser
