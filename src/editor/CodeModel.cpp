#include "editor/CodeModel.h"

#include <QRegularExpression>

#include <algorithm>

namespace studio {

namespace {

QRegularExpression unicode(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

bool isOpening(QChar c)
{
    return c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{');
}

} // namespace

namespace {

// The end of the comment or string literal that starts at `i`, or -1 when
// none does.
qsizetype noiseEnd(const QString &text, bool python, qsizetype i)
{
    const qsizetype size = text.size();
    const QChar c = text.at(i);
    const QChar n = i + 1 < size ? text.at(i + 1) : QChar();
    if (c == QLatin1Char('#') || (!python && c == QLatin1Char('/') && n == QLatin1Char('/'))) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? size : end;
    }
    if (!python && c == QLatin1Char('/') && n == QLatin1Char('*')) {
        const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
        return close < 0 ? size : close + 2;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        // Three equal quotes at `at`, compared in place.
        const auto tripleAt = [&](qsizetype at) {
            return at + 2 < size && text.at(at) == c && text.at(at + 1) == c && text.at(at + 2) == c;
        };
        const bool triple = python && tripleAt(i);
        const qsizetype delimiter = triple ? 3 : 1;
        qsizetype k = i + delimiter;
        while (k < size) {
            const QChar ch = text.at(k);
            if (ch == QLatin1Char('\\')) {
                k += 2;
                continue;
            }
            if (triple ? tripleAt(k) : ch == c) {
                k += delimiter;
                break;
            }
            if (!triple && ch == QLatin1Char('\n'))
                break;
            ++k;
        }
        return std::min(k, size);
    }
    return -1;
}

// Blanks [from, to) of `out`, a copy of `in`, but for line ends.
void blankNoise(QChar *out, const QChar *in, qsizetype from, qsizetype to)
{
    for (qsizetype k = from; k < to; ++k) {
        if (in[k] != QLatin1Char('\n') && in[k] != QLatin1Char('\r'))
            out[k] = QLatin1Char(' ');
    }
}

bool isDelimiter(QChar c, bool python)
{
    return python ? c == QLatin1Char('\n') : c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}');
}

} // namespace

QString maskCommentsAndStrings(const QString &text, bool python)
{
    QString result = text;
    const qsizetype size = text.size();
    QChar *out = result.data();
    const QChar *in = text.constData();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype end = noiseEnd(text, python, i);
        if (end < 0) {
            ++i;
            continue;
        }
        blankNoise(out, in, i, end);
        i = end;
    }
    return result;
}

QChar closingBracket(QChar opening)
{
    switch (opening.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    default: return QChar();
    }
}

int matchingBracket(const QString &masked, int position)
{
    if (position < 0 || position >= masked.size())
        return -1;
    const QChar open = masked.at(position);
    const QChar close = closingBracket(open);
    if (close.isNull())
        return -1;
    int depth = 1;
    for (int k = position + 1; k < masked.size(); ++k) {
        const QChar c = masked.at(k);
        if (c == open)
            ++depth;
        else if (c == close && --depth == 0)
            return k;
    }
    return -1;
}

int matchingAngleBracket(const QString &masked, int position, int end)
{
    if (position <= 0 || !masked.at(position - 1).isLetterOrNumber())
        return -1;
    int depth = 1;
    for (int k = position + 1; k < end && k < masked.size(); ++k) {
        const QChar c = masked.at(k);
        if (c == QLatin1Char('<')) {
            ++depth;
        } else if (c == QLatin1Char('>')) {
            if (--depth == 0)
                return k;
        } else if (QStringLiteral("(){};=\n").contains(c)) {
            return -1;
        }
    }
    return -1;
}

QStringList splitParameters(const QString &text, const QString &masked, int begin, int end, bool python)
{
    QStringList parts;
    QString stack;
    int partStart = begin;
    for (int k = begin; k < end; ++k) {
        const QChar c = masked.at(k);
        if (!python && c == QLatin1Char('<')) {
            const int close = matchingAngleBracket(masked, k, end);
            if (close >= 0) {
                k = close;
                continue;
            }
        }
        if (isOpening(c)) {
            stack.append(closingBracket(c));
        } else if (!stack.isEmpty() && c == stack.back()) {
            stack.chop(1);
        } else if (c == QLatin1Char(',') && stack.isEmpty()) {
            parts.append(text.mid(partStart, k - partStart).trimmed());
            partStart = k + 1;
        }
    }
    const QString last = text.mid(partStart, end - partStart).trimmed();
    if (!last.isEmpty() && (python || last != QLatin1String("void")))
        parts.append(last);
    return parts;
}

