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

QString maskCommentsAndStrings(const QString &text, bool python)
{
    QString result = text;
    const int size = int(text.size());
    QChar *out = result.data();
    const QChar *in = text.constData();
    const auto blank = [&](int from, int to) {
        for (int k = from; k < to && k < size; ++k) {
            if (in[k] != QLatin1Char('\n') && in[k] != QLatin1Char('\r'))
                out[k] = QLatin1Char(' ');
        }
    };
    int i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        const QChar n = i + 1 < size ? text.at(i + 1) : QChar();
        if (c == QLatin1Char('#') || (!python && c == QLatin1Char('/') && n == QLatin1Char('/'))) {
            int end = int(text.indexOf(QLatin1Char('\n'), i));
            if (end < 0)
                end = size;
            blank(i, end);
            i = end;
        } else if (!python && c == QLatin1Char('/') && n == QLatin1Char('*')) {
            const int close = int(text.indexOf(QLatin1String("*/"), i + 2));
            const int end = close < 0 ? size : close + 2;
            blank(i, end);
            i = end;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Three equal quotes at `at`, compared in place.
            const auto tripleAt = [&](int at) {
                return at + 2 < size && text.at(at) == c && text.at(at + 1) == c && text.at(at + 2) == c;
            };
            const bool triple = python && tripleAt(i);
            const int delimiter = triple ? 3 : 1;
            int k = i + delimiter;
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
            k = std::min(k, size);
            blank(i, k);
            i = k;
        } else {
            ++i;
        }
    }
    return result;
}

