/*
 * Finds the calls that enclose a place in a program text and the parameter lists they may take.
 * Work goes through stages made on first need: the text is masked, the masked text is split into
 * matched stretches, and the lookup tables are assembled from those. An edit patches the masked
 * text and the stretches where they exist, and marks the tables for refilling. A query runs from
 * callContexts through lookupKeys to signaturesFor. Masking keeps the length, so one offset means
 * the same place in the text and the masked text.
 */
#include "editor/CodeModel.h"
#include "editor/CodeNoise.h"

#include <QRegularExpression>

#include <algorithm>

namespace studio {

using namespace codetext;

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
    // Taking the writable pointer detaches the copy from the source text, so blankNoise reads the
    // original while it writes to the copy.
    QChar *out = maskedText.data();
    const QChar *in = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        // A negative result means that no comment or literal starts here. Otherwise the scan jumps
        // to its end, which records the entries in order and without overlap, as the binary
        // searches in remask require.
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
        // The last entry starting at or before the place is the only one that can hold it. Ends
        // are exclusive: with entries 3 to 8 and 12 to 15, place 7 is held by the first and place
        // 8 by none.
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
            // The same place in the old text. After inserting three characters, new place 20 is
            // old place 17.
            const qsizetype before = i - delta;
            while (old != noise.end() && old->end <= before)
                ++old;
            // Stop only if no old entry reaches across this place. Inside an old literal the old
            // scan was not reading code, so the two scans could still differ further on.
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
    // Old entries between firstOld and lastOld are replaced by the ones just found; those after
    // only move by delta.
    auto lastOld =
        std::lower_bound(firstOld, noise.end(), oldTo, [](const Noise &n, qsizetype place) { return n.start < place; });
    for (auto it = lastOld; it != noise.end(); ++it) {
        it->start += delta;
        it->end += delta;
    }
    const auto at = noise.erase(firstOld, lastOld);
    noise.insert(at, found.begin(), found.end());
    QString stretch = text.mid(from, to - from);
    // The entries hold places in the whole text, while the stretch begins at `from`, so `from` is
    // subtracted on both sides.
    for (const Noise &n : found)
        blankNoise(stretch.data(), text.constData() + from, n.start - from, n.end - from);
    // The old range is cut by its old length, which brings the masked text back to the length of
    // the edited text.
    maskedText.replace(from, oldTo - from, stretch);
}

void CodeModel::resplit(qsizetype from, qsizetype to, qsizetype delta)
{
    // The stretches from the one holding `from` are made again until one
    // ends, past the change, where one ended before.
    auto first = std::upper_bound(stretches.begin(), stretches.end(), from,
                                  [](qsizetype place, const Stretch &st) { return place < st.end; });
    // When text is appended, `from` may lie at the end of the old text, where no stretch ends
    // later; the last stretch is then the one to extend.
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
            // Stretch ends are compared in old places: with a delta of 3, a new end at 50 meets an
            // old one at 47. The old stretch must have ended at a delimiter, because one that
            // merely ran to the end of the text says nothing about what follows it.
            const qsizetype before = start - delta;
            auto same = std::lower_bound(first, stretches.end(), before,
                                         [](const Stretch &st, qsizetype place) { return st.end < place; });
            if (same != stretches.end() && same->end == before && same->delimited) {
                last = std::next(same);
                break;
            }
        }
    }
    // No old end was met, so what follows the last delimiter becomes an undelimited stretch of its
    // own, even when it is empty.
    if (last == stretches.end()) {
        Stretch piece;
        piece.start = start;
        piece.end = maskedSize;
        matchStretch(piece);
        made.push_back(std::move(piece));
    }
    matchedCount += qsizetype(made.size());
    // Matches inside a stretch count from its start, so moving the two ends is enough and nothing
    // is matched again.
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
    // An edit that changes nothing keeps every stage as it is.
    if (QStringView(text).mid(position, removed) == added)
        return true;
    const qsizetype delta = added.size() - removed;
    text.replace(position, removed, added);
    scanned = false;
    indexed = false;
    // The kept brackets depend only on the text before their place, so an edit at or after it
    // leaves them valid.
    if (position < bracketsAt)
        bracketsAt = -1;
    // Nothing has been masked yet, so there is nothing to patch; the first need will mask the
    // edited text.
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
        // Of the scopes holding the position, the one that starts last is the innermost. With
        // scopes 0 to 100 and 20 to 60, position 30 gives the second and position 60 the first,
        // since ends are exclusive.
        if (scope.start <= position && position < scope.end && (!classOnly || scope.isClass)
            && (!best || scope.start > best->start))
            best = &scope;
    }
    return best ? best->name : QString();
}

// Reads what indexing has left and does not index by itself, so callers run ensureIndexed first,
// as lookupKeys does. The latest declaration at or before the position wins; an empty string means
// none.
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
            // Stretches lie in text order, so none after this one can hold an earlier declaration.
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
    // A type may be written without the scope it is nested in: inside Outer, "Inner" becomes
    // "Outer.Inner" if that class is known. Only the innermost scope is tried.
    const QString scope = enclosingScope(int(bestStretch->start + best->start), false);
    if (!scope.isEmpty() && classNames.contains(scope + QLatin1Char('.') + best->type))
        return scope + QLatin1Char('.') + best->type;
    return best->type;
}

