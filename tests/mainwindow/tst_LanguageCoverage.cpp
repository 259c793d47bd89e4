// Every text the studio translates has an English entry: the literals of
// the sources' tr()/translate()/lookup() calls, the tables that pass through
// translate() at run time (command catalogues, the EV3 command reference, the
// field catalogue, the Arduino parts with their pins and controls, the sensor
// kinds), and the web pages' own texts. An entry keeps the source's
// placeholders.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/components/ComponentDefinition.h"
#include "devices/SensorCatalog.h"
#include "editor/Ev3CommandHelp.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <algorithm>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

const QRegularExpression cyrillic(u"[А-Яа-яЁё]"_s);

QJsonObject english()
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("messages"_L1).toObject();
}

// The studio's lookup: exact, then the core without outer white space, then
// with inner runs of white space made one blank.
QString entryFor(const QJsonObject &messages, const QString &text)
{
    const QString exact = messages.value(text).toString();
    if (!exact.isEmpty())
        return exact;
    const QString core = text.trimmed();
    const QString found = messages.value(core).toString();
    return found.isEmpty() ? messages.value(core.simplified()).toString() : found;
}

QString unescapeC(const QString &text)
{
    if (!text.contains(u'\\'))
        return text;
    QByteArray out;
    const QByteArray in = text.toUtf8();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 == in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return QString::fromUtf8(out);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Russian literals of tr()/translate()/lookup() calls in one source
// folder, adjacent literals joined as the compiler joins them.
QStringList sourceKeys(const QString &folder)
{
    static const QRegularExpression call(
        uR"re(\b(?:tr|translate|lookup)\s*\(\s*(?:QStringLiteral\(|QString::fromUtf8\(|u8)?\s*((?:(?:u8|u)?"(?:[^"\\\n]|\\.)*"\s*)+))re"_s);
    static const QRegularExpression literal(uR"re("((?:[^"\\\n]|\\.)*)")re"_s);
    QStringList keys;
    QStringList files;
    if (QFileInfo(folder).isFile())
        files << folder;
    for (QDirIterator it(folder, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    for (const QString &path : std::as_const(files)) {
        const QString text = readText(path);
        for (auto m = call.globalMatch(text); m.hasNext();) {
            QString key;
            for (auto l = literal.globalMatch(m.next().captured(1)); l.hasNext();)
                key += unescapeC(l.next().captured(1));
            if (key.contains(cyrillic) && !keys.contains(key))
                keys << key;
        }
    }
    return keys;
}

// One Russian string literal of a source file (adjacent literals joined as
// the compiler joins them) and whether it is the text of a translation call.
struct SourceLiteral
{
    int line = 0;
    QString text;
    bool translated = false;
    // pick() carries its own variants and needs no entry.
    bool ownVariants = false;
};

// The calls that translate their literal: the lookup's own functions, Qt's
// tr()/translate() (answered from the same table) and the files' one-line
// wrappers of them.
const QRegularExpression &translationCall()
{
    static const QRegularExpression call(
        uR"re(\b(tr|translate|lookup|pick|L|T|W|editorTr|dialogTr)\s*\(\s*(?:"[^"\\\n]*"\s*,\s*)?(?:QStringLiteral\s*\(|QString::fromUtf8\s*\(|QLatin1String\s*\()?\s*(?:u8|u)?$)re"_s);
    return call;
}

// The helpers that look up a literal argument themselves (each one
// passes it to the lookup): the files they serve (a path or a folder with its
// final '/'), their name and the argument's place. Local lambdas count only
// in their own file; a member call of the same name is another function.
struct TranslatingHelper
{
    QString files;
    QString name;
    int argument = 0;
};

const QList<TranslatingHelper> &translatingHelpers()
{
    static const QList<TranslatingHelper> helpers{
        {u"src/mainwindow/"_s, u"addButton"_s, 1}, // DialogButtons.h
        {u"src/mainwindow/MainWindow.cpp"_s, u"addToolbarTextButton"_s, 2},
        {u"src/mainwindow/Onboarding.cpp"_s, u"add"_s, 1},
        {u"src/mainwindow/Onboarding.cpp"_s, u"add"_s, 2},
        {u"src/mainwindow/Presentations.cpp"_s, u"button"_s, 0},
        {u"src/mainwindow/blocks/BlocksPagesTabs.cpp"_s, u"add"_s, 0},
        {u"src/mainwindow/code/CodeWorkspace.cpp"_s, u"make"_s, 1},
        {u"src/mainwindow/code/CodeWorkspacePage.cpp"_s, u"addToolButton"_s, 2},
        {u"src/mainwindow/devices/DeviceLinks.cpp"_s, u"make"_s, 1},
        {u"src/mainwindow/project/ProjectActions.cpp"_s, u"make"_s, 1},
        {u"src/mainwindow/run2d/Run2DPage.cpp"_s, u"pageButton"_s, 1},
        {u"src/mainwindow/run2d/Run2DRobotTab.cpp"_s, u"button"_s, 0},
        {u"src/tasks/TennisReferee.cpp"_s, u"robotText"_s, 2},
    };
    return helpers;
}

// The call a literal at [begin, end) of the masked text (comments and
// literals blanked) is a whole argument of: its name, the argument's place
// and whether it is a member call. A literal wrapped in QStringLiteral() and
// the like counts as the wrapper's argument. An empty name: none.
struct EnclosingCall
{
    QString name;
    int argument = -1;
    bool member = false;
};

EnclosingCall enclosingCall(const QString &masked, qsizetype begin, qsizetype end)
{
    static const QRegularExpression prefix(uR"re(^\s*(?:u8|u|U|L)?$)re"_s);
    static const QSet<QString> wrappers{u"QStringLiteral"_s, u"fromUtf8"_s, u"QLatin1String"_s, u"QString"_s};
    for (;;) {
        qsizetype after = end;
        while (after < masked.size() && masked.at(after).isSpace())
            ++after;
        if (after == masked.size() || (masked.at(after) != u',' && masked.at(after) != u')'))
            return {};
        int depth = 0;
        int commas = 0;
        qsizetype argumentStart = -1;
        qsizetype open = -1;
        for (qsizetype i = begin - 1; i >= 0 && begin - i < 8000 && open < 0; --i) {
            const QChar c = masked.at(i);
            if (c == u')' || c == u']' || c == u'}') {
                ++depth;
            } else if (c == u'(' || c == u'[' || c == u'{') {
                if (depth == 0) {
                    if (c != u'(')
                        return {};
                    open = i;
                } else {
                    --depth;
                }
            } else if (depth == 0 && c == u',') {
                if (argumentStart < 0)
                    argumentStart = i;
                ++commas;
            } else if (depth == 0 && c == u';') {
                return {};
            }
        }
        if (open < 0)
            return {};
        if (argumentStart < 0)
            argumentStart = open;
        if (!prefix.match(masked.mid(argumentStart + 1, begin - argumentStart - 1)).hasMatch())
            return {};
        qsizetype nameEnd = open;
        while (nameEnd > 0 && masked.at(nameEnd - 1).isSpace())
            --nameEnd;
        qsizetype nameBegin = nameEnd;
        while (nameBegin > 0 && (masked.at(nameBegin - 1).isLetterOrNumber() || masked.at(nameBegin - 1) == u'_'))
            --nameBegin;
        EnclosingCall call;
        call.name = masked.mid(nameBegin, nameEnd - nameBegin);
        call.argument = commas;
        qsizetype p = nameBegin;
        while (p > 0 && masked.at(p - 1).isSpace())
            --p;
        call.member = p > 0 && (masked.at(p - 1) == u'.' || (p > 1 && masked.mid(p - 2, 2) == u"->"_s));
        if (!wrappers.contains(call.name) || commas != 0)
            return call;
        // The wrapper's own call: QString::fromUtf8 starts at "QString".
        begin = nameBegin;
        if (call.name == u"fromUtf8"_s && masked.mid(qMax<qsizetype>(0, begin - 9), 9) == u"QString::"_s)
            begin -= 9;
        end = masked.indexOf(u')', open) + 1;
        if (end <= 0)
            return {};
    }
}

bool passedToTranslatingHelper(const QString &path, const EnclosingCall &call)
{
    if (call.name.isEmpty() || call.member)
        return false;
    return std::any_of(translatingHelpers().cbegin(), translatingHelpers().cend(), [&](const TranslatingHelper &h) {
        const bool inFiles = h.files.endsWith(u'/') ? path.startsWith(h.files) : path == h.files;
        return inFiles && h.name == call.name && h.argument == call.argument;
    });
}

// The literals of a source file; path (relative to the source tree) picks
// the helpers that serve it.
QList<SourceLiteral> sourceLiterals(const QString &text, const QString &path = QString(), QString *maskedOut = nullptr)
{
    QList<SourceLiteral> found;
    struct Token
    {
        qsizetype begin;
        qsizetype end;
        QString value;
    };
    QList<Token> tokens;
    const qsizetype n = text.size();
    const auto identifierAt = [&](qsizetype i) {
        return i >= 0 && (text.at(i).isLetterOrNumber() || text.at(i) == u'_');
    };
    // u'x', U'x', L'x', u8'x' against a digit separator or a name.
    const auto charPrefixAt = [&](qsizetype i) {
        static const QRegularExpression prefix(uR"re((?:^|[^\w])(?:u8|u|U|L)$)re"_s);
        return prefix.match(text.mid(qMax<qsizetype>(0, i - 3), qMin<qsizetype>(3, i))).hasMatch();
    };
    static const QRegularExpression rawStart(uR"re(\G(?:u8|u|U|L)?R"([^(\s"]{0,16})\()re"_s);
    QString masked = text;
    const auto blank = [&masked](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < qMin(to, masked.size()); ++k)
            if (masked.at(k) != u'\n')
                masked[k] = u' ';
    };
    for (qsizetype i = 0; i < n;) {
        const qsizetype start = i;
        const qsizetype count = tokens.size();
        const QChar c = text.at(i);
        if (c == u'/' && i + 1 < n && text.at(i + 1) == u'/') {
            const qsizetype j = text.indexOf(u'\n', i);
            i = j < 0 ? n : j;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            const qsizetype j = text.indexOf(u"*/"_s, i + 2);
            i = j < 0 ? n : j + 2;
        } else if (c == u'\'' && (!identifierAt(i - 1) || charPrefixAt(i))) {
            qsizetype j = i + 1;
            while (j < n && text.at(j) != u'\'' && text.at(j) != u'\n')
                j += text.at(j) == u'\\' ? 2 : 1;
            i = j + 1;
        } else if ((c == u'R' || c == u'u' || c == u'U' || c == u'L') && !identifierAt(i - 1)
                   && rawStart.match(text, i).hasMatch()) {
            const auto m = rawStart.match(text, i);
            const QString close = QString(u')') + m.captured(1) + u'"';
            const qsizetype end = text.indexOf(close, m.capturedEnd());
            const qsizetype stop = end < 0 ? n : end + close.size();
            tokens.append({i, stop, text.mid(m.capturedEnd(), (end < 0 ? n : end) - m.capturedEnd())});
            i = stop;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            while (j < n && text.at(j) != u'"' && text.at(j) != u'\n')
                j += text.at(j) == u'\\' ? 2 : 1;
            tokens.append({i, qMin(j + 1, n), unescapeC(text.mid(i + 1, j - i - 1))});
            i = j + 1;
        } else {
            ++i;
            continue;
        }
        // Comments and char literals blanked whole, strings inside their quotes.
        if (tokens.size() > count)
            blank(start + 1, i - 1);
        else
            blank(start, i);
    }
    static const QRegularExpression joiner(uR"re(^\s*(?:u8|u)?$)re"_s);
    for (qsizetype k = 0; k < tokens.size();) {
        const Token &first = tokens.at(k);
        QString value = first.value;
        qsizetype last = k;
        while (
            last + 1 < tokens.size()
            && joiner.match(text.mid(tokens.at(last).end, tokens.at(last + 1).begin - tokens.at(last).end)).hasMatch())
            value += tokens.at(++last).value;
        k = last + 1;
        if (!value.contains(cyrillic))
            continue;
        SourceLiteral literal;
        literal.line = int(text.left(first.begin).count(u'\n')) + 1;
        literal.text = value;
        const auto m =
            translationCall().match(text.mid(qMax<qsizetype>(0, first.begin - 120), qMin<qsizetype>(120, first.begin)));
        literal.translated =
            m.hasMatch() || passedToTranslatingHelper(path, enclosingCall(masked, first.begin, tokens.at(last).end));
        literal.ownVariants = m.hasMatch() && m.captured(1) == u"pick"_s;
        found.append(literal);
    }
    if (maskedOut)
        *maskedOut = masked;
    return found;
}

// The sources of the folders, as paths relative to the source tree.
QStringList sourceFiles(const QStringList &folders)
{
    const QDir root(QStringLiteral(KV_SOURCE_DIR));
    QStringList files;
    for (const QString &folder : folders) {
        if (QFileInfo(root.filePath(folder)).isFile())
            files << folder;
        for (QDirIterator it(root.filePath(folder), {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            files << root.relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// The classes that have Qt's own tr(): those with Q_OBJECT or
// Q_DECLARE_TR_FUNCTIONS in their body and those that derive from one of
// them or from a Qt class that is a QObject.
QSet<QString> classesWithQtTr(const QStringList &files)
{
    static const QRegularExpression head(
        uR"re(^(?:class|struct)\s+(?:\w+_EXPORT\s+)?(\w+)(?:\s+final)?\s*(?::([^{;]*))?\{)re"_s,
        QRegularExpression::MultilineOption);
    static const QSet<QString> notQObjects{u"QGraphicsItem"_s,     u"QGraphicsEllipseItem"_s, u"QGraphicsRectItem"_s,
                                           u"QGraphicsPathItem"_s, u"QUndoCommand"_s,         u"QPaintEngine"_s,
                                           u"QPaintDevice"_s,      u"QTextBlockUserData"_s,   u"QTableWidgetItem"_s,
                                           u"QListWidgetItem"_s,   u"QTreeWidgetItem"_s,      u"QRunnable"_s,
                                           u"QSharedData"_s,       u"QStandardItem"_s,        u"QEvent"_s,
                                           u"QIODeviceBase"_s};
    QSet<QString> found;
    QHash<QString, QStringList> bases;
    for (const QString &file : files) {
        const QString text = readText(QStringLiteral(KV_SOURCE_DIR "/") + file);
        for (auto m = head.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const qsizetype end = text.indexOf(u"\n};"_s, match.capturedEnd());
            const QString body = text.mid(match.capturedEnd(), end < 0 ? -1 : end - match.capturedEnd());
            if (body.contains(u"Q_OBJECT"_s) || body.contains(u"Q_DECLARE_TR_FUNCTIONS"_s))
                found << match.captured(1);
            for (QString base : match.captured(2).split(u',', Qt::SkipEmptyParts)) {
                base = base.trimmed().split(u' ').last().split(u"::"_s).last().section(u'<', 0, 0);
                bases[match.captured(1)] << base;
            }
        }
    }
    for (bool grown = true; grown;) {
        grown = false;
        for (auto it = bases.cbegin(); it != bases.cend(); ++it) {
            if (found.contains(it.key()))
                continue;
            for (const QString &base : it.value()) {
                const bool qtObject =
                    base.size() > 1 && base.at(0) == u'Q' && base.at(1).isUpper() && !notQObjects.contains(base);
                if (qtObject || found.contains(base)) {
                    found << it.key();
                    grown = true;
                    break;
                }
            }
        }
    }
    return found;
}

// The class whose member (or body) the line of the masked text belongs to:
// the nearest line above it that starts in the first column names it
// ("QString Class::member(", "class Class"); an empty name for free
// functions and namespace scope.
QString enclosingClass(const QStringList &lines, int line)
{
    static const QRegularExpression member(uR"re((\w+)::~?\w+\s*\()re"_s);
    static const QRegularExpression body(uR"re(^(?:class|struct)\s+(?:\w+_EXPORT\s+)?(\w+))re"_s);
    for (int i = line; i >= 0; --i) {
        const QString &text = lines.at(i);
        if (text.isEmpty() || text.at(0).isSpace() || text.startsWith(u'{') || text.startsWith(u'#'))
            continue;
        if (const auto m = body.match(text); m.hasMatch())
            return m.captured(1);
        if (text.startsWith(u'}') || text.startsWith(u"namespace"_s))
            return {};
        const auto m = member.match(text);
        return m.hasMatch() ? m.captured(1) : QString();
    }
    return {};
}

// One text that Qt's own lookup translates: the tr() a class inherits
// (a bare tr() in its members, Class::tr(), QObject::tr()) and
// QCoreApplication::translate(). That lookup takes the text exactly as
// written, outer white space and line breaks included.
struct QtLookupText
{
    QString file;
    int line = 0;
    QString text;
};

QList<QtLookupText> qtLookupTexts(const QString &file, const QString &text, const QSet<QString> &classes)
{
    static const QRegularExpression call(
        uR"re((?<![\w.>])(?:(\w+)\s*::\s*)?(tr|translate)\s*\(\s*("(?:[^"\\\n]|\\.)*"\s*,\s*)?(?:QStringLiteral\(|QString::fromUtf8\(|u8)?\s*((?:(?:u8|u)?"(?:[^"\\\n]|\\.)*"\s*)+))re"_s);
    static const QRegularExpression literal(uR"re("((?:[^"\\\n]|\\.)*)")re"_s);
    QString masked;
    sourceLiterals(text, file, &masked);
    const QStringList lines = masked.split(u'\n');
    QList<QtLookupText> found;
    for (auto m = call.globalMatch(text); m.hasNext();) {
        const auto match = m.next();
        // A call inside a comment or a string is blanked in the masked text.
        if (masked.mid(match.capturedStart(2), 2) != match.captured(2).left(2))
            continue;
        const QString qualifier = match.captured(1);
        const QString name = match.captured(2);
        const int line = int(text.left(match.capturedStart()).count(u'\n'));
        bool qtLookup = false;
        if (name == u"translate"_s)
            qtLookup = qualifier == u"QCoreApplication"_s || qualifier == u"QApplication"_s;
        else if (!qualifier.isEmpty())
            qtLookup = qualifier == u"QObject"_s || classes.contains(qualifier);
        else
            qtLookup = classes.contains(enclosingClass(lines, line));
        if (!qtLookup)
            continue;
        QString key;
        // tr()'s second argument is a disambiguation, translate()'s first a context.
        const QString texts = name == u"tr"_s && !match.captured(3).isEmpty() ? match.captured(3) : match.captured(4);
        for (auto l = literal.globalMatch(texts); l.hasNext();)
            key += unescapeC(l.next().captured(1));
        if (key.contains(cyrillic))
            found.append({file, line + 1, key});
    }
    return found;
}

// The formatting placeholders of a text, sorted: Python's %s, %d, %r, %f and
// the studio's %1 … %9 ("%%" is none).
QStringList placeholders(const QString &text)
{
    static const QRegularExpression placeholder(uR"re(%(?:%|\d|[-+ #0]*\d*(?:\.\d+)?[sdrfx]))re"_s);
    QStringList found;
    for (auto m = placeholder.globalMatch(text); m.hasNext();) {
        const QString p = m.next().captured();
        if (p != u"%%"_s)
            found << p;
    }
    found.sort();
    return found;
}

// The Russian string literals of a Python or JavaScript file (comments and
// Python's triple-quoted strings left out); a literal that is the first
// argument of tr() counts as translated.
QList<SourceLiteral> scriptLiterals(const QString &text, bool python)
{
    static const QRegularExpression trCall(uR"re(\btr\(\s*$)re"_s);
    QList<SourceLiteral> found;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        const QString three = text.mid(i, 3);
        if ((python && c == u'#') || (!python && c == u'/' && i + 1 < n && text.at(i + 1) == u'/')) {
            const qsizetype j = text.indexOf(u'\n', i);
            i = j < 0 ? n : j;
        } else if (!python && c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            const qsizetype j = text.indexOf(u"*/"_s, i + 2);
            i = j < 0 ? n : j + 2;
        } else if (python && (three == u"\"\"\""_s || three == u"'''"_s)) {
            const qsizetype j = text.indexOf(three, i + 3);
            i = j < 0 ? n : j + 3;
        } else if (c == u'"' || c == u'\'' || (!python && c == u'`')) {
            qsizetype j = i + 1;
            while (j < n && text.at(j) != c && (c == u'`' || text.at(j) != u'\n'))
                j += text.at(j) == u'\\' ? 2 : 1;
            const QString value = unescapeC(text.mid(i + 1, j - i - 1));
            if (value.contains(cyrillic)) {
                SourceLiteral literal;
                literal.line = int(text.left(i).count(u'\n')) + 1;
                literal.text = value;
                literal.translated =
                    trCall.match(text.mid(qMax<qsizetype>(0, i - 40), qMin<qsizetype>(40, i))).hasMatch();
                found.append(literal);
            }
            i = j + 1;
        } else {
            ++i;
        }
    }
    return found;
}

// The allow-list of Russian literals outside translation calls. A line
// "= reason" or "! reason" opens a section: under "=" each text is shown
// through the lookup elsewhere and needs an English entry, under "!" it is
// not shown or stays Russian. Entries are "path<TAB>text" (the text as the
// source writes it, escapes included) or "path<TAB>*" for a whole file.
struct AllowList
{
    struct Entry
    {
        bool needsEntry = false;
        QString reason;
    };
    QHash<QString, Entry> texts; // path + '\t' + text
    QHash<QString, Entry> files;
    QStringList problems;
};

AllowList readAllowList(const QString &path)
{
    AllowList list;
    AllowList::Entry section;
    bool inSection = false;
    int number = 0;
    for (const QString &line : readText(path).split(u'\n')) {
        ++number;
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'=') || line.startsWith(u'!')) {
            section = {line.startsWith(u'='), line.mid(1).trimmed()};
            inSection = !section.reason.isEmpty();
            if (!inSection)
                list.problems << u"line %1: a section without a reason"_s.arg(number);
            continue;
        }
        const qsizetype tab = line.indexOf(u'\t');
        if (!inSection || tab <= 0) {
            list.problems << u"line %1: not \"path<TAB>text\" under a section"_s.arg(number);
            continue;
        }
        const QString file = line.left(tab);
        const QString text = line.mid(tab + 1);
        if (text == u"*"_s)
            list.files.insert(file, section);
        else
            list.texts.insert(file + u'\t' + unescapeC(text), section);
    }
    return list;
}

// The Russian string literals of the pages' scripts and of the 3D page
// (comments left out); an HTML fragment gives its data-label texts.
QStringList pageKeys()
{
    static const QRegularExpression comment(uR"re(^\s*//.*$)re"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression literal(
        uR"re('((?:[^'\\\n]|\\.)*)'|"((?:[^"\\\n]|\\.)*)"|`((?:[^`\\]|\\.)*)`)re"_s);
    static const QRegularExpression label(uR"re(data-label=\\?"([^"\\]*)\\?")re"_s);
    // Default contents of a new node, the user's to change.
    static const QSet<QString> content{u"Привет"_s};
    QStringList keys;
    QStringList pages{QStringLiteral(KV_SOURCE_DIR "/resources/simulator3d/index.html")};
    for (QDirIterator it(QStringLiteral(KV_SOURCE_DIR "/resources/blocks"), {u"*.js"_s}, QDir::Files); it.hasNext();)
        pages << it.next();
    for (const QString &page : std::as_const(pages)) {
        QString text = readText(page);
        text.remove(comment);
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            QString value;
            for (int i = 1; i <= 3 && value.isEmpty(); ++i)
                value = match.captured(i);
            QStringList found;
            if (value.contains(u'<'))
                for (auto l = label.globalMatch(value); l.hasNext();)
                    found << l.next().captured(1);
            else
                found << value;
            for (const QString &key : found)
                if (key.contains(cyrillic) && !content.contains(key) && !keys.contains(key))
                    keys << key;
        }
    }
    return keys;
}

// Categories (each part of "a / b"), subcategories and descriptions of the
// installation's command catalogues.
QStringList catalogueKeys()
{
    QStringList keys;
    const auto add = [&keys](const QString &text) {
        if (text.contains(cyrillic) && !keys.contains(text))
            keys << text;
    };
    for (const char *name :
         {"nxt/commands.json", "quelta/commands.json", "spike/commands.json", "spike/commands-pybricks.json"}) {
        const QJsonDocument document = QJsonDocument::fromJson(
            readText(QStringLiteral(KV_SOURCE_DIR "/resources/") + QLatin1String(name)).toUtf8());
        const QJsonArray entries =
            document.isArray() ? document.array() : document.object().value("commands"_L1).toArray();
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            for (const char *key : {"category", "subcategory"})
                for (const QString &part : entry.value(QLatin1String(key)).toString().split(u" / "_s))
                    add(part);
            // The help page's title, description, parameters, result and notes.
            for (const char *key : {"title", "description", "returns"})
                add(entry.value(QLatin1String(key)).toString());
            for (const char *list : {"parameters", "args"})
                for (const QJsonValue &parameter : entry.value(QLatin1String(list)).toArray())
                    for (const char *key : {"description", "label"})
                        add(parameter.toObject().value(QLatin1String(key)).toString());
            const QJsonValue notes = entry.value("notes"_L1);
            add(notes.toString());
            for (const QJsonValue &note : notes.toArray())
                add(note.toString());
        }
    }
    // The T2 commands' reference pieces, whose text runs the help page translates.
    static const QRegularExpression run(uR"re(>([^<>]+)<)re"_s);
    QString reference = readText(QStringLiteral(KV_SOURCE_DIR "/resources/quelta/commands-info.html"));
    reference.remove(QRegularExpression(uR"re(<title>.*?</title>)re"_s));
    for (auto m = run.globalMatch(reference); m.hasNext();)
        add(m.next().captured(1).trimmed());
    return keys;
}

// The EV3 command reference as built: titles, categories and each line of
// the texts its help page and tool tips show. Code (signatures, snippets,
// examples) is the pupil's to read as written.
QStringList ev3CommandKeys()
{
    QStringList keys;
    const auto add = [&keys](const QString &text) {
        for (const QString &line : text.split(u'\n')) {
            const QString key = line.trimmed();
            if (key.contains(cyrillic) && !keys.contains(key))
                keys << key;
        }
    };
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable())
        for (const QString &text : {entry.title, entry.category, entry.sensorCategory, entry.sensorGroup,
                                    entry.description, entry.parameters, entry.returns, entry.notes})
            add(text);
    return keys;
}

// The titles of the field catalogue's entries.
QStringList fieldCatalogueKeys()
{
    QStringList keys;
    const QJsonArray entries =
        QJsonDocument::fromJson(readText(QStringLiteral(KV_SOURCE_DIR "/resources/fields/catalog.json")).toUtf8())
            .array();
    for (const QJsonValue &entry : entries) {
        const QString title = entry.toObject().value("title"_L1).toString();
        if (title.contains(cyrillic) && !keys.contains(title))
            keys << title;
    }
    return keys;
}

// The parts' titles, categories and notes, their pins' labels (the pin
// tool tips show them) and the captions and units of their controls; a
// caption that an entry with placeholders forms ("Секция 1") is read as
// that entry.
QStringList componentKeys()
{
    QList<QRegularExpression> formed;
    const QJsonObject messages = english();
    static const QRegularExpression placeholder(uR"re(%\d)re"_s);
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (!it.key().contains(placeholder))
            continue;
        QStringList parts = it.key().split(placeholder);
        for (QString &part : parts)
            part = QRegularExpression::escape(part);
        formed << QRegularExpression(u"^"_s + parts.join(u".+"_s) + u"$"_s);
    }
    QStringList keys;
    const auto add = [&keys](const QString &text) {
        if (text.contains(cyrillic) && !keys.contains(text))
            keys << text;
    };
    for (const arduino::ComponentDefinition &d : arduino::componentCatalog()) {
        for (const QString &text : {d.title, d.category, d.note})
            add(text);
        for (const arduino::PinDefinition &pin : d.pins)
            add(pin.label);
        for (const arduino::ComponentControl &control : arduino::componentControls(d, d.defaults)) {
            add(control.unit);
            if (std::none_of(formed.cbegin(), formed.cend(),
                             [&](const QRegularExpression &re) { return re.match(control.label).hasMatch(); }))
                add(control.label);
        }
    }
    return keys;
}

QStringList sensorKeys()
{
    QStringList keys;
    const auto add = [&keys](const QString &text) {
        if (text.contains(cyrillic) && !keys.contains(text))
            keys << text;
    };
    const QList<QJsonObject> robots{{{"platform", "ev3"}, {"controller", "EV3"}},
                                    {{"platform", "ev3"}, {"controller", "NXT"}},
                                    {{"platform", "ev3"}, {"controller", "SPIKE"}},
                                    {{"platform", "quelta"}, {"controller", "T2"}},
                                    {{"platform", "vex"}, {"controller", "IQ2"}}};
    for (const QJsonObject &robot : robots) {
        for (const SensorKind &kind : sensorCatalog(robot)) {
            add(kind.title);
            add(kind.hint);
            for (const SensorMode &mode : kind.modes)
                add(mode.title);
        }
    }
    return keys;
}

} // namespace

class LanguageCoverageTest : public QObject
{
    Q_OBJECT
    QJsonObject messages;

private slots:
    void initTestCase()
    {
        // The parts' pins as the installation's pictures place them.
        arduino::setAppearanceSearchFoldersForTesting({QStringLiteral(KV_STAGE_DIR "/resources/arduino/components")});
        messages = english();
        QVERIFY(!messages.isEmpty());
    }

    void everyTextHasAnEnglishEntry_data()
    {
        QTest::addColumn<QStringList>("keys");
        const QDir sources(QStringLiteral(KV_SOURCE_DIR "/src"));
        for (const QString &folder : sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QTest::newRow(qPrintable(u"tr() in src/"_s + folder)) << sourceKeys(sources.filePath(folder));
        QTest::newRow("tr() in src/main.cpp") << sourceKeys(QStringLiteral(KV_SOURCE_DIR "/src/main.cpp"));
        QTest::newRow("command catalogues") << catalogueKeys();
        QTest::newRow("EV3 command reference") << ev3CommandKeys();
        QTest::newRow("field catalogue") << fieldCatalogueKeys();
        QTest::newRow("Arduino parts") << componentKeys();
        QTest::newRow("sensor kinds") << sensorKeys();
        QTest::newRow("web pages") << pageKeys();
    }
    void everyTextHasAnEnglishEntry()
    {
        QFETCH(QStringList, keys);
        static const QRegularExpression placeholder(uR"re(%\d)re"_s);
        QStringList missing;
        QStringList broken;
        for (const QString &key : keys) {
            const QString entry = entryFor(messages, key);
            if (entry.isEmpty()) {
                missing << key;
                continue;
            }
            QStringList want;
            QStringList have;
            for (auto m = placeholder.globalMatch(key); m.hasNext();)
                want << m.next().captured();
            for (auto m = placeholder.globalMatch(entry); m.hasNext();)
                have << m.next().captured();
            want.sort();
            have.sort();
            if (want != have || entry.contains(cyrillic))
                broken << key + u" → "_s + entry;
        }
        // For translators: the missing texts as JSON members to fill in.
        const QString list = qEnvironmentVariable("KV_MISSING_TEXTS");
        if (!list.isEmpty() && !missing.isEmpty()) {
            QFile out(list);
            if (out.open(QIODevice::Append)) {
                for (const QString &key : std::as_const(missing))
                    out.write(QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact) + '\n');
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(u"no English entry for:\n"_s + missing.join(u'\n')));
        QVERIFY2(broken.isEmpty(),
                 qPrintable(u"entries that lose a placeholder or keep Cyrillic:\n"_s + broken.join(u'\n')));
    }

    // Every Russian literal of the sources is the text of a translation call
    // with an English entry, or on the allow-list with its reason.
    void everyRussianLiteralIsTranslatedOrListed_data()
    {
        QTest::addColumn<QString>("folder");
        const QDir sources(QStringLiteral(KV_SOURCE_DIR "/src"));
        for (const QString &folder : sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QTest::newRow(qPrintable(u"src/"_s + folder)) << u"src/"_s + folder;
        QTest::newRow("src/main.cpp") << u"src/main.cpp"_s;
        QTest::newRow("avr-helper") << u"avr-helper"_s;
        const QDir runtime(QStringLiteral(KV_SOURCE_DIR "/runtime"));
        for (const QString &folder : runtime.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (folder != u"__pycache__"_s && folder != u"arduino"_s)
                QTest::newRow(qPrintable(u"runtime/"_s + folder)) << u"runtime/"_s + folder;
        for (const QString &file : runtime.entryList(
                 {u"*.cpp"_s, u"*.h"_s, u"*.c"_s, u"*.inc"_s, u"*.py"_s, u"*.cjs"_s, u"*.js"_s}, QDir::Files))
            QTest::newRow(qPrintable(u"runtime/"_s + file)) << u"runtime/"_s + file;
    }
    void everyRussianLiteralIsTranslatedOrListed()
    {
        QFETCH(QString, folder);
        const AllowList allowed = readAllowList(QStringLiteral(KV_TEST_DATA_DIR "/russian-literals.txt"));
        QVERIFY2(allowed.problems.isEmpty(), qPrintable(allowed.problems.join(u'\n')));
        const QDir root(QStringLiteral(KV_SOURCE_DIR));
        QStringList files;
        if (QFileInfo(root.filePath(folder)).isFile())
            files << root.filePath(folder);
        static const QStringList patterns{u"*.cpp"_s, u"*.h"_s, u"*.c"_s, u"*.inc"_s, u"*.py"_s, u"*.cjs"_s, u"*.js"_s};
        for (QDirIterator it(root.filePath(folder), patterns, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            // Compiled caches and the Arduino kit's own files are not ours.
            if (!path.contains(u"/__pycache__/"_s) && !path.contains(u"/runtime/arduino/"_s))
                files << path;
        }
        files.sort();
        QStringList unlisted;
        QStringList missing;
        QStringList broken;
        for (const QString &path : std::as_const(files)) {
            const QString relative = root.relativeFilePath(path);
            const QString suffix = QFileInfo(path).suffix();
            const bool script = suffix == u"py"_s || suffix == u"cjs"_s || suffix == u"js"_s;
            const QList<SourceLiteral> literals =
                script ? scriptLiterals(readText(path), suffix == u"py"_s) : sourceLiterals(readText(path), relative);
            for (const SourceLiteral &literal : literals) {
                const QString where = u"%1:%2: %3"_s.arg(relative).arg(literal.line).arg(literal.text);
                bool needsEntry = true;
                if (!literal.translated) {
                    const auto text = allowed.texts.constFind(relative + u'\t' + literal.text);
                    const auto file = allowed.files.constFind(relative);
                    if (text != allowed.texts.constEnd())
                        needsEntry = text->needsEntry;
                    else if (file != allowed.files.constEnd())
                        needsEntry = file->needsEntry;
                    else {
                        unlisted << where;
                        continue;
                    }
                } else if (literal.ownVariants) {
                    needsEntry = false;
                }
                if (needsEntry && entryFor(messages, literal.text).isEmpty())
                    missing << where;
                // A script formats its text after the lookup ("%s" % x): an entry
                // that loses or adds a placeholder would raise there.
                else if (needsEntry && script
                         && placeholders(entryFor(messages, literal.text)) != placeholders(literal.text))
                    broken << where + u" → "_s + entryFor(messages, literal.text);
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(u"entries whose placeholders differ:\n"_s + broken.join(u'\n')));
        // QTest cuts long messages; each literal gets a line of its own.
        for (const QString &where : std::as_const(unlisted) + missing)
            qWarning().noquote() << where;
        QVERIFY2(unlisted.isEmpty(),
                 qPrintable(u"Russian literals outside a translation call and not on the allow-list:\n"_s
                            + unlisted.join(u'\n')));
        QVERIFY2(missing.isEmpty(),
                 qPrintable(u"translated literals without an English entry:\n"_s + missing.join(u'\n')));
    }

    // Qt's lookup (the tr() a class inherits, QCoreApplication::translate())
    // takes the text exactly: "Текст\n" misses the entry "Текст".
    void everyTextOfQtsLookupHasAnExactEntry_data()
    {
        QTest::addColumn<QString>("folder");
        const QDir sources(QStringLiteral(KV_SOURCE_DIR "/src"));
        for (const QString &folder : sources.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QTest::newRow(qPrintable(u"src/"_s + folder)) << u"src/"_s + folder;
        QTest::newRow("src/main.cpp") << u"src/main.cpp"_s;
        QTest::newRow("avr-helper") << u"avr-helper"_s;
    }
    void everyTextOfQtsLookupHasAnExactEntry()
    {
        QFETCH(QString, folder);
        static const QSet<QString> classes = classesWithQtTr(sourceFiles({u"src"_s, u"avr-helper"_s}));
        QStringList missing;
        for (const QString &file : sourceFiles({folder})) {
            for (const QtLookupText &t :
                 qtLookupTexts(file, readText(QStringLiteral(KV_SOURCE_DIR "/") + file), classes)) {
                if (messages.value(t.text).toString().isEmpty())
                    missing << u"%1:%2: %3"_s.arg(t.file).arg(t.line).arg(t.text);
            }
        }
        // QTest cuts long messages; each text gets a line of its own.
        for (const QString &text : std::as_const(missing))
            qWarning().noquote() << text;
        QVERIFY2(missing.isEmpty(),
                 qPrintable(u"Qt's exact lookup finds no English entry for %1 texts (use Localization::tr)"_s.arg(
                     missing.size())));
    }

    // The scanner knows which tr() a call names.
    void qtLookupScannerKnowsTheInheritedTr_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("texts");
        const QString header = u"namespace {\nQString tr(const char *t)\n{\n    return Localization::tr(t);\n}\n"
                               "QString freeText()\n{\n    return tr(\"Свободная\\n\");\n}\n} // namespace\n"_s;
        QTest::newRow("member beats the file's tr")
            << header
                   + u"void Builder::run(int a,\n                  int b)\n{\n    emit output(tr(\"Сборка\\n\"));\n}\n"_s
            << QStringList{u"Сборка\n"_s};
        QTest::newRow("member's lambda")
            << u"Builder::Builder()\n    : QObject(nullptr)\n{\n    f([this] { g(tr(\"Лямбда\")); });\n}\n"_s
            << QStringList{u"Лямбда"_s};
        QTest::newRow("explicit lookup in a member")
            << u"void Builder::run()\n{\n    f(Localization::tr(\"Явно\\n\"));\n}\n"_s << QStringList{};
        QTest::newRow("member of a plain class")
            << u"void Plain::run()\n{\n    f(tr(\"Своя\"));\n}\n"_s << QStringList{};
        QTest::newRow("class body, qualified, Qt's translate")
            << u"class Derived : public Builder\n{\n    QString t() { return tr(\"Тело\"); }\n};\n"
               "QString x = Builder::tr(\"Класс\");\nQString y = QCoreApplication::translate(\"c\", \"Контекст\");\n"
               "// tr(\"Комментарий\")\n"_s
            << QStringList{u"Тело"_s, u"Класс"_s, u"Контекст"_s};
    }
    void qtLookupScannerKnowsTheInheritedTr()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, texts);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"a.h"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("class Builder : public QObject\n{\n    Q_OBJECT\n};\nclass Plain\n{\n};\n"
                   "class Dialog : public QDialog\n{\n};\nclass Derived : public Builder\n{\n};\n");
        file.close();
        // Paths are relative to the source tree.
        const QSet<QString> classes =
            classesWithQtTr({QDir(QStringLiteral(KV_SOURCE_DIR)).relativeFilePath(file.fileName())});
        QCOMPARE(classes, (QSet<QString>{u"Builder"_s, u"Dialog"_s, u"Derived"_s}));
        QStringList found;
        for (const QtLookupText &t : qtLookupTexts(u"a.cpp"_s, source, classes))
            found << t.text;
        QCOMPARE(found, texts);
    }

    // The literal scanner skips comments and character literals, reads raw
    // strings, joins adjacent literals and knows a translation call.
    void literalScannerFindsWhatTheCompilerSees_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("translated");
        QTest::newRow("comments") << u"// \"Нет\"\n/* \"Нет\" */ x = \"Да\";"_s << QStringList{u"Да"_s}
                                  << QList<bool>{false};
        QTest::newRow("joined") << u"L(\"Первая \"\n   \"вторая\")"_s << QStringList{u"Первая вторая"_s}
                                << QList<bool>{true};
        QTest::newRow("wrapped") << u"Localization::translate(QStringLiteral(\"Раз\")); QStringLiteral(\"Два\")"_s
                                 << QStringList{u"Раз"_s, u"Два"_s} << QList<bool>{true, false};
        QTest::newRow("Qt context") << u"QCoreApplication::translate(\"studio::X\", \"Окно\")"_s
                                    << QStringList{u"Окно"_s} << QList<bool>{true};
        QTest::newRow("raw string") << u"auto s = R\"js(\"Три\" ' )js\"; c = u'\"'; n = 1'000; d = \"Четыре\";"_s
                                    << QStringList{u"\"Три\" ' "_s, u"Четыре"_s} << QList<bool>{false, false};
        QTest::newRow("escape") << u"x = \"Пять\\n\\\"шесть\\\"\";"_s << QStringList{u"Пять\n\"шесть\""_s}
                                << QList<bool>{false};
        QTest::newRow("argument after another") << u"tr(\"a\", \"Семь\"); f(x, \"Восемь\")"_s
                                                << QStringList{u"Семь"_s, u"Восемь"_s} << QList<bool>{true, false};
    }
    void literalScannerFindsWhatTheCompilerSees()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, translated);
        QStringList foundTexts;
        QList<bool> foundTranslated;
        for (const SourceLiteral &literal : sourceLiterals(source)) {
            foundTexts << literal.text;
            foundTranslated << literal.translated;
        }
        QCOMPARE(foundTexts, texts);
        QCOMPARE(foundTranslated, translated);
    }

    // A literal counts as translated when it is the whole argument that a
    // translating helper looks up, in the files the helper serves.
    void literalScannerKnowsTheTranslatingHelpers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<bool>>("translated");
        QTest::newRow("dialog button") << u"src/mainwindow/devices/A.cpp"_s
                                       << u"addButton(row, \"Обновить\", QStringLiteral(\"refresh\"));"_s
                                       << QList<bool>{true};
        QTest::newRow("member of the same name")
            << u"src/mainwindow/A.cpp"_s << u"box->addButton(QStringLiteral(\"Да\"), QDialogButtonBox::YesRole);"_s
            << QList<bool>{false};
        QTest::newRow("another argument")
            << u"src/mainwindow/A.cpp"_s << u"addButton(row, QStringLiteral(\"x\"), \"Нет\");"_s << QList<bool>{false};
        QTest::newRow("outside the helper's folder")
            << u"src/editor/A.cpp"_s << u"addButton(row, \"Нет\", name);"_s << QList<bool>{false};
        QTest::newRow("local helper in its file")
            << u"src/mainwindow/project/ProjectActions.cpp"_s << u"make(\"project.save\", \"Сохранить\", \"\", f);"_s
            << QList<bool>{true};
        QTest::newRow("local helper elsewhere")
            << u"src/mainwindow/Other.cpp"_s << u"make(\"project.save\", \"Сохранить\", \"\", f);"_s
            << QList<bool>{false};
        QTest::newRow("wrapped argument")
            << u"src/mainwindow/code/CodeWorkspacePage.cpp"_s
            << u"addToolButton(bar, QStringLiteral(\"i\"), QStringLiteral(\"Подсказка\"), QStringLiteral(\"n\"));"_s
            << QList<bool>{true};
        QTest::newRow("part of an expression")
            << u"src/mainwindow/run2d/Run2DPage.cpp"_s << u"pageButton(l, on ? \"Да\" : \"Нет\", n, f);"_s
            << QList<bool>{false, false};
        QTest::newRow("table row") << u"src/mainwindow/run2d/Run2DPage.cpp"_s
                                   << u"T rows[] = {{\"Стена\", \"wall\"}};"_s << QList<bool>{false};
        QTest::newRow("call inside the helper's lambda")
            << u"src/mainwindow/run2d/Run2DPage.cpp"_s
            << u"pageButton(l, \"Фон…\", QString(), [this] { f(\"Нет\"); });"_s << QList<bool>{true, false};
        QTest::newRow("comments and strings with brackets")
            << u"src/mainwindow/Onboarding.cpp"_s
            << u"add(find(\"a(\") /* ) , */, \"Заголовок\",\n    \"Описание \"\n    \"дальше\");"_s
            << QList<bool>{true, true};
    }
    void literalScannerKnowsTheTranslatingHelpers()
    {
        QFETCH(QString, path);
        QFETCH(QString, source);
        QFETCH(QList<bool>, translated);
        QList<bool> found;
        for (const SourceLiteral &literal : sourceLiterals(source, path))
            found << literal.translated;
        QCOMPARE(found, translated);
    }

    // The scanner finds what it is meant to find.
    void scannerReadsCallsAsTheCompilerJoinsThem()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"a.cpp"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x = Localization::tr(\"Первая \"\n  \"строка\\n\");\n"
                   "y = Localization::translate(QStringLiteral(\"Вторая\"));\n"
                   "z = tr(\"ascii\"); w = Localization::lookup(QStringLiteral(\"Свой ключ\"));\n");
        file.close();
        QCOMPARE(sourceKeys(dir.path()), (QStringList{u"Первая строка\n"_s, u"Вторая"_s, u"Свой ключ"_s}));
    }
};

QTEST_MAIN(LanguageCoverageTest)
#include "tst_LanguageCoverage.moc"
