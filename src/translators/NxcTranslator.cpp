/*
 * Turns an NXC program into C++ that compiles against the kelvaris::nxc runtime. translateNxcFile
 * reads the file, translateNxcProgram checks the controller and brings the port block up to date,
 * and NxcTranslator::translate scans the text and runs a FileTranslation over it. That object
 * checks the tokens, gathers edits against the unchanged source and applies them in one go. Quoted
 * headers go through translate recursively, and their tasks, macros, functions and calls collect
 * in the shared NxcTranslator before the including file is checked. A refusal is thrown as Failure
 * and becomes the error text in translate.
 */
#include "translators/NxcTranslator.h"
#include "core/RobotKinds.h"
#include "projects/ProjectFiles.h"

#include "sources/CPortBlocks.h"
#include "sources/NxcScan.h"
#include "translators/NbcCompiler.h"

#include "core/FileRead.h"
#include "core/Localization.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace studio {

namespace {

// The leading "::" starts the lookup at global scope, so a namespace or name in the program can't
// redirect it.
const QString ns = QStringLiteral("::kelvaris::nxc::");

// A word between one of these and "(" is taken for a function's name by collectNames and
// collectCallGraph.
const QSet<QString> &typeNames()
{
    static const QSet<QString> set = wordSet("int float bool byte long short char string void");
    return set;
}

const QSet<QString> &arrayElementTypes()
{
    static const QSet<QString> set = wordSet("int float bool byte long short char string");
    return set;
}

// These words become runtime types, "int" turning into "::kelvaris::nxc::int_t", so their width is
// the runtime's choice and not the host compiler's.
const QSet<QString> &integerTypes()
{
    static const QSet<QString> set = wordSet("int short long char");
    return set;
}

// Words that may stand before "(" without being a call; checkCalls would otherwise refuse "if ("
// as an unknown function.
const QSet<QString> &callKeywords()
{
    static const QSet<QString> set = wordSet("if while for switch until repeat defined return");
    return set;
}

// Compared with whole tokens wherever they stand, so a variable named "new" or "priority" is
// refused as well.
const QSet<QString> &nxcUnsupportedWords()
{
    static const QSet<QString> set = wordSet(
        "asm asminclude namespace class template new delete throw try catch public private protected using std "
        "nullptr auto constexpr operator virtual dynamic_cast reinterpret_cast static_cast const_cast sizeof wchar_t "
        "thread_local union safecall compchktype compchkvalue syscall exitto priority Precedes Follows");
    return set;
}

// Include lines of these are dropped in both the <> and the quoted form, because mainProgram
// includes the runtime in their place.
const QSet<QString> &systemHeaders()
{
    static const QSet<QString> set = wordSet("NXCDefs.h NBCCommon.h KelvarisNXT.h");
    return set;
}

// First parts of NXC's constant names: an upper-case name that starts with
// one of them and that neither the tables, the runtime nor the program know
// is refused at its line instead of reaching the C++ compiler.
const QSet<QString> &constantPrefixes()
{
    static const QSet<QString> set = wordSet(
        "OUT IN LCD SENSOR RESET DRAW INPUT MS NXTSERVO LDR BTNSTATE BTN SEC MIN TONE NOTE SOUND UI IO UF FONT TEXTLINE "
        "DISPLAY LOWSPEED CS COM OPARR LR");
    return set;
}

bool looksLikeNxcConstant(const QString &word)
{
    // The first group can't hold an underscore, so "OUT_AB" is looked up as "OUT" and recognised.
    // "MY_LIMIT" has the shape but no listed prefix, and a bare "OUT" lacks the second part;
    // neither counts.
    static const QRegularExpression shape(QStringLiteral("^([A-Z][A-Z0-9]*)(_[A-Z0-9]+)+$"));
    const QRegularExpressionMatch m = shape.match(word);
    return m.hasMatch() && constantPrefixes().contains(m.captured(1));
}

// Thrown to abandon a file at its first refusal and caught in NxcTranslator::translate, so it
// doesn't cross from a header into the file that includes it.
struct Failure
{
    QString message;
};

// The edits of one file, applied once at the end from the back.
struct EditList
{
    // Positions refer to the original source, which is why passes may add edits in any order.
    QList<NxcEdit> edits;
    // Half-open spans of replaced text. Insertions have length 0 and leave no span, so a token
    // next to one can still be rewritten.
    QList<std::pair<int, int>> ranges;

