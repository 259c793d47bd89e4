/*
 * Renders EV3 command records as HTML pages with highlighted code samples and supplies the word
 * lists that go with them. highlightCodeHtml walks the code once from left to right:
 * commentOrLiteralEnd gets the first look at each position, then numbers and words are tried, and
 * the slice found is escaped and appended. Word sets are built once and kept, while the palette is
 * built again for each highlighted text, so a changed theme or colour setting shows in the next
 * rendering. ev3CommandHelpHtml places the highlighted signature and example among the translated
 * texts of one record.
 */
#include "editor/Ev3CommandPage.h"

#include "core/WordChars.h"
#include "editor/CommandCategories.h"
#include "core/Localization.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <algorithm>

namespace studio {

QStringList ev3TypeWords()
{
    QStringList list;
    // The definition table is expanded inside the initialiser list: EV3_TYPE yields a quoted word
    // with a comma, and the other macros yield nothing. The macros are undefined afterwards
    // because constantWords includes the same table with different definitions.
    for (const char *word : {
#define EV3_TYPE(word, type) #word,
#define EV3_CONSTANT(cppType, spelling, value)
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)
#define EV3_ALIAS EV3_FUNCTION
#include "core/EV3Library.def"
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE
         })
        list.append(QString::fromLatin1(word));
    return list;
}

namespace {

bool colouredCommandsSetting()
{
    // Read from the settings at each call, with colouring on when nothing has been stored.
    return QSettings().value(QStringLiteral("commands/coloured"), true).toBool();
}

QSet<QString> wordSet(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *w : words)
        set.insert(QString::fromLatin1(w));
    return set;
}

const QSet<QString> &keywords()
{
    // Besides the C++ words this holds "task", which is therefore coloured as a keyword even if
    // the command table has an entry of that name.
    static const QSet<QString> set = wordSet({"alignas",      "alignof",
                                              "asm",          "auto",
                                              "break",        "case",
                                              "catch",        "class",
                                              "const",        "constexpr",
                                              "const_cast",   "continue",
                                              "decltype",     "default",
                                              "delete",       "do",
                                              "dynamic_cast", "else",
                                              "enum",         "explicit",
                                              "export",       "extern",
                                              "false",        "for",
                                              "friend",       "if",
                                              "inline",       "mutable",
                                              "namespace",    "new",
                                              "noexcept",     "nullptr",
                                              "operator",     "private",
                                              "protected",    "public",
                                              "register",     "reinterpret_cast",
                                              "return",       "sizeof",
                                              "static",       "static_assert",
                                              "static_cast",  "struct",
                                              "switch",       "template",
                                              "this",         "thread_local",
                                              "throw",        "true",
                                              "try",          "typedef",
                                              "typeid",       "typename",
                                              "union",        "using",
                                              "virtual",      "volatile",
                                              "while",        "task",
                                              "override",     "final"});
    return set;
}

const QSet<QString> &typeWords()
{
    // Joins the fixed C++ type names with the EV3 types from the definition table, so a type added
    // there is highlighted without a change here.
    static const QSet<QString> set = [] {
        QSet<QString> words =
            wordSet({"bool", "char", "char16_t", "char32_t", "double", "float", "int", "long", "short", "signed",
                     "unsigned", "void", "wchar_t", "ColorID", "string", "int64_t", "size_t", "vector", "array"});
        for (const QString &word : ev3TypeWords())
            words.insert(word);
        return words;
    }();
    return set;
}

// The EV3 names of ev3.h, from the tables the builds are held to; the part
// after "::" of a qualified spelling is the word the highlighter meets.
const QSet<QString> &constantWords()
{
    static const QSet<QString> set = [] {
        QSet<QString> words;
        // Two tables feed one list: names from the first, and only the constants from the second,
        // whose type and function macros expand to nothing.
        for (const char *spelling : {
#define EV3_NAME(cppType, vmType, spelling, value) #spelling,
#include "core/EV3Names.def"
#undef EV3_NAME
#define EV3_TYPE(word, type)
#define EV3_CONSTANT(cppType, spelling, value) #spelling,
#define EV3_FUNCTION(name, result, parameters, python, least, fullest)
#define EV3_ALIAS EV3_FUNCTION
#include "core/EV3Library.def"
#undef EV3_ALIAS
#undef EV3_FUNCTION
#undef EV3_CONSTANT
#undef EV3_TYPE
             }) {
            const QString text = QString::fromLatin1(spelling);
            // Keeps what follows the last colon, so "A::B" becomes "B". Without a colon
            // lastIndexOf gives -1, the start becomes 0 and the whole spelling stays.
            words.insert(text.mid(text.lastIndexOf(QLatin1Char(':')) + 1));
        }
        return words;
    }();
    return set;
}