void appendParameterList(QList<QStringList> &lists, const QString &signature, bool python)
{
    const QString masked = maskCommentsAndStrings(signature, python);
    const int open = int(masked.indexOf(QLatin1Char('(')));
    if (open < 0)
        return;
    const int close = matchingBracket(masked, open);
    if (close < 0)
        return;
    const QStringList parameters = splitParameters(signature, masked, open + 1, close, python);
    if (!lists.contains(parameters))
        lists.append(parameters);
}

QString normalizeMemberExpression(const QString &expression)
{
    // The ASCII white space that \s stands for, removed in one pass.
    QString text;
    text.reserve(expression.size());
    for (const QChar c : expression) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r')
            text.append(c);
    }
    text.replace(QLatin1String("::"), QLatin1String("."));
    text.replace(QLatin1String("->"), QLatin1String("."));
    return text;
}

CodeModel::CodeModel(const QString &source, bool isPython)
    : text(source)
    , python(isPython)
{}

void CodeModel::ensureMasked()
{
    if (masked)
        return;
    masked = true;
    maskedText = text;
    noise.clear();
    QChar *out = maskedText.data();
    const QChar *in = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const qsizetype end = noiseEnd(text, python, i);
        if (end < 0) {
            ++i;
            continue;
        }
        noise.push_back({i, end});
        blankNoise(out, in, i, end);
        i = end;
    }
}

void CodeModel::remask(qsizetype position, qsizetype editEnd, qsizetype delta, qsizetype &from, qsizetype &to)
{
    // The masking starts again where the whole text's masking passes through
    // before the edit: at the comment or literal holding the character
    // before it, else at that character (a '/' may open a comment with the
    // edit). It ends where, past the edit, it passes through a place that
    // it passed through before: from there on both see the same text.
    const auto holding = [this](qsizetype at) {
        auto it = std::upper_bound(noise.begin(), noise.end(), at,
                                   [](qsizetype place, const Noise &n) { return place < n.start; });
        return it != noise.begin() && at < std::prev(it)->end ? std::prev(it) : noise.end();
    };
    from = std::max<qsizetype>(0, position - 1);
    if (auto it = holding(from); it != noise.end())
        from = it->start;
    const auto firstOld = std::lower_bound(noise.begin(), noise.end(), from,
                                           [](const Noise &n, qsizetype place) { return n.start < place; });
    std::vector<Noise> found;
    auto old = firstOld;
    const qsizetype size = text.size();
    qsizetype i = from;
    while (i < size) {
        if (i >= editEnd) {
            const qsizetype before = i - delta;
            while (old != noise.end() && old->end <= before)
                ++old;
            if (old == noise.end() || old->start >= before)
                break;
        }
        const qsizetype end = noiseEnd(text, python, i);
        if (end < 0) {
            ++i;
            continue;
        }
        found.push_back({i, end});
        i = end;
    }
    to = i;
    const qsizetype oldTo = to - delta;
    auto lastOld =
        std::lower_bound(firstOld, noise.end(), oldTo, [](const Noise &n, qsizetype place) { return n.start < place; });
    for (auto it = lastOld; it != noise.end(); ++it) {
        it->start += delta;
        it->end += delta;
    }
    const auto at = noise.erase(firstOld, lastOld);
    noise.insert(at, found.begin(), found.end());
    QString stretch = text.mid(from, to - from);
    for (const Noise &n : found)
        blankNoise(stretch.data(), text.constData() + from, n.start - from, n.end - from);
    maskedText.replace(from, oldTo - from, stretch);
}

void CodeModel::resplit(qsizetype from, qsizetype to, qsizetype delta)
{
    // The stretches from the one holding `from` are made again until one
    // ends, past the change, where one ended before.
    auto first = std::upper_bound(stretches.begin(), stretches.end(), from,
                                  [](qsizetype place, const Stretch &st) { return place < st.end; });
    if (first == stretches.end())
        first = std::prev(stretches.end());
    std::vector<Stretch> made;
    qsizetype start = first->start;
    auto last = stretches.end();
    const QChar *m = maskedText.constData();
    const qsizetype maskedSize = maskedText.size();
    for (qsizetype k = start; k < maskedSize; ++k) {
        if (!isDelimiter(m[k], python))
            continue;
        Stretch piece;
        piece.start = start;
        piece.end = k + 1;
        piece.delimited = true;
        matchStretch(piece);
        made.push_back(std::move(piece));
        start = k + 1;
        if (start >= to) {
            const qsizetype before = start - delta;
            auto same = std::lower_bound(first, stretches.end(), before,
                                         [](const Stretch &st, qsizetype place) { return st.end < place; });
            if (same != stretches.end() && same->end == before && same->delimited) {
                last = std::next(same);
                break;
            }
        }
    }
    if (last == stretches.end()) {
        Stretch piece;
        piece.start = start;
        piece.end = maskedSize;
        matchStretch(piece);
        made.push_back(std::move(piece));
    }
    matchedCount += qsizetype(made.size());
    for (auto it = last; it != stretches.end(); ++it) {
        it->start += delta;
        it->end += delta;
    }
    // Stretches are large: as many as before are assigned in place, and
    // only the difference moves the rest.
    const auto common = std::min<std::ptrdiff_t>(last - first, std::ptrdiff_t(made.size()));
    std::move(made.begin(), made.begin() + common, first);
    if (last - first > common)
        stretches.erase(first + common, last);
    else
        stretches.insert(first + common, std::make_move_iterator(made.begin() + common),
                         std::make_move_iterator(made.end()));
}