    void add(int position, int length, const QString &text)
    {
        edits.append({position, length, text});
        if (length > 0)
            ranges.append({position, position + length});
    }
    // Lets a later pass skip a token that an earlier edit has already replaced.
    bool covers(int position) const
    {
        return std::any_of(ranges.begin(), ranges.end(), [position](const std::pair<int, int> &r) {
            return position >= r.first && position < r.second;
        });
    }
    QString apply(QString source) const
    {
        QList<int> order(edits.size());
        for (int k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [this](int a, int b) {
            const NxcEdit &x = edits[a];
            const NxcEdit &y = edits[b];
            if (x.position != y.position)
                return x.position > y.position;
            // At one position the replacement goes first and the insertion second, which puts the
            // inserted text in front. In "while (f())" the opening of Condition thus lands before
            // the rewritten "f".
            if (x.length != y.length)
                return x.length > y.length;
            // Of two insertions at one position the later one is applied first, so the texts end
            // up in the order they were added. rewriteFor relies on this.
            return a > b;
        });
        // The lowest position changed so far. After an edit at 10, a replacement at 8 of length 4
        // would end at 12 and is skipped as overlapping; one of length 2 ends at 10 and is
        // applied.
        int limit = int(source.size()) + 1;
        for (int k : order) {
            const NxcEdit &e = edits[k];
            if (e.position + e.length > limit && e.length > 0)
                continue;
            source.replace(e.position, e.length, e.text);
            limit = std::min(limit, e.position);
        }
        return source;
    }
};

// `from` is the token after the opening parenthesis, hence the starting depth of 1. Returns the
// index of the closing one, or -1 when the text ends first.
int matchingParenthesis(const QList<NxcToken> &tokens, int from)
{
    int depth = 1;
    for (int k = from; k < tokens.size(); ++k) {
        if (tokens[k].text == QLatin1String("("))
            ++depth;
        else if (tokens[k].text == QLatin1String(")") && --depth == 0)
            return k;
    }
    return -1;
}

} // namespace

// Names checkConstantNames accepts besides nxcConstants(). Being listed here does not make
// rewriteWords put the runtime's namespace in front of them.
const QSet<QString> &nxcConstantFamilies()
{
    static const QSet<QString> set = [] {
        QSet<QString> names;
        for (int n = 1; n <= 4; ++n)
            names.insert(QStringLiteral("SENSOR_%1").arg(n));
        for (int ms : {1,  2,  3,   4,   5,   6,   7,   8,   9,   10,  20,  30,  40,  50,  60, 70,
                       80, 90, 100, 150, 200, 250, 300, 350, 400, 450, 500, 600, 700, 800, 900})
            names.insert(QStringLiteral("MS_%1").arg(ms));
        for (int sec : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 30})
            names.insert(QStringLiteral("SEC_%1").arg(sec));
        names.insert(QStringLiteral("MIN_1"));
        const char *notes[] = {"C", "CS", "D", "DS", "E", "F", "FS", "G", "GS", "A", "AS", "B"};
        // Octave 3 starts at index 9, the "A", so the range runs from TONE_A3 to TONE_B7: 3 names
        // and then 4 times 12, 51 in all.
        for (int octave = 3; octave <= 7; ++octave)
            for (int k = octave == 3 ? 9 : 0; k < 12; ++k)
                names.insert(QStringLiteral("TONE_%1%2").arg(QLatin1String(notes[k])).arg(octave));
        return names;
    }();
    return set;
}