QString CodeModel::resolveAlias(const QString &name) const
{
    const int dot = int(name.indexOf(QLatin1Char('.')));
    // Only the part before the first dot can be an alias: with np standing for numpy, "np.array"
    // becomes "numpy.array". The replacement is not looked up again.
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
    // The tables are refilled as a whole from the stretches, so entries of the text before an edit
    // must go first.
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
        // A line end before the bracket parts it from the name in Python, while C++ allows the
        // name on an earlier line.
        if (python && maskedText.at(k) == QLatin1Char('\n'))
            return {};
        --k;
    }
    if (k < 0)
        return {};
    // The pattern sees just the line that holds the name's end, so a member chain broken across
    // lines yields its last line's part.
    const int lineStart = int(maskedText.lastIndexOf(QLatin1Char('\n'), k)) + 1;
    const QString line = maskedText.mid(lineStart, k + 1 - lineStart);
    static const QRegularExpression callee = unicode(QStringLiteral(
        "([\\p{L}_][\\p{L}\\p{N}_]*(?:(?:\\s*\\.\\s*|\\s*::\\s*|\\s*->\\s*)[\\p{L}_][\\p{L}\\p{N}_]*)*)$"));
    const QRegularExpressionMatch match = callee.match(line);
    if (!match.hasMatch())
        return {};
    // These words may stand before a bracket without being called. The whole chain is compared, so
    // "match" is refused but "x.match" is kept.
    static const QSet<QString> words{"if",     "elif",   "for",      "while",  "switch", "return",
                                     "catch",  "sizeof", "decltype", "assert", "match",  "with",
                                     "except", "lambda", "in",       "and",    "or",     "not"};
    const QString name = match.captured(1);
    if (words.contains(name))
        return {};
    if (python) {
        static const QRegularExpression definition(QStringLiteral("^\\s*(?:async\\s+)?(?:def|class)\\s+$"));
        // The name after "def" or "class" is being declared, not called.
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
    // The kept brackets serve only if they were taken at or before the line start, since the scan
    // runs forward.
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
            // Template arguments are skipped so that their commas do not count: in "f(QMap<int,
            // int>(), " the cursor is at argument 1, not 2. Without a match the '<' is read as an
            // ordinary character.
            const int close = matchingAngleBracket(maskedText, k, limit);
            if (close >= 0) {
                k = close;
                continue;
            }
        }
        if (isOpening(c)) {
            stack.push_back({closingBracket(c), k, 0, k + 1});
        } else if (!stack.empty()) {
            // A closing bracket that does not fit the innermost open one is ignored, as text being
            // typed is often unbalanced. Commas count only directly inside round brackets, so
            // "f(a, [b, c], " gives index 2.
            if (c == stack.back().closing) {
                stack.pop_back();
            } else if (c == QLatin1Char(',') && stack.back().closing == QLatin1Char(')')) {
                ++stack.back().argumentIndex;
                stack.back().argumentStart = k + 1;
            }
        }
    }
    // The loop stops before it reaches a line start equal to `limit`, so that state is kept here;
    // at limit 0 it is an empty stack.
    if (k == lineStart || (whole && limit == 0)) {
        bracketsAt = k;
        bracketsThere = stack;
    }
    QList<CallContext> result;
    static const QRegularExpression keyword = unicode(QStringLiteral("^\\s*([\\p{L}_][\\p{L}\\p{N}_]*)\\s*=(?!=)"));
    // Walking the stack from its top lists the innermost call first.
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
        // For "f(x, name=" the keyword is "name". The lookahead refuses "==", so a comparison does
        // not count as a keyword argument.
        if (python)
            call.keyword =
                keyword.match(QStringView(maskedText).mid(call.argumentStart, limit - call.argumentStart)).captured(1);
        result.append(call);
    }
    return result;
}

// Gives the names under which the call's signatures may be stored, the more specific ones first.
// Keys with memberAccess set make signaturesFor drop a leading self parameter.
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
        // In C++ the name may be a variable being constructed, so its declared type is a key as
        // well.
        const QString type = declaredType(e, p);
        if (!type.isEmpty())
            keys.append({type, true});
        // Enclosing scopes are tried from the inside out: for "f" within "A.B" the keys are
        // "A.B.f", "A.f" and then "f".
        for (QString prefix = s; !prefix.isEmpty();) {
            keys.append({prefix + QLatin1Char('.') + e, true});
            const int cut = int(prefix.lastIndexOf(QLatin1Char('.')));
            prefix = cut < 0 ? QString() : prefix.left(cut);
        }
        keys.append({e, false});
        return keys;
    }
    const QString receiver = e.left(dot);
    // The member keeps its leading dot, so it can be joined to a type directly: "box.add" with box
    // declared as Box gives "Box.add" and then "box.add".
    const QString member = e.mid(dot);
    QString t = declaredType(receiver, p);
    // A declared type comes first; without one, self, cls and this stand for the enclosing scope
    // found above.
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
        // Through an object the self argument is implied, so (self, a) becomes (a). A key without
        // memberAccess keeps it.
        if (key.memberAccess && signature.hasSelf && !parameters.isEmpty())
            parameters.removeFirst();
        // Compared after self is dropped, so signatures that differ only in that come out once.
        if (!result.contains(parameters))
            result.append(parameters);
    }
    // A known class without a recorded signature gives one empty parameter list, which callers can
    // tell from the empty result for an unknown name.
    if (result.isEmpty() && classNames.contains(key.name))
        result.append(QStringList());
    return result;
}

void CodeModel::addSignature(const QString &key, const QStringList &parameters, bool hasSelf)
{
    // Signatures under one key add up in the order they are recorded, so overloads stay side by
    // side.
    signatures[key].append({parameters, hasSelf});
}

} // namespace studio