bool CodeModel::edit(qsizetype position, qsizetype removed, const QString &added)
{
    if (position < 0 || removed < 0 || position + removed > text.size())
        return false;
    if (QStringView(text).mid(position, removed) == added)
        return true;
    const qsizetype delta = added.size() - removed;
    text.replace(position, removed, added);
    scanned = false;
    indexed = false;
    if (position < bracketsAt)
        bracketsAt = -1;
    if (!masked)
        return true;

    qsizetype from = 0;
    qsizetype to = 0;
    remask(position, position + added.size(), delta, from, to);
    if (!split)
        return true;
    resplit(from, to, delta);
    return true;
}

QString CodeModel::enclosingScope(int position, bool classOnly) const
{
    const CodeScope *best = nullptr;
    for (const CodeScope &scope : scopes) {
        if (scope.start <= position && position < scope.end && (!classOnly || scope.isClass)
            && (!best || scope.start > best->start))
            best = &scope;
    }
    return best ? best->name : QString();
}

QString CodeModel::declaredType(const QString &name, int position) const
{
    if (python) {
        // values() lists the latest insertion first; the first of equal positions is the one recorded last.
        const QList<DeclaredType> entries = declaredTypes.values(name);
        const DeclaredType *best = nullptr;
        for (const DeclaredType &entry : entries) {
            if (entry.position <= position && (!best || entry.position > best->position))
                best = &entry;
        }
        return best ? best->type : QString();
    }
    // Read from the matches in the order a scan records them, typed names
    // before "auto" ones; of equal places the one recorded last wins.
    const Stretch *bestStretch = nullptr;
    const Variable *best = nullptr;
    bool bestAuto = false;
    qsizetype bestAt = -1;
    for (const bool autos : {false, true}) {
        for (const Stretch &stretch : stretches) {
            if (stretch.start > position)
                break;
            for (const Variable &variable : autos ? stretch.autos : stretch.variables) {
                const qsizetype at = stretch.start + variable.nameEnd;
                if (at <= position && at >= bestAt && variable.name == name) {
                    bestStretch = &stretch;
                    best = &variable;
                    bestAuto = autos;
                    bestAt = at;
                }
            }
        }
    }
    if (!best)
        return {};
    if (bestAuto)
        return best->type;
    const QString scope = enclosingScope(int(bestStretch->start + best->start), false);
    if (!scope.isEmpty() && classNames.contains(scope + QLatin1Char('.') + best->type))
        return scope + QLatin1Char('.') + best->type;
    return best->type;
}

QString CodeModel::resolveAlias(const QString &name) const
{
    const int dot = int(name.indexOf(QLatin1Char('.')));
    const QString head = dot < 0 ? name : name.left(dot);
    if (!aliases.contains(head))
        return name;
    return aliases.value(head) + (dot < 0 ? QString() : name.mid(dot));
}

void CodeModel::ensureScanned()
{
    if (scanned)
        return;
    ensureIndexed();
    scanned = true;
    if (!python)
        collectCppDeclarations();
}

void CodeModel::ensureIndexed()
{
    if (indexed)
        return;
    indexed = true;
    ensureMasked();
    if (!split)
        splitStretches();
    signatures.clear();
    classNames.clear();
    scopes.clear();
    declaredTypes.clear();
    aliases.clear();
    if (python)
        assemblePython();
    else
        assembleCpp();
}

QString CodeModel::calleeBefore(int position)
{
    ensureMasked();
    return calleeIn(maskedText, position);
}