QString cStringLiteral(const QString &path)
{
    QString text = QDir::fromNativeSeparators(path);
    // Backslashes are doubled first; done after the quotes, this would also double the backslashes
    // that escape them. Some can remain after fromNativeSeparators, since outside Windows a
    // backslash is an ordinary character in a file name.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// An unchanged file is not touched, so its modification time stays and a build that goes by times
// needn't compile it again. The size comparison saves reading a file that can't match.
bool writeFileIfChanged(const QString &path, const QString &text, QString *error)
{
    const QByteArray bytes = text.toUtf8();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
        return true;
    // Closed before it is replaced, because Windows can refuse to replace a file that is still
    // open.
    existing.close();
    return writeFileAtomically(path, bytes, error);
}

// The form of a compiler message, "a.nxc:4:1: error: ...", with the column fixed at 1 because
// callers know just the line.
QString nxcErrorText(const QString &file, int line, const QString &text)
{
    return QStringLiteral("%1:%2:1: error: %3").arg(file).arg(line).arg(text);
}

namespace {

// One file's translation: its checks, then its edits, in the order the
// refusals are reported.
class FileTranslation
{
public:
    // Source, file name and scan are kept as references, so they must outlive the object; in
    // translate they do, as it is a temporary there that ends with run.
    FileTranslation(NxcTranslator &translator, const QString &source, const QString &fileName, bool isMain, int depth,
                    const NxcScan &scan)
        : translator(translator)
        , source(source)
        , fileName(fileName)
        , isMain(isMain)
        , depth(depth)
        , scan(scan)
        , t(scan.tokens)
        , count(int(scan.tokens.size()))
    {}

    // False when an included header failed (its error is the translator's).
    bool run(QString *output);

private:
    Failure located(int line, const QString &text) const { return Failure{nxcErrorText(fileName, line, text)}; }
    void refuseOpenBlock() const;
    bool translateIncludes();
    bool generateHeader(const QString &path);
    void collectTasks();
    void collectNames();
    void checkCalls() const;
    void checkConstantNames() const;
    void collectCallGraph();
    void refuseRecursion() const;
    void refusePointersAndCasts() const;
    void rewriteArrays();
    void rewriteArray(int n);
    void rewriteWords();
    void rewriteStartStop(int i);
    void rewriteLoopCondition(int i);
    void rewriteFor(int i);
    void markFloatLiterals();
    QString mainProgram(const QString &edited) const;

    // Shared by the main file and its headers; what one file adds here is seen by those translated
    // after it.
    NxcTranslator &translator;
    const QString &source;
    const QString &fileName;
    const bool isMain;
    // Include nesting, 0 for the main program; headers get one more, and translate refuses a chain
    // that is too deep.
    const int depth;
    const NxcScan &scan;
    const QList<NxcToken> &t;
    const int count;
    EditList edits;
    QMap<QString, QString> fileTasks; // this file's tasks, then the run's
    QSet<QString> fileMacros;         // the run's macros so far
    QSet<QString> fileFunctions;      // the run's functions so far
};

bool FileTranslation::run(QString *output)
{
    refuseOpenBlock();
    // Headers come before this file's own names, so their tasks, functions and macros are known
    // when the calls below are checked.
    if (!translateIncludes())
        return false;
    collectTasks();
    collectNames();
    checkCalls();
    checkConstantNames();
    collectCallGraph();
    // Checked once, in the main file, when the graph also holds the definitions from the headers.
    if (isMain)
        refuseRecursion();
    refusePointersAndCasts();
    // Arrays must go before words. rewriteWords would replace the element type first, and
    // rewriteArrays would then skip the declaration as covered.
    rewriteArrays();
    rewriteWords();
    markFloatLiterals();
    const QString edited = edits.apply(source);
    *output = isMain ? mainProgram(edited) : edited;
    return true;
}

// A block left open at the end of the file is reported at its "{": the
// compiler would name the entry code that follows the program. Braces in
// preprocessor lines (a macro may open a block) skip the check.
void FileTranslation::refuseOpenBlock() const
{
    // Lines of the blocks still open, innermost last.
    QList<int> open;
    for (const NxcToken &token : t) {
        if (token.text != QLatin1String("{") && token.text != QLatin1String("}"))
            continue;
        // On the first line lastIndexOf gives -1, which makes the start 0. Source positions are
        // used to index scan.code here, so the two must correspond character by character.
        const int lineStart = int(source.lastIndexOf(QLatin1Char('\n'), token.position)) + 1;
        const QStringView before = QStringView(scan.code).mid(lineStart, token.position - lineStart).trimmed();
        const QStringView previous =
            lineStart > 1 ? QStringView(scan.code).left(lineStart - 1).trimmed() : QStringView();
        // Gives up on the whole file, since a brace in a macro may have its partner where the
        // macro is used and counting can't settle it.
        if (before.startsWith(QLatin1Char('#')) || previous.endsWith(QLatin1Char('\\')))
            return;
        if (token.text == QLatin1String("{"))
            open.append(token.line);
        else if (!open.isEmpty())
            open.removeLast();
    }
    if (!open.isEmpty())
        throw located(open.last(), Localization::tr("Блок «{» не закрыт: не хватает «}»."));
}

// System headers dropped, local ones translated into generated headers of
// their own and included from there.
bool FileTranslation::translateIncludes()
{
    static const QRegularExpression includePattern(
        QStringLiteral("^[ \\t]*#[ \\t]*include[ \\t]*([<\"])([^>\"\\r\\n]+)[>\"]"),
        QRegularExpression::MultilineOption);
    for (auto it = includePattern.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart());
        const int hash = int(source.indexOf(QLatin1Char('#'), start));
        // The pattern runs over the source, so it also finds text the scan has blanked. Where
        // scan.code is blank up to and including the "#", the match is no directive.
        if (QStringView(scan.code).mid(start, hash - start + 1).trimmed().isEmpty())
            continue;
        const QString name = m.captured(2);
        // The match ends at the closing quote or bracket, so removing it keeps the line break and
        // the numbering of the lines below.
        if (systemHeaders().contains(name)) {
            edits.add(start, int(m.capturedLength()), QString());
            continue;
        }
        if (m.captured(1) == QLatin1String("<"))
            throw located(1 + int(QStringView(source).left(start).count(QLatin1Char('\n'))),
                          Localization::tr("В 2D доступны NXCDefs.h и локальные заголовки NXC; библиотека %1 не "
                                           "поддерживается.")
                              .arg(name));
        // Resolved against the folder of the including file. The canonical path is empty for a
        // missing file and the same for different spellings of one header, which makes it fit as
        // the key of both tables below.
        const QString path = QFileInfo(QFileInfo(fileName).absoluteDir(), name).canonicalFilePath();
        if (path.isEmpty())
            throw Failure{Localization::tr("Не найден заголовок NXC: ") + name};
        // A header enters generatedHeaders when it is finished, so one that includes itself,
        // directly or through others, is still in progress and is caught here instead of
        // recursing.
        if (translator.headersInProgress.contains(path))
            throw Failure{Localization::tr("Циклическое включение заголовка NXC: ") + path};
        // A header included again reuses the generated file; translating it twice would report its
        // tasks as declared in several files.
        if (!translator.generatedHeaders.contains(path) && !generateHeader(path))
            return false;
        edits.add(start, int(m.capturedLength()),
                  QStringLiteral("#include ") + cStringLiteral(translator.generatedHeaders.value(path)));
    }
    return true;
}

// The header at `path` translated and written once per run, under a name
// from its path's digest.
bool FileTranslation::generateHeader(const QString &path)
{
    QFile header(path);
    // The size is tested before reading. A missing file has size 0 and passes this part, then
    // fails to open.
    if (header.size() > nxcMaxSourceBytes || !openRegularFile(header, path, nullptr))
        throw Failure{Localization::tr("Не удалось прочитать заголовок NXC: ") + path};
    // The first 16 hex digits of the path's SHA-256. Headers of the same name in different folders
    // get separate files, while one path keeps its name from run to run and writeFileIfChanged can
    // leave it alone.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString generated =
        QDir(translator.outputFolder).filePath(QStringLiteral("include-") + digest + QStringLiteral(".hpp"));
    translator.headersInProgress.insert(path);
    QString headerOutput;
    const bool ok = translator.translate(QString::fromUtf8(header.readAll()), path, &headerOutput, false, depth + 1);
    translator.headersInProgress.remove(path);
    // The nested translate has already stored its message in the translator; a Failure thrown here
    // would replace it.
    if (!ok)
        return false;
    QString writeError;
    if (!writeFileIfChanged(generated,
                            QStringLiteral("#pragma once\n#line 1 ") + cStringLiteral(path) + QLatin1Char('\n')
                                + headerOutput,
                            &writeError))
        throw Failure{writeError};
    // Recorded after the write succeeded, so an include never points to a header that could not be
    // written.
    translator.generatedHeaders.insert(path, generated);
    return true;
}

// Refuses the words NXC lacks and C++'s namespaces; the file's tasks become
// functions, named apart from the program's own.
void FileTranslation::collectTasks()
{
    for (int i = 0; i < count; ++i) {
        if (edits.covers(t[i].position))
            continue;
        const QString &w = t[i].text;
        if (nxcUnsupportedWords().contains(w))
            throw located(t[i].line, Localization::tr("Конструкция %1 пока не поддерживается адаптером NXC для 2D. Для "
                                                      "сборки программы NXT используй NBC.")
                                         .arg(w));
        if (w == QLatin1String("task") && t[i].isWord) {
            // The name must be followed directly by "()": a task takes no parameters, and the
            // bounds check keeps the look ahead inside the list.
            if (!(i + 3 < count && t[i + 1].isWord && t[i + 2].text == QLatin1String("(")
                  && t[i + 3].text == QLatin1String(")")))
                throw located(t[i].line, Localization::tr("Задача NXC объявляется как task имя()."));
            const QString name = t[i + 1].text;
            // The file's own tasks are tested first, so a repeat in one file and a clash with
            // another file get different messages.
            if (fileTasks.contains(name))
                throw located(t[i].line, Localization::tr("Задача объявлена дважды: ") + name);
            if (translator.tasks.contains(name))
                throw located(t[i].line, Localization::tr("Задача объявлена в нескольких файлах: ") + name);
            // The prefix turns "main" into "kv_nxc_task_main", leaving C++'s own main free for the
            // entry that mainProgram adds.
            fileTasks.insert(name, QStringLiteral("kv_nxc_task_") + name);
            translator.tasks.insert(name, QStringLiteral("kv_nxc_task_") + name);
            // Replaces the word "task" alone; the name after it is rewritten later by
            // rewriteWords, together with its uses.
            edits.add(t[i].position, t[i].length, QStringLiteral("void"));
        } else if (w == QLatin1String(":") && i + 1 < count && t[i + 1].text == QLatin1String(":")) {
            throw located(t[i].line, Localization::tr("Пространства имён C++ не являются синтаксисом NXC."));
        }
    }
    // Tested before the run's tasks are merged in, so a task main found in a header does not
    // satisfy it.
    if (isMain && !fileTasks.contains(QStringLiteral("main")))
        throw located(1, Localization::tr("В программе NXC нужна задача task main()."));
    // From here on the map also holds the headers' tasks, so this file can start them and
    // mainProgram can declare them.
    for (auto it = translator.tasks.begin(); it != translator.tasks.end(); ++it)
        fileTasks.insert(it.key(), it.value());
}

// The macros and functions of this file, added to those of every file of
// the run so far.
void FileTranslation::collectNames()
{
    // Searches scan.code and not the source, so text the scan has blanked defines no macro.
    static const QRegularExpression definePattern(
        QStringLiteral("^[ \\t]*#[ \\t]*define[ \\t]+([A-Za-z_][A-Za-z_0-9]*)"), QRegularExpression::MultilineOption);
    for (auto it = definePattern.globalMatch(scan.code); it.hasNext();)
        fileMacros.insert(it.next().captured(1));
    translator.macros.unite(fileMacros);
    fileMacros = translator.macros;
    // A type, a word and "(" make a function, prototypes included. The whole file is gathered
    // before checkCalls runs, so a call may stand above its definition.
    for (int j = 1; j + 1 < count; ++j) {
        if (t[j].isWord && typeNames().contains(t[j - 1].text) && t[j + 1].text == QLatin1String("("))
            fileFunctions.insert(t[j].text);
    }
    translator.functions.unite(fileFunctions);
    fileFunctions = translator.functions;
}

// Calls go to the API, the program's functions and macros; tasks are started.
void FileTranslation::checkCalls() const
{
    for (int k = 0; k + 1 < count; ++k) {
        if (!t[k].isWord || t[k + 1].text != QLatin1String("(") || edits.covers(t[k].position))
            continue;
        const QString &w = t[k].text;
        if (fileTasks.contains(w)) {
            // Edits leave the tokens as they were, so a declaration is still recognised by the
            // word "task" although collectTasks has already replaced it with "void".
            if (k == 0 || t[k - 1].text != QLatin1String("task"))
                throw located(t[k].line,
                              Localization::tr("Задача NXC запускается через StartTask, а не вызовом функции."));
            continue;
        }
        // Type names pass here because refusePointersAndCasts has a more exact message for
        // "int(x)".
        if (!nxcApiNames().contains(w) && !fileFunctions.contains(w) && !fileMacros.contains(w)
            && !typeNames().contains(w) && !callKeywords().contains(w))
            throw located(t[k].line, Localization::tr("Функция %1 не входит в поддерживаемый API NXC для 2D.").arg(w));
    }
}

// Constant names: NXC's own ones the runtime lacks are refused here.
void FileTranslation::checkConstantNames() const
{
    // Names the program declares itself. "int MS_LIMIT" looks like one of NXC's constants, since
    // MS is a listed prefix, but must be accepted.
    QSet<QString> declared;
    for (int j = 1; j < count; ++j)
        if (t[j].isWord && (typeNames().contains(t[j - 1].text) || t[j - 1].text == QLatin1String("mutex")))
            declared.insert(t[j].text);
    for (int k = 0; k < count; ++k) {
        const QString &w = t[k].text;
        // A word before "(" is left to checkCalls, which has already dealt with it.
        if (!t[k].isWord || edits.covers(t[k].position) || (k + 1 < count && t[k + 1].text == QLatin1String("("))
            || !looksLikeNxcConstant(w) || nxcConstants().contains(w) || nxcConstantFamilies().contains(w)
            || fileMacros.contains(w) || fileFunctions.contains(w) || fileTasks.contains(w) || declared.contains(w))
            continue;
        throw located(t[k].line, Localization::tr("Имя %1 не входит в поддерживаемый API NXC для 2D. Для сборки "
                                                  "программы NXT используй NBC.")
                                     .arg(w));
    }
}

// The call graph of this file's definitions, into the run's.
void FileTranslation::collectCallGraph()
{
    // Tasks are not collected, as "task" is no type name. They can't be called like functions, so
    // they can't be part of a cycle.
    for (int l = 1; l + 1 < count; ++l) {
        if (!t[l].isWord || !typeNames().contains(t[l - 1].text) || t[l + 1].text != QLatin1String("(")
            || edits.covers(t[l].position))
            continue;
        const int close = matchingParenthesis(t, l + 2);
        // Without "{" after the parameters it is a prototype, which has no calls to record.
        if (close < 0 || close + 1 >= count || t[close + 1].text != QLatin1String("{"))
            continue;
        // The reference also creates an entry for a function that calls nothing.
        QSet<QString> &callees = translator.callGraph[t[l].text];
        // Starts at 1 for the body's own "{", which the loop skips. The loop ends at its partner,
        // so calls in the next function are not added to this one.
        int depthOfBody = 1;
        for (int k = close + 2; k < count && depthOfBody > 0; ++k) {
            if (t[k].text == QLatin1String("{"))
                ++depthOfBody;
            else if (t[k].text == QLatin1String("}"))
                --depthOfBody;
            else if (t[k].isWord && k + 1 < count && t[k + 1].text == QLatin1String("(")
                     && fileFunctions.contains(t[k].text))
                callees.insert(t[k].text);
        }
    }
}

void FileTranslation::refuseRecursion() const
{
    QSet<QString> visiting;
    QSet<QString> done;
    // Depth-first search: `visiting` holds the current path, `done` the functions already found
    // free of cycles, which are not searched again. For a calling b and b calling a, the path is
    // a, b when a turns up a second time, and the result is true.
    const std::function<bool(const QString &)> cycle = [&](const QString &name) {
        if (visiting.contains(name))
            return true;
        if (done.contains(name))
            return false;
        visiting.insert(name);
        for (const QString &callee : translator.callGraph.value(name))
            if (cycle(callee))
                return true;
        visiting.remove(name);
        done.insert(name);
        return false;
    };
    for (auto it = translator.callGraph.begin(); it != translator.callGraph.end(); ++it)
        if (cycle(it.key()))
            throw located(1, Localization::tr("Рекурсивные вызовы функций не поддерживаются NXC."));
}

void FileTranslation::refusePointersAndCasts() const
{
    for (int m = 0; m + 1 < count; ++m) {
        if (edits.covers(t[m].position))
            continue;
        if (typeNames().contains(t[m].text)) {
            if (t[m + 1].text == QLatin1String("*"))
                throw located(t[m].line, Localization::tr("Указатели C/C++ не входят в синтаксис NXC."));
            if (t[m + 1].text == QLatin1String("("))
                throw located(t[m].line, Localization::tr("Приведение типа как в C++ не поддерживается NXC; присвой "
                                                          "значение переменной нужного типа."));
        }
        // Just a lone type in parentheses counts as a cast; in "(int x)" a name follows the type,
        // and the text passes.
        if (t[m].text == QLatin1String("(") && m + 2 < count && typeNames().contains(t[m + 1].text)
            && t[m + 2].text == QLatin1String(")"))
            throw located(t[m].line, Localization::tr("Приведение (тип) не поддерживается NXC; присвой значение "
                                                      "переменной нужного типа."));
    }
}

void FileTranslation::rewriteArrays()
{
    for (int n = 0; n + 3 < count; ++n) {
        if (edits.covers(t[n].position) || !arrayElementTypes().contains(t[n].text) || !t[n + 1].isWord
            || t[n + 2].text != QLatin1String("["))
            continue;
        rewriteArray(n);
    }
}

// The array declared at token n becomes the runtime's Array of its element
// type, sized by a constructor argument unless it is initialised.
void FileTranslation::rewriteArray(int n)
{
    int close = -1;
    for (int k = n + 3; k < count; ++k) {
        if (t[k].text == QLatin1String("]")) {
            close = k;
            break;
        }
    }
    if (close < 0)
        throw located(t[n].line, Localization::tr("Не закрыта размерность массива NXC."));
    // The pair "][" means a second dimension, for which the one-dimensional Array built below has
    // no form.
    if (close + 1 < count && t[close + 1].text == QLatin1String("["))
        throw located(t[n].line, Localization::tr("Многомерные массивы NXC пока не поддерживаются в 2D."));
    if (n > 0 && (t[n - 1].text == QLatin1String("unsigned") || t[n - 1].text == QLatin1String("signed")))
        throw located(t[n].line,
                      Localization::tr("Массивы с составным типом signed/unsigned пока не поддерживаются в 2D."));
    const QString &word = t[n].text;
    // "byte" and "string" are runtime names, the integers add "_t", and "float" and "bool" stay
    // C++'s own. This must agree with rewriteWords, so that elements and plain variables share
    // types.
    const QString element = (word == QLatin1String("byte") || word == QLatin1String("string")) ? ns + word
                            : integerTypes().contains(word) ? ns + word + QStringLiteral("_t")
                                                            : word;
    const int open = t[n + 2].position;
    const QString size = source.mid(open + 1, t[close].position - open - 1).trimmed();
    const QString follower = close + 1 < count ? t[close + 1].text : QString();
    // A closing bracket followed by ")" or "," is read as an array in a parameter list.
    if (follower == QLatin1String(")") || follower == QLatin1String(","))
        throw located(t[n].line,
                      Localization::tr("Параметры-массивы NXC пока требуют отдельного текстового проекта NBC."));
    // "int a[5];" becomes "::kelvaris::nxc::Array<::kelvaris::nxc::int_t> a(5);".
    edits.add(t[n].position, t[n].length, ns + QStringLiteral("Array<") + element + QLatin1Char('>'));
    if (!size.isEmpty() && follower != QLatin1String("=")) {
        // The brackets are replaced one by one, not as a span, so that names inside the size
        // expression stay uncovered and rewriteWords can still translate them.
        edits.add(open, 1, QStringLiteral("("));
        edits.add(t[close].position, 1, QStringLiteral(")"));
    } else {
        // Brackets and size go together: "int a[3] = {1, 2, 3};" keeps "a = {1, 2, 3};" and leaves
        // the length to the initialiser. "int a[];" becomes an Array without an argument.
        edits.add(open, t[close].position + 1 - open, QString());
    }
}

// The integer types, tasks, API names and statements NXC has and C++ lacks,
// rewritten into the runtime's.
void FileTranslation::rewriteWords()
{
    for (int i = 0; i < count; ++i) {
        if (edits.covers(t[i].position))
            continue;
        const QString &w = t[i].text;
        if ((w == QLatin1String("unsigned") || w == QLatin1String("signed")) && i + 1 < count
            && integerTypes().contains(t[i + 1].text)) {
            // One edit spans both words, "unsigned int" giving "::kelvaris::nxc::uint_t". The next
            // round finds "int" covered and doesn't rewrite it again.
            edits.add(t[i].position, t[i + 1].position + t[i + 1].length - t[i].position,
                      ns + (w == QLatin1String("unsigned") ? QStringLiteral("u") : QString()) + t[i + 1].text
                          + QStringLiteral("_t"));
        } else if (integerTypes().contains(w)) {
            edits.add(t[i].position, t[i].length, ns + w + QStringLiteral("_t"));
        } else if (t[i].isWord && fileTasks.contains(w)) {
            // Tasks are tested before the API names, so a task whose name is also in the API is
            // still renamed as a task.
            edits.add(t[i].position, t[i].length, fileTasks.value(w));
        } else if (t[i].isWord
                   && (nxcApiNames().contains(w) || nxcConstants().contains(w) || w == QLatin1String("byte")
                       || w == QLatin1String("string") || w == QLatin1String("mutex"))) {
            edits.add(t[i].position, t[i].length, ns + w);
        } else if (w == QLatin1String("start") || w == QLatin1String("stop")) {
            rewriteStartStop(i);
        } else if ((w == QLatin1String("while") || w == QLatin1String("until") || w == QLatin1String("repeat"))
                   && i + 1 < count && t[i + 1].text == QLatin1String("(")) {
            // The "while" that ends a do loop has the same shape and is handled here too.
            rewriteLoopCondition(i);
        } else if (w == QLatin1String("for") && i + 1 < count && t[i + 1].text == QLatin1String("(")) {
            rewriteFor(i);
        }
    }
}

// start and stop of a task, as calls of the runtime.
void FileTranslation::rewriteStartStop(int i)
{
    const QString &w = t[i].text;
    // Without a known task and a ";" right behind it the statement is refused, which also rules
    // out "start" and "stop" as names of variables.
    if (!(i + 2 < count && fileTasks.contains(t[i + 1].text) && t[i + 2].text == QLatin1String(";")))
        throw located(t[i].line, Localization::tr("Ожидается start имя_задачи; или stop имя_задачи;"));
    // "start beep;" becomes "::kelvaris::nxc::StartTask( kv_nxc_task_beep);". The name between the
    // two edits is not touched here; rewriteWords renames it when it reaches that token.
    edits.add(t[i].position, t[i].length,
              ns + (w == QLatin1String("start") ? QStringLiteral("StartTask(") : QStringLiteral("StopTask(")));
    edits.add(t[i + 2].position, 0, QStringLiteral(")"));
}

// The condition of while, until and repeat through the runtime's Condition;
// until negated, repeat counted by a for loop.
void FileTranslation::rewriteLoopCondition(int i)
{
    const QString &w = t[i].text;
    const int close = matchingParenthesis(t, i + 2);
    if (close < 0)
        throw located(t[i].line, Localization::tr("Не закрыто условие цикла."));
    const int afterOpen = t[i + 1].position + 1;
    if (w == QLatin1String("repeat")) {
        // The position in the source makes the counter's name unique within the file, so nested
        // repeat loops don't hide each other's counters.
        const QString v = QStringLiteral("kv_nxc_repeat_") + QString::number(t[i].position);
        // The original parentheses become the conversion to int. At position 120, "repeat(4)"
        // gives "for (int kv_nxc_repeat_120=0, kv_nxc_repeat_120_limit=int(4); ...)", so the count
        // is evaluated once, before the loop.
        edits.add(t[i].position, t[i].length,
                  QStringLiteral("for (int ") + v + QStringLiteral("=0, ") + v + QStringLiteral("_limit=int"));
        edits.add(t[close].position + 1, 0,
                  QStringLiteral("; ") + ns + QStringLiteral("Condition(") + v + QLatin1Char('<') + v
                      + QStringLiteral("_limit); ++") + v + QLatin1Char(')'));
    } else if (w == QLatin1String("until")) {
        edits.add(t[i].position, t[i].length, QStringLiteral("while"));
        // The inner parentheses make "!" apply to the whole expression: "until(a > 3)" becomes
        // "while(::kelvaris::nxc::Condition(! (a > 3)))". Without them "! a > 3" would negate just
        // a.
        edits.add(afterOpen, 0, ns + QStringLiteral("Condition(! ("));
        edits.add(t[close].position, 0, QStringLiteral("))"));
    } else {
        edits.add(afterOpen, 0, ns + QStringLiteral("Condition("));
        edits.add(t[close].position, 0, QStringLiteral(")"));
    }
}

// The middle part of a for loop through the runtime's Condition, true where
// it is empty.
void FileTranslation::rewriteFor(int i)
{
    QList<int> semicolons;
    int level = 1;
    int k = i + 2;
    for (; k < count; ++k) {
        // Semicolons count at the loop's own level alone. Leaving the loop with k at the end of
        // the tokens means that the parenthesis was never closed.
        if (t[k].text == QLatin1String("("))
            ++level;
        else if (t[k].text == QLatin1String(")") && --level == 0)
            break;
        else if (level == 1 && t[k].text == QLatin1String(";"))
            semicolons.append(k);
    }
    if (k >= count || semicolons.size() != 2)
        throw located(t[i].line, Localization::tr("Ожидается цикл for с тремя частями."));
    const int first = t[semicolons[0]].position;
    const int second = t[semicolons[1]].position;
    const bool empty = QStringView(source).mid(first + 1, second - first - 1).trimmed().isEmpty();
    // In "for(;;)" the two semicolons touch, so both insertions fall on one position.
    // EditList::apply keeps them in the order added, which gives
    // "for(;::kelvaris::nxc::Condition(true);)"; adding the closing part first would break it.
    edits.add(first + 1, 0, ns + QStringLiteral("Condition(") + (empty ? QStringLiteral("true") : QString()));
    edits.add(second, 0, QStringLiteral(")"));
}

// NXC's numbers with a fraction are the NXT's 32-bit floats, its literals
// too, so that 2D computes as the brick does.
void FileTranslation::markFloatLiterals()
{
    // Matches "1.5", "2.", ".5" and "1e3", but not the integer "10". The look-around refuses a
    // number that touches a letter, digit or point, so "1.5f" doesn't get a second suffix.
    static const QRegularExpression fraction(
        QStringLiteral("(?<![\\w.])(?:(?:\\d+\\.\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?|\\d+[eE][+-]?\\d+)(?![\\w.])"));
    for (auto it = fraction.globalMatch(scan.code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!edits.covers(int(m.capturedStart())))
            edits.add(int(m.capturedEnd()), 0, QStringLiteral("f"));
    }
}

// The main file with the runtime, the tasks' declarations and the entry
// that runs task main.
QString FileTranslation::mainProgram(const QString &edited) const
{
    QString text = QStringLiteral("#include ")
                   + cStringLiteral(translator.runtimeBase + QStringLiteral("/nxt/nxc_runtime.h")) + QLatin1Char('\n');
    // Declared ahead of the program, so that a task can start another one defined further down or
    // in a header.
    for (auto it = fileTasks.begin(); it != fileTasks.end(); ++it)
        text += QStringLiteral("void ") + it.value() + QStringLiteral("();\n");
    text += QStringLiteral("#line 1 ") + cStringLiteral(fileName) + QLatin1Char('\n');
    text += edited + QLatin1Char('\n');
    // The entry gets a name of its own; otherwise an error in it would be reported past the end of
    // the user's file.
    text += QStringLiteral("#line 1 \"Kelvaris NXC entry\"\n");
    text += QStringLiteral("int main() { return ::kelvaris::nxc::Run(") + fileTasks.value(QStringLiteral("main"))
            + QStringLiteral("); }\n");
    return text;
}

} // namespace