// Each line in the interface language, as the reference's texts are kept.
QString translatedLines(const QString &text)
{
    // Each line is a separate translation key. Empty lines survive the split, so the line count
    // and paragraph spacing stay the same.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = Localization::translate(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

namespace {

// The colours of the reference's code samples.
struct CodePalette
{
    // Governs command and call colours only; comments, strings, numbers, types, keywords and
    // constants keep theirs when it is off.
    bool coloured = false;
    // Keyed by call name, qualifiers included. With colouring off the keys are still there but
    // hold invalid colours, which are output as plain text.
    QHash<QString, QColor> commandColours;
    QColor comment;
    QColor string;
    QColor directive;
    QColor number;
    QColor type;
    QColor keyword;
    QColor constant;
    QColor call;
};

CodePalette codePalette(bool light)
{
    CodePalette palette;
    palette.coloured = colouredCommandsSetting();
    // Entries may share a call name; the last one in table order then decides the colour.
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable())
        palette.commandColours.insert(ev3CommandCallName(entry),
                                      palette.coloured ? themedCategoryColor(entry.color, light) : QColor());
    palette.comment = themeColor("#67778e", "#59675f", light);
    palette.string = themeColor("#c3e88d", "#456b1f", light);
    palette.directive = themeColor("#89ddff", "#225e85", light);
    palette.number = themeColor("#f78c6c", "#a6411d", light);
    palette.type = light ? QColor(0, 110, 101) : QColor(128, 212, 198);
    palette.keyword = themeColor("#c792ea", "#8250a8", light);
    palette.constant = themeColor("#f0ce80", "#875e0e", light);
    palette.call = themeColor("#a5bff1", "#3562a8", light);
    return palette;
}

bool startsLine(const QString &code, int i)
{
    // Walks back over blanks to a newline or the start of the text, so an indented '#' still
    // counts as starting its line, while one behind other code does not.
    for (int k = i - 1; k >= 0; --k) {
        if (code.at(k) == QLatin1Char('\n'))
            return true;
        if (!code.at(k).isSpace())
            return false;
    }
    return true;
}

// The end of a comment, string literal or directive that starts at i (with its colour), else -1.
int commentOrLiteralEnd(const QString &code, int i, const CodePalette &palette, QColor &colour)
{
    // The returned end is exclusive, and colour is set only when a token is recognised. The caller
    // relies on -1 to go on with numbers and words.
    const int size = int(code.size());
    const QChar c = code.at(i);
    const QChar next = i + 1 < size ? code.at(i + 1) : QChar();
    int end = -1;
    if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
        // A backslash at the end of the line carries the comment on, as the compiler reads it.
        end = i;
        // The search begins one past the previous hit, so a newline behind a backslash is stepped
        // over. The comment stops before its closing newline, which is left for the caller.
        do {
            end = int(code.indexOf(QLatin1Char('\n'), end + 1));
        } while (end > 0 && code.at(end - 1) == QLatin1Char('\\'));
        if (end < 0)
            end = size;
        colour = palette.comment;
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const int close = int(code.indexOf(QLatin1String("*/"), i + 2));
        end = close < 0 ? size : close + 2;
        colour = palette.comment;
    } else if (c == QLatin1Char('R') && next == QLatin1Char('"')) {
        const int open = int(code.indexOf(QLatin1Char('('), i + 2));
        colour = palette.string;
        // A raw string delimiter has at most 16 characters, so the parenthesis can be no more than
        // 18 places from the R. Otherwise only the R and the quote are coloured, and scanning goes
        // on behind them.
        if (open < 0 || open - i > 18) {
            end = i + 2;
        } else {
            // The literal closes only at its own delimiter. For R"x(a)x" the parenthesis is at 3,
            // the closer )x" has three characters and is found at 5, so the end is 8; a plain
            // quote inside would not stop it.
            const QString closer = QLatin1Char(')') + code.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const int close = int(code.indexOf(closer, open + 1));
            end = close < 0 ? size : close + int(closer.size());
        }
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        int k = i + 1;
        // A backslash takes the next character with it, so an escaped quote does not close the
        // literal. That step can carry k beyond the text, which is why the end is capped at size.
        while (k < size && code.at(k) != c)
            k += code.at(k) == QLatin1Char('\\') ? 2 : 1;
        end = std::min(size, k + 1);
        colour = palette.string;
    } else if (c == QLatin1Char('#') && startsLine(code, i)) {
        end = i + 1;
        // Colours the '#' and the letters and blanks behind it: in "#include <cmath>" it stops at
        // '<'. The newline needs its own test because isSpace() accepts it too.
        while (end < size && code.at(end) != QLatin1Char('\n') && (code.at(end).isLetter() || code.at(end).isSpace()))
            ++end;
        colour = palette.directive;
    }
    return end;
}