QString CodeModel::calleeIn(const QString &maskedText, int position) const
{
    int k = position - 1;
    while (k >= 0 && maskedText.at(k).isSpace()) {
        if (python && maskedText.at(k) == QLatin1Char('\n'))
            return {};
        --k;
    }
    if (k < 0)
        return {};
    const int lineStart = int(maskedText.lastIndexOf(QLatin1Char('\n'), k)) + 1;
    const QString line = maskedText.mid(lineStart, k + 1 - lineStart);
    static const QRegularExpression callee = unicode(QStringLiteral(
        "([\\p{L}_][\\p{L}\\p{N}_]*(?:(?:\\s*\\.\\s*|\\s*::\\s*|\\s*->\\s*)[\\p{L}_][\\p{L}\\p{N}_]*)*)$"));
    const QRegularExpressionMatch match = callee.match(line);
    if (!match.hasMatch())
        return {};
    static const QSet<QString> words{"if",     "elif",   "for",      "while",  "switch", "return",
                                     "catch",  "sizeof", "decltype", "assert", "match",  "with",
                                     "except", "lambda", "in",       "and",    "or",     "not"};
    const QString name = match.captured(1);
    if (words.contains(name))
        return {};
    if (python) {
        static const QRegularExpression definition(QStringLiteral("^\\s*(?:async\\s+)?(?:def|class)\\s+$"));
        if (definition.match(line.left(match.capturedStart(1))).hasMatch())
            return {};
    }
    return name;
}

QList<CallContext> CodeModel::callContexts(int position)
{
    const int limit = std::clamp(position, 0, int(text.size()));
    // Before the text is masked, the part before the cursor is enough:
    // masking a prefix gives the prefix of the masked text.
    const bool whole = masked || limit == text.size();
    if (whole)
        ensureMasked();
    const QString prefix = whole ? QString() : maskCommentsAndStrings(text.left(limit), python);
    const QString &maskedText = whole ? this->maskedText : prefix;
    // No bracket skip reaches across a line end, so a line start is a place
    // the scan passes whatever follows: the scan resumes from the one kept
    // and keeps the one of the line that holds `limit`.
    const int lineStart = !whole || limit == 0 ? -1 : int(maskedText.lastIndexOf(QLatin1Char('\n'), limit - 1)) + 1;
    std::vector<OpenBracket> stack;
    int k = 0;
    if (whole && bracketsAt >= 0 && bracketsAt <= lineStart) {
        stack = bracketsThere;
        k = int(bracketsAt);
    }
    for (; k < limit; ++k) {
        if (k == lineStart) {
            bracketsAt = lineStart;
            bracketsThere = stack;
        }
        const QChar c = maskedText.at(k);
        if (!python && c == QLatin1Char('<')) {
            const int close = matchingAngleBracket(maskedText, k, limit);
            if (close >= 0) {
                k = close;
                continue;
            }
        }
        if (isOpening(c)) {
            stack.push_back({closingBracket(c), k, 0, k + 1});
        } else if (!stack.empty()) {
            if (c == stack.back().closing) {
                stack.pop_back();
            } else if (c == QLatin1Char(',') && stack.back().closing == QLatin1Char(')')) {
                ++stack.back().argumentIndex;
                stack.back().argumentStart = k + 1;
            }
        }
    }
    if (k == lineStart || (whole && limit == 0)) {
        bracketsAt = k;
        bracketsThere = stack;
    }
    QList<CallContext> result;
    static const QRegularExpression keyword = unicode(QStringLiteral("^\\s*([\\p{L}_][\\p{L}\\p{N}_]*)\\s*=(?!=)"));
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        // Only the calls still open name their callee.
        if (it->closing != QLatin1Char(')'))
            continue;
        CallContext call;
        call.openParen = it->open;
        call.argumentIndex = it->argumentIndex;
        call.argumentStart = it->argumentStart;
        call.callee = calleeIn(maskedText, call.openParen);
        if (call.callee.isEmpty())
            continue;
        if (python)
            call.keyword =
                keyword.match(QStringView(maskedText).mid(call.argumentStart, limit - call.argumentStart)).captured(1);
        result.append(call);
    }
    return result;
}

QList<SignatureKey> CodeModel::lookupKeys(const CallContext &call)
{
    ensureIndexed();
    const QString e = normalizeMemberExpression(call.callee);
    const int p = call.openParen;
    const QString s = enclosingScope(p, python);
    QList<SignatureKey> keys;
    const int dot = int(e.lastIndexOf(QLatin1Char('.')));
    if (dot < 0) {
        if (python) {
            keys.append({resolveAlias(e), false});
            return keys;
        }
        const QString type = declaredType(e, p);
        if (!type.isEmpty())
            keys.append({type, true});
        for (QString prefix = s; !prefix.isEmpty();) {
            keys.append({prefix + QLatin1Char('.') + e, true});
            const int cut = int(prefix.lastIndexOf(QLatin1Char('.')));
            prefix = cut < 0 ? QString() : prefix.left(cut);
        }
        keys.append({e, false});
        return keys;
    }
    const QString receiver = e.left(dot);
    const QString member = e.mid(dot);
    QString t = declaredType(receiver, p);
    if (t.isEmpty()
        && (receiver == QLatin1String("self") || receiver == QLatin1String("cls") || receiver == QLatin1String("this")))
        t = s;
    if (!t.isEmpty())
        keys.append({resolveAlias(t) + member, true});
    keys.append({resolveAlias(e), false});
    return keys;
}