// Entered once for the main program and once for each header. The counter and the collected names
// are not reset here, so one NxcTranslator serves one program.
bool NxcTranslator::translate(QString source, const QString &fileName, QString *output, bool isMain, int depth)
{
    try {
        // Three separate limits: nesting, files translated in the run, and size in UTF-8 bytes,
        // which for text outside ASCII is more than its number of characters.
        if (depth > nxcMaxIncludeDepth || ++translateCount > nxcMaxTranslations
            || source.toUtf8().size() > nxcMaxSourceBytes)
            throw Failure{Localization::tr("Программа NXC или цепочка заголовков слишком большая.")};
        const NxcScan scan = scanNxc(source);
        if (!scan.error.isEmpty())
            throw Failure{fileName + QStringLiteral(": ") + scan.error};
        return FileTranslation(*this, source, fileName, isMain, depth, scan).run(output);
    } catch (const Failure &failure) {
        error = failure.message;
        return false;
    }
}

// Returns the path of the generated C++ file, or an empty string with the reason in *error. The
// pointer is written without a test, so it must not be null.
QString translateNxcProgram(const QString &source, const QString &fileName, const QString &outputFolder,
                            const QJsonObject &robot, QString *error)
{
    if (robotController(robot) != Controller::Nxt) {
        *error = Localization::tr("Программу NXC можно назначить только контроллеру NXT.");
        return QString();
    }
    const PortEdit ports = writeNxcPortBlock(source, robot, false);
    if (!ports.error.isEmpty()) {
        *error = ports.error;
        return QString();
    }
    NxcTranslator translator;
    translator.outputFolder = QFileInfo(outputFolder).absoluteFilePath();
    translator.runtimeBase = nxtRuntimeBase();
    QString text = source;
    // The user's file is not changed; the new port block goes into the text handed to the
    // translator.
    if (ports.text != source) {
        QString block;
        const int newBegin = int(ports.text.indexOf(nxcPortsBeginMarker));
        const int newEnd = newBegin < 0 ? -1 : int(ports.text.indexOf(nxcPortsEndMarker, newBegin));
        // Takes the new block from its begin marker through its end marker; the added line break
        // lets the "#line" after it start a line of its own.
        if (newBegin >= 0 && newEnd >= 0)
            block = ports.text.mid(newBegin, newEnd + nxcPortsEndMarker.size() - newBegin) + QLatin1Char('\n');
        const int oldBegin = int(source.indexOf(nxcPortsBeginMarker));
        const int oldEnd = oldBegin < 0 ? -1 : int(source.indexOf(nxcPortsEndMarker, oldBegin));
        if (oldBegin >= 0 && oldEnd >= 0) {
            const int lineEnd = int(source.indexOf(QLatin1Char('\n'), oldEnd));
            // The old block ends with its whole last line, or with the text when no line break
            // follows.
            const int rangeEnd = lineEnd < 0 ? int(source.size()) : lineEnd + 1;
            const int nextLine = 1 + int(QStringView(source).left(rangeEnd).count(QLatin1Char('\n')));
            text = source.left(oldBegin) + block + QStringLiteral("#line ") + QString::number(nextLine)
                   + QLatin1Char(' ') + cStringLiteral(fileName) + QLatin1Char('\n') + source.mid(rangeEnd);
        } else if (!block.isEmpty()) {
            text = block + QStringLiteral("#line 1 ") + cStringLiteral(fileName) + QLatin1Char('\n') + source;
        }
    }
    QString output;
    if (!translator.translate(text, fileName, &output, true, 0)) {
        *error = translator.error;
        return QString();
    }
    // A fixed name, so the next program translated into the same folder replaces this one.
    const QString path = QDir(translator.outputFolder).filePath(QStringLiteral("nxc_program.cpp"));
    if (!writeFileIfChanged(path, output, error))
        return QString();
    return path;
}

QString translateNxcFile(const QString &path, const QString &outputFolder, const QJsonObject &robot, QString *error)
{
    QFile file(path);
    if (file.size() > nxcMaxSourceBytes || !openRegularFile(file, path, nullptr)) {
        *error = Localization::tr("Не удалось прочитать программу NXC: ") + path;
        return QString();
    }
    // The absolute name serves as the base for quoted includes and appears in the messages and
    // "#line" directives.
    return translateNxcProgram(QString::fromUtf8(file.readAll()), QFileInfo(path).absoluteFilePath(), outputFolder,
                               robot, error);
}

} // namespace studio