QChar closingBracket(QChar opening)
{
    switch (opening.unicode()) {
    case '(':
        return QLatin1Char(')');
    case '[':
        return QLatin1Char(']');
    case '{':
        return QLatin1Char('}');
    default:
        return QChar();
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
{
}

void CodeModel::ensureMasked()
{
    if (masked)
        return;
    masked = true;
    maskedText = maskCommentsAndStrings(text, python);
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
    // values() lists the latest insertion first; the first of equal positions is the one recorded last.
    const QList<DeclaredType> entries = declaredTypes.values(name);
    const DeclaredType *best = nullptr;
    for (const DeclaredType &entry : entries) {
        if (entry.position <= position && (!best || entry.position > best->position))
            best = &entry;
    }
    return best ? best->type : QString();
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
    scanned = true;
    ensureMasked();
    if (python)
        scanPython();
    else
        scanCpp();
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
    static const QSet<QString> words{"if", "elif", "for", "while", "switch", "return", "catch", "sizeof", "decltype",
                                     "assert", "match", "with", "except", "lambda", "in", "and", "or", "not"};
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
    // Masking a prefix gives the prefix of the masked text.
    const QString maskedText = masked || limit == text.size() ? (ensureMasked(), this->maskedText.left(limit))
                                                              : maskCommentsAndStrings(text.left(limit), python);
    struct Frame
    {
        QChar closing;
        CallContext call;
    };
    QList<Frame> stack;
    for (int k = 0; k < limit; ++k) {
        const QChar c = maskedText.at(k);
        if (!python && c == QLatin1Char('<')) {
            const int close = matchingAngleBracket(maskedText, k, limit);
            if (close >= 0) {
                k = close;
                continue;
            }
        }
        if (isOpening(c)) {
            Frame frame;
            frame.closing = closingBracket(c);
            frame.call.callee = c == QLatin1Char('(') ? calleeIn(maskedText, k) : QString();
            frame.call.openParen = k;
            frame.call.argumentStart = k + 1;
            stack.append(frame);
        } else if (!stack.isEmpty()) {
            if (c == stack.back().closing) {
                stack.removeLast();
            } else if (c == QLatin1Char(',') && stack.back().closing == QLatin1Char(')')) {
                ++stack.back().call.argumentIndex;
                stack.back().call.argumentStart = k + 1;
            }
        }
    }
    QList<CallContext> result;
    static const QRegularExpression keyword = unicode(QStringLiteral("^\\s*([\\p{L}_][\\p{L}\\p{N}_]*)\\s*=(?!=)"));
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (it->call.callee.isEmpty())
            continue;
        CallContext call = it->call;
        if (python)
            call.keyword = keyword.match(maskedText.mid(call.argumentStart, limit - call.argumentStart)).captured(1);
        result.append(call);
    }
    return result;
}

QList<SignatureKey> CodeModel::lookupKeys(const CallContext &call)
{
    ensureScanned();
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
    if (t.isEmpty() && (receiver == QLatin1String("self") || receiver == QLatin1String("cls") || receiver == QLatin1String("this")))
        t = s;
    if (!t.isEmpty())
        keys.append({resolveAlias(t) + member, true});
    keys.append({resolveAlias(e), false});
    return keys;
}

QList<QStringList> CodeModel::signaturesFor(const SignatureKey &key)
{
    ensureScanned();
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

void CodeModel::scanPython()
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
    static const QRegularExpression classPattern = unicode(QStringLiteral("^class\\s+([\\p{L}_][\\p{L}\\p{N}_]*)"));
    static const QRegularExpression defPattern =
        unicode(QStringLiteral("^(?:async\\s+)?def\\s+([\\p{L}_][\\p{L}\\p{N}_]*)\\s*\\("));
    static const QRegularExpression variablePattern = unicode(QStringLiteral(
        "^([\\p{L}_][\\p{L}\\p{N}_.]*)(?:\\s*:\\s*([\\p{L}_][\\p{L}\\p{N}_.]*))?(?:\\s*=\\s*([\\p{L}_][\\p{L}\\p{N}_.]*)\\s*\\()?"));
    static const QRegularExpression importPattern(QStringLiteral("^(?:from\\s+([\\w.]+)\\s+)?import\\s+(.+)$"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression importPart(QStringLiteral("^\\s*([\\w.]+)(?:\\s+as\\s+(\\w+))?\\s*$"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const int size = int(maskedText.size());
    int lineStart = 0;
    while (lineStart <= size) {
        int lineEnd = int(maskedText.indexOf(QLatin1Char('\n'), lineStart));
        if (lineEnd < 0)
            lineEnd = size;
        const QString line = maskedText.mid(lineStart, lineEnd - lineStart);
        const QString trimmed = line.trimmed();
        int next = lineEnd + 1;
        if (!trimmed.isEmpty()) {
            int indent = 0;
            int lead = 0;
            while (lead < line.size() && line.at(lead).isSpace()) {
                indent = line.at(lead) == QLatin1Char('\t') ? indent + 8 - indent % 8 : indent + 1;
                ++lead;
            }
            while (!stack.isEmpty() && stack.back().indent >= indent) {
                const Block block = stack.takeLast();
                if (block.isClass)
                    scopes.append({block.start, lineStart, block.name, true});
            }
            if (trimmed.startsWith(QLatin1Char('@'))) {
                decorators += QLatin1Char(' ') + trimmed;
            } else {
                const QString enclosingClass = !stack.isEmpty() && stack.back().isClass ? stack.back().name : QString();
                const auto qualify = [&](const QString &name) {
                    return enclosingClass.isEmpty() ? name : enclosingClass + QLatin1Char('.') + name;
                };
                // Each pattern is tried only on lines that can match it.
                const bool mayDefine = trimmed.startsWith(QLatin1String("def")) || trimmed.startsWith(QLatin1String("async"));
                QRegularExpressionMatch match;
                if (trimmed.startsWith(QLatin1String("class")))
                    match = classPattern.match(trimmed);
                if (match.hasMatch()) {
                    const QString name = qualify(match.captured(1));
                    classNames.insert(name);
                    stack.append({indent, lineStart, name, true});
                } else if (mayDefine && (match = defPattern.match(trimmed)).hasMatch()) {
                    const int open = lineStart + lead + int(match.capturedEnd()) - 1;
                    const int close = matchingBracket(maskedText, open);
                    if (close >= 0) {
                        QStringList parameters = splitParameters(text, maskedText, open + 1, close, true);
                        const bool classMethod = decorators.contains(QLatin1String("@classmethod"));
                        const bool staticMethod = decorators.contains(QLatin1String("@staticmethod"));
                        const bool instance = !enclosingClass.isEmpty() && !classMethod && !staticMethod;
                        if (classMethod && !parameters.isEmpty())
                            parameters.removeFirst();
                        const QString name = match.captured(1);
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
                    stack.append({indent, lineStart, QString(), false});
                } else {
                    // A declared type follows a ':' or an '='.
                    if (trimmed.contains(QLatin1Char(':')) || trimmed.contains(QLatin1Char('='))) {
                        match = variablePattern.match(trimmed);
                        if (match.hasMatch()) {
                            const QString type = match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
                            if (!type.isEmpty())
                                declaredTypes.insert(match.captured(1), {lineStart, type});
                        }
                    }
                    QRegularExpressionMatch import;
                    if (trimmed.startsWith(QLatin1String("from")) || trimmed.startsWith(QLatin1String("import")))
                        import = importPattern.match(trimmed);
                    if (import.hasMatch()) {
                        const QString module = import.captured(1);
                        for (const QString &part : import.captured(2).split(QLatin1Char(','))) {
                            const QRegularExpressionMatch item = importPart.match(part);
                            if (!item.hasMatch())
                                continue;
                            const QString full = module.isEmpty() ? item.captured(1) : module + QLatin1Char('.') + item.captured(1);
                            if (module.isEmpty() && item.captured(2).isEmpty())
                                continue;
                            aliases.insert(item.captured(2).isEmpty() ? item.captured(1) : item.captured(2), full);
                        }
                    }
                }
                decorators.clear();
            }
        }
        lineStart = next;
    }
    while (!stack.isEmpty()) {
        const Block block = stack.takeLast();
        if (block.isClass)
            scopes.append({block.start, size + 1, block.name, true});
    }
}

void CodeModel::scanCpp()
{
    static const QRegularExpression scopePattern(QStringLiteral(
        "\\b(class|struct|namespace)\\s+([A-Za-z_]\\w*(?:::\\w+)*)(?:\\s+final)?(?:\\s*:[^;{}()]*)?\\s*\\{"));
    static const QRegularExpression functionPattern(QStringLiteral(
        "(?:^|(?<=[{};]))\\s*(?:(?:public|protected|private)\\s*:\\s*)?([A-Za-z_][\\w:<>,*& \\t\\r\\n]*?)?\\b([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)\\s*\\("));
    static const QRegularExpression afterParameters(QStringLiteral(
        "\\G\\s*(?:(?:const|volatile|noexcept|override|final)\\b\\s*|&&?\\s*)*(?:->[^{};]+)?\\s*(?:[;{:]|=\\s*(?:0|default|delete)\\s*;)"));
    static const QRegularExpression identifier(QStringLiteral("\\b[A-Za-z_]\\w*"));
    static const QRegularExpression variablePattern(QStringLiteral(
        "\\b([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)(?:\\s+|\\s*[*&]+\\s*)([A-Za-z_]\\w*)\\s*(?=[({;=,\\[])"));
    static const QRegularExpression autoPattern(QStringLiteral(
        "\\bauto\\s+([A-Za-z_]\\w*)\\s*=\\s*([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)\\s*[(\\{]"));
    const int size = int(maskedText.size());

    for (auto it = scopePattern.globalMatch(maskedText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int brace = int(match.capturedEnd()) - 1;
        const int close = matchingBracket(maskedText, brace);
        const QString outer = enclosingScope(brace, false);
        const QString own = normalizeMemberExpression(match.captured(2));
        const QString name = outer.isEmpty() ? own : outer + QLatin1Char('.') + own;
        const bool isClass = match.captured(1) != QLatin1String("namespace");
        if (isClass)
            classNames.insert(name);
        scopes.append({brace, close < 0 ? size + 1 : close, name, isClass});
    }

    static const QSet<QString> statements{"return", "if", "for", "while", "switch", "else", "new", "delete", "throw", "case"};
    for (auto it = functionPattern.globalMatch(maskedText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = normalizeMemberExpression(match.captured(2));
        const QString returnType = match.captured(1).trimmed();
        const int open = int(match.capturedEnd()) - 1;
        const QString scope = enclosingScope(open, false);
        const QString qualified = scope.isEmpty() || name.contains(QLatin1Char('.')) ? name : scope + QLatin1Char('.') + name;
        const QStringList parts = qualified.split(QLatin1Char('.'));
        const bool twoEqual = parts.size() >= 2 && parts.at(parts.size() - 1) == parts.at(parts.size() - 2);
        const bool constructor = classNames.contains(qualified)
                                 || (classNames.contains(scope) && name == scope.section(QLatin1Char('.'), -1))
                                 || (name.contains(QLatin1Char('.')) && twoEqual);
        if (statements.contains(returnType.section(QLatin1Char(' '), 0, 0)))
            continue;
        if (!constructor && (returnType.isEmpty() || returnType == QLatin1String("explicit")))
            continue;
        const int close = matchingBracket(maskedText, open);
        if (close < 0)
            continue;
        // What follows the parameters ends at the first '{', '}' or ';'
        // after them: matched there alone, without a pass over the rest of
        // the text (a match on the whole text checks all of it first).
        qsizetype stop = close + 1;
        while (stop < size && maskedText.at(stop) != QLatin1Char('{') && maskedText.at(stop) != QLatin1Char('}')
               && maskedText.at(stop) != QLatin1Char(';'))
            ++stop;
        const QStringView after = QStringView(maskedText).mid(close + 1, std::min<qsizetype>(stop + 1, size) - close - 1);
        if (!afterParameters.match(after, 0, QRegularExpression::NormalMatch,
                                   QRegularExpression::AnchorAtOffsetMatchOption).hasMatch())
            continue;
        const QStringList parameters = splitParameters(text, maskedText, open + 1, close, false);
        if (!constructor && classNames.contains(returnType) && !parameters.isEmpty()
            && !identifier.match(parameters.first()).hasMatch())
            continue;
        const QString key = constructor && twoEqual ? parts.mid(0, parts.size() - 1).join(QLatin1Char('.')) : qualified;
        addSignature(key, parameters, false);
    }

    for (auto it = variablePattern.globalMatch(maskedText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString type = normalizeMemberExpression(match.captured(1));
        const QString scope = enclosingScope(int(match.capturedStart()), false);
        if (!scope.isEmpty() && classNames.contains(scope + QLatin1Char('.') + type))
            type = scope + QLatin1Char('.') + type;
        declaredTypes.insert(match.captured(2), {int(match.capturedEnd(2)), type});
    }
    for (auto it = autoPattern.globalMatch(maskedText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        declaredTypes.insert(match.captured(1), {int(match.capturedEnd(1)), normalizeMemberExpression(match.captured(2))});
    }
}

} // namespace studio