int numberEnd(const QString &code, int i)
{
    // Matched anchored at the token start; digit separators (1'000) belong to the number.
    static const QRegularExpression numberPattern(QStringLiteral(
        "(?:0[xX][0-9a-fA-F]+(?:'[0-9a-fA-F]+)*|0[bB][01]+(?:'[01]+)*|(?:\\d+(?:'\\d+)*(?:\\.(?:\\d+(?:'\\d+)*)?)?"
        "|\\.\\d+(?:'\\d+)*)(?:[eE][+-]?\\d+(?:'\\d+)*)?)[uUlLfF]*"));
    // The hexadecimal and binary forms stand before the decimal one; otherwise "0x1F" would match
    // as just "0". Anchoring at i stops the pattern from finding a later number.
    const QRegularExpressionMatch match =
        numberPattern.match(code, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    // Falls back to one character when nothing matches, as with a non-ASCII digit that isDigit()
    // accepts and \d does not, so the caller still moves forward.
    return match.hasMatch() && match.capturedLength() > 0 ? i + int(match.capturedLength()) : i + 1;
}

// A type, keyword, constant, command or (with coloured commands) a called name's colour, else none.
QColor wordColour(const QString &code, int i, int end, const CodePalette &palette)
{
    const int size = int(code.size());
    const QString word = code.mid(i, end - i);
    // The order of the tests settles words found in several sets: type, keyword, constant, then
    // command.
    if (typeWords().contains(word))
        return palette.type;
    if (keywords().contains(word))
        return palette.keyword;
    if (constantWords().contains(word))
        return palette.constant;
    // Tests for the key and not for a valid colour. With colouring off, a known command returns
    // here with no colour.
    if (palette.commandColours.contains(word))
        return palette.commandColours.value(word);
    // The scanner meets "std" and "sin" as separate words, but the command is stored as
    // "std::sin". For a word right behind "::" the prefix is put back before the lookup; the
    // actual qualifier is not compared.
    if (i >= 2 && code.mid(i - 2, 2) == QLatin1String("::")
        && palette.commandColours.contains(QStringLiteral("std::") + word))
        return palette.commandColours.value(QStringLiteral("std::") + word);
    if (palette.coloured) {
        // An unknown word counts as a call if the next character that is not blank is '(', so "run
        // (" is coloured like "run(".
        int k = end;
        while (k < size && code.at(k).isSpace())
            ++k;
        if (k < size && code.at(k) == QLatin1Char('('))
            return palette.call;
    }
    return QColor();
}

} // namespace

QString highlightCodeHtml(const QString &code, bool light)
{
    if (code.isEmpty())
        return {};
    const CodePalette palette = codePalette(light);
    QString html;
    const int size = int(code.size());
    int i = 0;
    while (i < size) {
        const QChar c = code.at(i);
        const QChar next = i + 1 < size ? code.at(i + 1) : QChar();
        QColor colour;
        // Comments and literals must be tried first: words and digits inside them would otherwise
        // get colours of their own, and the R of a raw string would be read as a word.
        int end = commentOrLiteralEnd(code, i, palette, colour);
        if (end < 0) {
            // One plain character is the default for blanks and operators. It also makes sure i
            // grows on each pass, so the loop ends.
            end = i + 1;
            if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
                end = numberEnd(code, i);
                colour = palette.number;
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                while (end < size && isWordChar(code.at(end)))
                    ++end;
                colour = wordColour(code, i, end, palette);
            }
        }
        // The slices join without gaps or overlaps, since the next one starts where this one ends;
        // the visible text therefore equals the input.
        appendColoredHtmlSpan(html, code, i, end - i, colour);
        i = end;
    }
    return html;
}