QList<QStringList> CodeModel::signaturesFor(const SignatureKey &key)
{
    ensureIndexed();
    QList<QStringList> result;
    for (const CodeSignature &signature : signatures.value(key.name)) {
        QStringList parameters = signature.parameters;
        if (key.memberAccess && signature.hasSelf && !parameters.isEmpty())
            parameters.removeFirst();
        if (!result.contains(parameters))
            result.append(parameters);
    }
    if (result.isEmpty() && classNames.contains(key.name))
        result.append(QStringList());
    return result;
}

void CodeModel::addSignature(const QString &key, const QStringList &parameters, bool hasSelf)
{
    signatures[key].append({parameters, hasSelf});
}

namespace {

struct CppPatterns
{
    QRegularExpression scope{QStringLiteral(
        "\\b(class|struct|namespace)\\s+([A-Za-z_]\\w*(?:::\\w+)*)(?:\\s+final)?(?:\\s*:[^;{}()]*)?\\s*\\{")};
    QRegularExpression function{QStringLiteral(
        "(?:^|(?<=[{};]))\\s*(?:(?:public|protected|private)\\s*:\\s*)?([A-Za-z_][\\w:<>,*& \\t\\r\\n]*?)?\\b([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)\\s*\\(")};
    QRegularExpression afterParameters{QStringLiteral(
        "\\G\\s*(?:(?:const|volatile|noexcept|override|final)\\b\\s*|&&?\\s*)*(?:->[^{};]+)?\\s*(?:[;{:]|=\\s*(?:0|default|delete)\\s*;)")};
    QRegularExpression identifier{QStringLiteral("\\b[A-Za-z_]\\w*")};
    QRegularExpression variable{QStringLiteral(
        "\\b([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)(?:\\s+|\\s*[*&]+\\s*)([A-Za-z_]\\w*)\\s*(?=[({;=,\\[])")};
    QRegularExpression autoVariable{
        QStringLiteral("\\bauto\\s+([A-Za-z_]\\w*)\\s*=\\s*([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)\\s*[(\\{]")};
};

const CppPatterns &cppPatterns()
{
    static const CppPatterns patterns;
    return patterns;
}

struct PythonPatterns
{
    QRegularExpression classLine = unicode(QStringLiteral("^class\\s+([\\p{L}_][\\p{L}\\p{N}_]*)"));
    QRegularExpression def = unicode(QStringLiteral("^(?:async\\s+)?def\\s+([\\p{L}_][\\p{L}\\p{N}_]*)\\s*\\("));
    QRegularExpression variable = unicode(QStringLiteral(
        "^([\\p{L}_][\\p{L}\\p{N}_.]*)(?:\\s*:\\s*([\\p{L}_][\\p{L}\\p{N}_.]*))?(?:\\s*=\\s*([\\p{L}_][\\p{L}\\p{N}_.]*)\\s*\\()?"));
    QRegularExpression import{QStringLiteral("^(?:from\\s+([\\w.]+)\\s+)?import\\s+(.+)$"),
                              QRegularExpression::UseUnicodePropertiesOption};
    QRegularExpression importPart{QStringLiteral("^\\s*([\\w.]+)(?:\\s+as\\s+(\\w+))?\\s*$"),
                                  QRegularExpression::UseUnicodePropertiesOption};
};

const PythonPatterns &pythonPatterns()
{
    static const PythonPatterns patterns;
    return patterns;
}

// The innermost scope holding each of a rising row of places. Scopes come
// in the order of their starts and nest (each ends at its matching brace,
// or past the end of the text).
class ScopeSweep
{
public:
    explicit ScopeSweep(const QList<CodeScope> &list)
        : scopes(list)
    {}
    QString at(int position)
    {
        while (next < scopes.size() && scopes.at(next).start <= position) {
            const int start = scopes.at(next).start;
            while (!open.empty() && scopes.at(open.back()).end <= start)
                open.pop_back();
            open.push_back(next++);
        }
        while (!open.empty() && scopes.at(open.back()).end <= position)
            open.pop_back();
        return open.empty() ? QString() : scopes.at(open.back()).name;
    }

private:
    const QList<CodeScope> &scopes;
    qsizetype next = 0;
    std::vector<qsizetype> open;
};

} // namespace