QString highlightCodeHtml(const QString &code)
{
    return highlightCodeHtml(code, catalogLightTheme());
}

QString ev3CommandHelpHtml(const Ev3CommandHelp &entry, bool light)
{
    // An empty name stands for no command and gives an empty string, not a page with blank
    // sections.
    if (entry.name.isEmpty())
        return {};
    const QString text = light ? QStringLiteral("#20312d") : QStringLiteral("#dce6f2");
    // With command colours off, the heading and the bar beside the note take the ordinary text
    // colour.
    const QString accent = colouredCommandsSetting() ? themedCategoryColor(entry.color, light).name() : text;
    const QString style =
        QStringLiteral(
            "body{background:%1;color:%2;font-family:'Segoe UI',sans-serif;font-size:11pt;margin:22px;}h1{"
            "font-size:20pt;margin:0 0 5px;color:%3;}h2{font-size:12pt;color:%4;margin:20px 0 7px;}.category{"
            "color:%5;margin-bottom:18px;}code,pre{font-family:Consolas,monospace;}pre{background:%6;color:%2;"
            "border:1px solid %7;padding:13px;white-space:pre-wrap;}.note{border-left:3px solid %3;background:"
            "%8;padding:12px;}.signature{font-size:12pt;}")
            .arg(light ? QStringLiteral("#d8ddd4") : QStringLiteral("#14202e"), text, accent,
                 light ? QStringLiteral("#174b42") : QColor(186, 208, 230).name(),
                 light ? QStringLiteral("#65756f") : QStringLiteral("#93a9c1"),
                 light ? QStringLiteral("#e5e8df") : QStringLiteral("#0d1620"),
                 light ? QStringLiteral("#c5d0c1") : QStringLiteral("#344960"),
                 light ? QStringLiteral("#e5e8df") : QStringLiteral("#1b2b3e"));
    // Sensor entries show both levels, for example "Датчики · Гироскоп". The parts are translated
    // separately, so the combined text needs no translation of its own.
    QString category = Localization::translate(entry.category);
    if (!entry.sensorCategory.isEmpty())
        category += QStringLiteral(" · ") + Localization::translate(entry.sensorCategory);
    // The order of the arguments below must follow these numbers: headings and texts alternate
    // from %7 on. The signature and example are highlighted as code and are not translated.
    const QString page = QStringLiteral(
        "<!doctype html><html lang='%1'><head><meta charset='utf-8'><style>%2</style></head><body><h1>%3</h1><div "
        "class='category'>%4</div><pre class='signature'>%5</pre><p>%6</p><h2>%7</h2><p>%8</p><h2>%9</h2><p>%10</p>"
        "<h2>%11</h2><pre>%12</pre><h2>%13</h2><div class='note'>%14</div></body></html>");
    // One multi-argument call: the texts themselves may hold "%1".
    return page.arg(Localization::currentLanguage(), style, htmlWithLineBreaks(Localization::translate(entry.title)),
                    htmlWithLineBreaks(category), highlightCodeHtml(entry.signature, light),
                    htmlWithLineBreaks(translatedLines(entry.description)), Localization::tr("Параметры"),
                    htmlWithLineBreaks(translatedLines(entry.parameters)), Localization::tr("Результат"),
                    htmlWithLineBreaks(translatedLines(entry.returns)), Localization::tr("Пример"),
                    highlightCodeHtml(entry.example, light), Localization::tr("Как использовать"),
                    htmlWithLineBreaks(translatedLines(entry.notes)));
}

QString ev3CommandHelpHtml(const Ev3CommandHelp &entry)
{
    // Uses the theme reported at the time of the call; a page already produced does not change
    // with it.
    return ev3CommandHelpHtml(entry, catalogLightTheme());
}

QStringList ev3CommandCallNames()
{
    QStringList names;
    QSet<QString> seen;
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
        // Entries of this category are left out of the name list, though they stay in the table
        // for lookups and highlighting.
        if (entry.category == QStringLiteral("Отладка 2D"))
            continue;
        const QString name = ev3CommandCallName(entry);
        // Several entries can lead to the same call name, such as variants that differ only in
        // their parameters; the name is listed once.
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    // Sorted without regard to case, so "std::sin" stands among the names in S instead of behind
    // those with capitals. This gives up the table order.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace studio