void CodeModel::splitStretches()
{
    split = true;
    stretches.clear();
    const QChar *m = maskedText.constData();
    const qsizetype size = maskedText.size();
    qsizetype start = 0;
    for (qsizetype k = 0; k <= size; ++k) {
        if (k < size && !isDelimiter(m[k], python))
            continue;
        Stretch piece;
        piece.start = start;
        piece.end = k < size ? k + 1 : size;
        piece.delimited = k < size;
        matchStretch(piece);
        stretches.push_back(std::move(piece));
        start = k + 1;
    }
    matchedCount += qsizetype(stretches.size());
}

void CodeModel::matchCppStretch(Stretch &stretch, QStringView view)
{
    // No match reaches across a ';', '{' or '}' but for the '{' that
    // ends a scope's header: each stretch is matched alone.
    const CppPatterns &patterns = cppPatterns();
    if (stretch.delimited && view.back() == QLatin1Char('{')) {
        const QRegularExpressionMatch match = patterns.scope.match(view);
        if (match.hasMatch()) {
            stretch.hasScope = true;
            stretch.scopeIsClass = match.capturedView(1) != QLatin1String("namespace");
            stretch.scopeName = normalizeMemberExpression(match.captured(2));
        }
    }
    if (view.contains(QLatin1Char('('))) {
        const QRegularExpressionMatch match = patterns.function.match(view);
        if (match.hasMatch()) {
            stretch.hasFunction = true;
            stretch.functionName = normalizeMemberExpression(match.captured(2));
            stretch.returnType = match.captured(1).trimmed();
            static const QSet<QString> statements{"return", "if",  "for",    "while", "switch",
                                                  "else",   "new", "delete", "throw", "case"};
            stretch.statement = statements.contains(stretch.returnType.section(QLatin1Char(' '), 0, 0));
            stretch.open = match.capturedEnd() - 1;
        }
    }
    for (auto it = patterns.variable.globalMatch(view); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        stretch.variables.push_back({normalizeMemberExpression(match.captured(1)), match.captured(2),
                                     match.capturedStart(), match.capturedEnd(2)});
    }
    if (view.contains(QLatin1String("auto"))) {
        for (auto it = patterns.autoVariable.globalMatch(view); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            stretch.autos.push_back({normalizeMemberExpression(match.captured(2)), match.captured(1),
                                     match.capturedStart(), match.capturedEnd(1)});
        }
    }
}

void CodeModel::matchPythonStretch(Stretch &stretch, QStringView view)
{
    const PythonPatterns &patterns = pythonPatterns();
    const QString line = view.left(stretch.delimited ? view.size() - 1 : view.size()).toString();
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    int indent = 0;
    int lead = 0;
    while (lead < line.size() && line.at(lead).isSpace()) {
        indent = line.at(lead) == QLatin1Char('\t') ? indent + 8 - indent % 8 : indent + 1;
        ++lead;
    }
    stretch.indent = indent;
    if (trimmed.startsWith(QLatin1Char('@'))) {
        stretch.kind = Stretch::Decorator;
        stretch.trimmed = trimmed;
        return;
    }
    // Each pattern is tried only on lines that can match it.
    const bool mayDefine = trimmed.startsWith(QLatin1String("def")) || trimmed.startsWith(QLatin1String("async"));
    QRegularExpressionMatch match;
    if (trimmed.startsWith(QLatin1String("class")))
        match = patterns.classLine.match(trimmed);
    if (match.hasMatch()) {
        stretch.kind = Stretch::Class;
        stretch.className = match.captured(1);
        return;
    }
    if (mayDefine && (match = patterns.def.match(trimmed)).hasMatch()) {
        stretch.kind = Stretch::Def;
        stretch.hasFunction = true;
        stretch.functionName = match.captured(1);
        stretch.open = lead + match.capturedEnd() - 1;
        return;
    }
    stretch.kind = Stretch::Other;
    matchPythonStatement(stretch, trimmed);
}

// A declared variable and the names an import brings, of a line that is no class, def or decorator.
void CodeModel::matchPythonStatement(Stretch &stretch, const QString &trimmed)
{
    const PythonPatterns &patterns = pythonPatterns();
    QRegularExpressionMatch match;
    // A declared type follows a ':' or an '='.
    if (trimmed.contains(QLatin1Char(':')) || trimmed.contains(QLatin1Char('='))) {
        match = patterns.variable.match(trimmed);
        if (match.hasMatch()) {
            const QString type = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
            if (!type.isEmpty()) {
                stretch.variableName = match.captured(1);
                stretch.variableType = type;
            }
        }
    }
    QRegularExpressionMatch import;
    if (trimmed.startsWith(QLatin1String("from")) || trimmed.startsWith(QLatin1String("import")))
        import = patterns.import.match(trimmed);
    if (import.hasMatch()) {
        const QString module = import.captured(1);
        for (const QString &part : import.captured(2).split(QLatin1Char(','))) {
            const QRegularExpressionMatch item = patterns.importPart.match(part);
            if (!item.hasMatch())
                continue;
            const QString full = module.isEmpty() ? item.captured(1) : module + QLatin1Char('.') + item.captured(1);
            if (module.isEmpty() && item.captured(2).isEmpty())
                continue;
            stretch.imports.push_back({item.captured(2).isEmpty() ? item.captured(1) : item.captured(2), full});
        }
    }
}

void CodeModel::matchStretch(Stretch &stretch) const
{
    const QStringView view = QStringView(maskedText).mid(stretch.start, stretch.end - stretch.start);
    if (python)
        matchPythonStretch(stretch, view);
    else
        matchCppStretch(stretch, view);
}

void CodeModel::assemblePython()
{
    struct Block
    {
        int indent = 0;
        int start = 0;
        QString name;
        bool isClass = false;
    };
    QList<Block> stack;
    QString decorators;
    const int size = int(maskedText.size());
    qsizetype next = 0;
    for (const Stretch &line : stretches) {
        // Lines inside a def's parameter list belong to the def.
        if (line.start < next)
            continue;
        const int lineStart = int(line.start);
        const qsizetype lineEnd = line.delimited ? line.end - 1 : line.end;
        next = lineEnd + 1;
        if (line.kind == Stretch::Blank)
            continue;
        while (!stack.isEmpty() && stack.back().indent >= line.indent) {
            const Block block = stack.takeLast();
            if (block.isClass)
                scopes.append({block.start, lineStart, block.name, true});
        }
        if (line.kind == Stretch::Decorator) {
            decorators += QLatin1Char(' ') + line.trimmed;
            continue;
        }
        const QString enclosingClass = !stack.isEmpty() && stack.back().isClass ? stack.back().name : QString();
        const auto qualify = [&](const QString &name) {
            return enclosingClass.isEmpty() ? name : enclosingClass + QLatin1Char('.') + name;
        };
        if (line.kind == Stretch::Class) {
            const QString name = qualify(line.className);
            classNames.insert(name);
            stack.append({line.indent, lineStart, name, true});
        } else if (line.kind == Stretch::Def) {
            const int open = lineStart + int(line.open);
            const int close = matchingBracket(maskedText, open);
            if (close >= 0) {
                QStringList parameters = splitParameters(text, maskedText, open + 1, close, true);
                const bool classMethod = decorators.contains(QLatin1String("@classmethod"));
                const bool staticMethod = decorators.contains(QLatin1String("@staticmethod"));
                const bool instance = !enclosingClass.isEmpty() && !classMethod && !staticMethod;
                if (classMethod && !parameters.isEmpty())
                    parameters.removeFirst();
                const QString &name = line.functionName;
                addSignature(qualify(name), parameters, instance);
                if (name == QLatin1String("__init__") && !enclosingClass.isEmpty()) {
                    QStringList constructor = parameters;
                    if (instance && !constructor.isEmpty())
                        constructor.removeFirst();
                    addSignature(enclosingClass, constructor, false);
                }
                const int closeLineEnd = int(maskedText.indexOf(QLatin1Char('\n'), close));
                next = closeLineEnd < 0 ? size + 1 : closeLineEnd + 1;
            }
            stack.append({line.indent, lineStart, QString(), false});
        } else {
            if (!line.variableType.isEmpty())
                declaredTypes.insert(line.variableName, {lineStart, line.variableType});
            for (const Import &import : line.imports)
                aliases.insert(import.alias, import.full);
        }
        decorators.clear();
    }
    while (!stack.isEmpty()) {
        const Block block = stack.takeLast();
        if (block.isClass)
            scopes.append({block.start, size + 1, block.name, true});
    }
}

// Each '{' that ends a stretch with its matching '}', or -1.
std::vector<int> CodeModel::closingBraces() const
{
    std::vector<int> closing(stretches.size(), -1);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const Stretch &stretch = stretches[i];
        if (!stretch.delimited)
            continue;
        const QChar mark = maskedText.at(stretch.end - 1);
        if (mark == QLatin1Char('{')) {
            open.push_back(i);
        } else if (mark == QLatin1Char('}') && !open.empty()) {
            closing[open.back()] = int(stretch.end - 1);
            open.pop_back();
        }
    }
    return closing;
}

// The scopes the stretches open, named with their outer scopes, and the class names among them.
void CodeModel::indexScopes(const std::vector<int> &closing)
{
    const int size = int(maskedText.size());
    ScopeSweep sweep(scopes);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const Stretch &stretch = stretches[i];
        if (!stretch.hasScope)
            continue;
        const int brace = int(stretch.end - 1);
        const int close = closing[i];
        const QString outer = sweep.at(brace);
        const QString &own = stretch.scopeName;
        const QString name = outer.isEmpty() ? own : outer + QLatin1Char('.') + own;
        if (stretch.scopeIsClass)
            classNames.insert(name);
        scopes.append({brace, close < 0 ? size + 1 : close, name, stretch.scopeIsClass});
    }
    if (classNames != indexedClasses) {
        indexedClasses = classNames;
        ++classesVersion;
    }
}

// The signature a function stretch declares in scope; what was read last time is kept while it is unchanged.
void CodeModel::declareFunction(Stretch &stretch, const QString &scope)
{
    const CppPatterns &patterns = cppPatterns();
    const int size = int(maskedText.size());
    const QString &returnType = stretch.returnType;
    const int open = int(stretch.start + stretch.open);
    Declared &declared = stretch.declared;
    if (declared.made && declared.classesVersion == classesVersion && declared.scope == scope
        && (!declared.readText
            || (QStringView(text).mid(open, declared.read.size()) == declared.read
                && QStringView(maskedText).mid(open, declared.readMasked.size()) == declared.readMasked))) {
        if (declared.kept)
            addSignature(declared.key, declared.parameters, false);
        return;
    }
    declared = Declared();
    declared.made = true;
    declared.scope = scope;
    declared.classesVersion = classesVersion;
    const QString &name = stretch.functionName;
    const QString qualified =
        scope.isEmpty() || name.contains(QLatin1Char('.')) ? name : scope + QLatin1Char('.') + name;
    const QStringList parts = qualified.split(QLatin1Char('.'));
    const bool twoEqual = parts.size() >= 2 && parts.at(parts.size() - 1) == parts.at(parts.size() - 2);
    const bool constructor = classNames.contains(qualified)
                             || (classNames.contains(scope) && name == scope.section(QLatin1Char('.'), -1))
                             || (name.contains(QLatin1Char('.')) && twoEqual);
    if (!constructor && (returnType.isEmpty() || returnType == QLatin1String("explicit")))
        return;
    const int close = matchingBracket(maskedText, open);
    if (close < 0) {
        // It read the rest of the text.
        declared.made = false;
        return;
    }
    // What follows the parameters ends at the first '{', '}' or ';'
    // after them: matched there alone, without a pass over the rest of
    // the text (a match on the whole text checks all of it first).
    qsizetype stop = close + 1;
    while (stop < size && !isDelimiter(maskedText.at(stop), false))
        ++stop;
    const qsizetype readEnd = std::min<qsizetype>(stop + 1, size);
    declared.readText = true;
    declared.read = text.mid(open, readEnd - open);
    declared.readMasked = maskedText.mid(open, readEnd - open);
    const QStringView after = QStringView(maskedText).mid(close + 1, readEnd - close - 1);
    if (!patterns.afterParameters
             .match(after, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
             .hasMatch())
        return;
    const QStringList parameters = splitParameters(text, maskedText, open + 1, close, false);
    if (!constructor && classNames.contains(returnType) && !parameters.isEmpty()
        && !patterns.identifier.match(parameters.first()).hasMatch())
        return;
    declared.kept = true;
    declared.key = constructor && twoEqual ? parts.mid(0, parts.size() - 1).join(QLatin1Char('.')) : qualified;
    declared.parameters = parameters;
    addSignature(declared.key, parameters, false);
}

void CodeModel::assembleCpp()
{
    indexScopes(closingBraces());
    ScopeSweep sweep(scopes);
    for (Stretch &stretch : stretches) {
        if (!stretch.hasFunction)
            continue;
        if (stretch.statement)
            continue;
        declareFunction(stretch, sweep.at(int(stretch.start + stretch.open)));
    }
}

void CodeModel::collectCppDeclarations()
{
    ScopeSweep sweep(scopes);
    for (const Stretch &stretch : stretches) {
        for (const Variable &variable : stretch.variables) {
            QString type = variable.type;
            const QString scope = sweep.at(int(stretch.start + variable.start));
            if (!scope.isEmpty() && classNames.contains(scope + QLatin1Char('.') + type))
                type = scope + QLatin1Char('.') + type;
            declaredTypes.insert(variable.name, {int(stretch.start + variable.nameEnd), type});
        }
    }
    for (const Stretch &stretch : stretches) {
        for (const Variable &variable : stretch.autos)
            declaredTypes.insert(variable.name, {int(stretch.start + variable.nameEnd), variable.type});
    }
}

} // namespace studio
