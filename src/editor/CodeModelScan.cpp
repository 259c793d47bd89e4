// The declaration scan of the code model: statements split at their ends,
// matched for scopes, functions, variables and imports.

#include "editor/CodeModel.h"
#include "editor/CodeNoise.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <vector>

namespace studio {

using namespace codetext;

namespace {

struct CppPatterns
{
    // Captures the keyword and the name, then runs over an optional final and a base list up to
    // the '{'. In "class A::B final : public C {" the captures are "class" and "A::B". A namespace
    // without a name does not match and so opens no scope.
    QRegularExpression scope{QStringLiteral(
        "\\b(class|struct|namespace)\\s+([A-Za-z_]\\w*(?:::\\w+)*)(?:\\s+final)?(?:\\s*:[^;{}()]*)?\\s*\\{")};
    // The first capture is what stands before the name, lazily matched, and the second is the name
    // with its qualifiers: "static int Foo::bar(" gives "static int " and "Foo::bar". The match
    // ends on the '(', which matchCppStretch relies on to find the parameter list.
    QRegularExpression function{QStringLiteral(
        "(?:^|(?<=[{};]))\\s*(?:(?:public|protected|private)\\s*:\\s*)?([A-Za-z_][\\w:<>,*& \\t\\r\\n]*?)?\\b([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)\\s*\\(")};
    // What may follow the ')' of a declaration: qualifiers, a trailing return type, then ';', '{',
    // ':' or one of the "= 0", "= default" and "= delete" endings. " const override {" matches, "
    // + 1;" does not, which tells a declaration from a call inside an expression.
    QRegularExpression afterParameters{QStringLiteral(
        "\\G\\s*(?:(?:const|volatile|noexcept|override|final)\\b\\s*|&&?\\s*)*(?:->[^{};]+)?\\s*(?:[;{:]|=\\s*(?:0|default|delete)\\s*;)")};
    // Looks for any word that starts with a letter or underscore. declareFunction uses it to tell
    // a parameter from a plain literal.
    QRegularExpression identifier{QStringLiteral("\\b[A-Za-z_]\\w*")};
    // A type, then white space or '*' and '&', then a name. The mark after the name is only looked
    // at, not consumed, so it stays available to the next match.
    QRegularExpression variable{QStringLiteral(
        "\\b([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)(?:\\s+|\\s*[*&]+\\s*)([A-Za-z_]\\w*)\\s*(?=[({;=,\\[])")};
    // Takes the word before the '(' or '{' as the type of the variable. The captures are the other
    // way round than in the pattern above: first the name, then the type.
    QRegularExpression autoVariable{
        QStringLiteral("\\bauto\\s+([A-Za-z_]\\w*)\\s*=\\s*([A-Za-z_]\\w*(?:::[A-Za-z_]\\w*)*)\\s*[(\\{]")};
};

const CppPatterns &cppPatterns()
{
    // Built once, on the first call, and shared from then on, so the patterns are not set up again
    // for each stretch.
    static const CppPatterns patterns;
    return patterns;
}

struct PythonPatterns
{
    QRegularExpression classLine = unicode(QStringLiteral("^class\\s+([\\p{L}_][\\p{L}\\p{N}_]*)"));
    QRegularExpression def = unicode(QStringLiteral("^(?:async\\s+)?def\\s+([\\p{L}_][\\p{L}\\p{N}_]*)\\s*\\("));
    // Both the annotation and the call are optional, so a bare name matches too, with an empty
    // type. "x: Base = Derived(" captures x, Base and Derived; "x = Foo(" captures x, nothing and
    // Foo; "x = 5" captures only x.
    QRegularExpression variable = unicode(QStringLiteral(
        "^([\\p{L}_][\\p{L}\\p{N}_.]*)(?:\\s*:\\s*([\\p{L}_][\\p{L}\\p{N}_.]*))?(?:\\s*=\\s*([\\p{L}_][\\p{L}\\p{N}_.]*)\\s*\\()?"));
    // "from a.b import c as d, e" gives "a.b" and "c as d, e"; the second capture is split at its
    // commas and each part goes through importPart.
    QRegularExpression import{QStringLiteral("^(?:from\\s+([\\w.]+)\\s+)?import\\s+(.+)$"),
                              QRegularExpression::UseUnicodePropertiesOption};
    // Anchored at both ends, so a part that is more than a dotted name with an optional alias,
    // such as "*" or "(c", does not match and is passed over.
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
    // Keeps a reference, so the list must outlive the sweep. The list may grow at its end between
    // calls, as it does in indexScopes.
    explicit ScopeSweep(const QList<CodeScope> &list)
        : scopes(list)
    {}
    // Positions must not fall from one call to the next, because scopes passed or closed are never
    // looked at again. With A from 10 to 50 and B from 20 to 30, the answers are B at 25, A at 30
    // and an empty string at 50. Use a new sweep to start over.
    QString at(int position)
    {
        while (next < scopes.size() && scopes.at(next).start <= position) {
            const int start = scopes.at(next).start;
            // Scopes that ended before this one starts are dropped first, so that the stack holds
            // only scopes that nest and its back is the innermost.
            while (!open.empty() && scopes.at(open.back()).end <= start)
                open.pop_back();
            open.push_back(next++);
        }
        // The end is exclusive: the closing brace itself already belongs to the outer scope.
        while (!open.empty() && scopes.at(open.back()).end <= position)
            open.pop_back();
        return open.empty() ? QString() : scopes.at(open.back()).name;
    }

private:
    const QList<CodeScope> &scopes;
    // Index of the first scope whose start has not been reached.
    qsizetype next = 0;
    // Indices into scopes, outermost first.
    std::vector<qsizetype> open;
};

} // namespace

// Cuts maskedText into pieces that touch without gaps, each with its delimiter as its last
// character, and matches each piece as soon as it is cut. "a;b" in C++ gives [0, 2), delimited,
// and [2, 3), not delimited.
void CodeModel::splitStretches()
{
    split = true;
    stretches.clear();
    const QChar *m = maskedText.constData();
    const qsizetype size = maskedText.size();
    qsizetype start = 0;
    // The extra turn at k == size yields the last piece, which has no delimiter. It may be empty,
    // so an empty text still gives one stretch.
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
    // Added to, not set: the count runs on over repeated splits.
    matchedCount += qsizetype(stretches.size());
}

// Offsets stored here are relative to the start of the stretch; the assembling steps add
// stretch.start to get a place in the text.
void CodeModel::matchCppStretch(Stretch &stretch, QStringView view)
{
    // No match reaches across a ';', '{' or '}' but for the '{' that
    // ends a scope's header: each stretch is matched alone.
    const CppPatterns &patterns = cppPatterns();
    // A delimited stretch holds at least its delimiter, so back() has a character to read. The
    // scope pattern ends in '{', hence no other ending is worth a match.
    if (stretch.delimited && view.back() == QLatin1Char('{')) {
        const QRegularExpressionMatch match = patterns.scope.match(view);
        if (match.hasMatch()) {
            stretch.hasScope = true;
            stretch.scopeIsClass = match.capturedView(1) != QLatin1String("namespace");
            stretch.scopeName = normalizeMemberExpression(match.captured(2));
        }
    }
    // The pattern needs a '(', so a cheap search spares the regular expression on stretches
    // without one.
    if (view.contains(QLatin1Char('('))) {
        const QRegularExpressionMatch match = patterns.function.match(view);
        if (match.hasMatch()) {
            stretch.hasFunction = true;
            stretch.functionName = normalizeMemberExpression(match.captured(2));
            stretch.returnType = match.captured(1).trimmed();
            static const QSet<QString> statements{"return", "if",  "for",    "while", "switch",
                                                  "else",   "new", "delete", "throw", "case"};
            // "return foo(" looks like a function foo with the return type "return", and "else if
            // (" like one named if. The first word of the type gives such statements away. A plain
            // "if (" has no type and is dropped later, in declareFunction.
            stretch.statement = statements.contains(stretch.returnType.section(QLatin1Char(' '), 0, 0));
            // The match ends just past the '(', so this is the offset of the '(' itself.
            stretch.open = match.capturedEnd() - 1;
        }
    }
    // Unlike the function, of which only the first match counts, a stretch can declare several
    // variables, as a parameter list does.
    for (auto it = patterns.variable.globalMatch(view); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        stretch.variables.push_back({normalizeMemberExpression(match.captured(1)), match.captured(2),
                                     match.capturedStart(), match.capturedEnd(2)});
    }
    // As with '(' above, a plain search comes before the costlier pattern.
    if (view.contains(QLatin1String("auto"))) {
        for (auto it = patterns.autoVariable.globalMatch(view); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // Captures 2 and 1 are swapped here because the auto pattern finds the name before the
            // type.
            stretch.autos.push_back({normalizeMemberExpression(match.captured(2)), match.captured(1),
                                     match.capturedStart(), match.capturedEnd(1)});
        }
    }
}

// Sorts one line into decorator, class, def or other. The patterns run on the trimmed line, so its
// indent and the number of leading characters are kept apart.
void CodeModel::matchPythonStretch(Stretch &stretch, QStringView view)
{
    const PythonPatterns &patterns = pythonPatterns();
    // The line end is the delimiter of a Python stretch and is left off.
    const QString line = view.left(stretch.delimited ? view.size() - 1 : view.size()).toString();
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    int indent = 0;
    int lead = 0;
    while (lead < line.size() && line.at(lead).isSpace()) {
        // A tab moves on to the next multiple of 8: after two spaces the indent goes from 2 to 2 +
        // 8 - 2 = 8, and a second tab takes it to 16. lead counts characters instead, so there it
        // would be 4.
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
    // Without the "class" prefix the match is still the default one, which reports no match.
    if (match.hasMatch()) {
        stretch.kind = Stretch::Class;
        stretch.className = match.captured(1);
        return;
    }
    if (mayDefine && (match = patterns.def.match(trimmed)).hasMatch()) {
        stretch.kind = Stretch::Def;
        stretch.hasFunction = true;
        stretch.functionName = match.captured(1);
        // The match offset counts from the trimmed line, and lead brings it back to the stretch.
        // For "    def f(" that is 4 + 6 - 1 = 9, the place of the '('.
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
            // An annotation wins over the called name: "x: Base = Derived()" declares Base.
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
        // Empty for a plain "import x", set for "from x import y".
        const QString module = import.captured(1);
        for (const QString &part : import.captured(2).split(QLatin1Char(','))) {
            const QRegularExpressionMatch item = patterns.importPart.match(part);
            if (!item.hasMatch())
                continue;
            const QString full = module.isEmpty() ? item.captured(1) : module + QLatin1Char('.') + item.captured(1);
            // "import os" is skipped because the name already is its own full path. "import
            // os.path as p" maps p to os.path, and "from a.b import c" maps c to a.b.c.
            if (module.isEmpty() && item.captured(2).isEmpty())
                continue;
            stretch.imports.push_back({item.captured(2).isEmpty() ? item.captured(1) : item.captured(2), full});
        }
    }
}

void CodeModel::matchStretch(Stretch &stretch) const
{
    // A view into maskedText, not a copy: it holds only as long as maskedText is left unchanged,
    // which is why the results are stored as strings and offsets.
    const QStringView view = QStringView(maskedText).mid(stretch.start, stretch.end - stretch.start);
    if (python)
        matchPythonStretch(stretch, view);
    else
        matchCppStretch(stretch, view);
}

namespace {

// A class or def open at an indent.
struct PythonBlock
{
    int indent = 0;
    int start = 0;
    QString name;
    // Defs are kept as blocks too, with an empty name, so that a function nested in a method is
    // not taken for a method of the class.
    bool isClass = false;
};

// Closes the blocks indented at least indent; a class ending at end becomes a scope.
void closePythonBlocks(QList<PythonBlock> &stack, QList<CodeScope> &scopes, int indent, int end)
{
    // Equal indents close as well, since a line at the same indent is a sibling. With blocks open
    // at 0 and 4, a line at 4 closes only the inner one and a line at 0 closes both.
    while (!stack.isEmpty() && stack.back().indent >= indent) {
        const PythonBlock block = stack.takeLast();
        // A nested class is appended before the class around it, so scopes from Python text need
        // not be in the order of starts that ScopeSweep asks for.
        if (block.isClass)
            scopes.append({block.start, end, block.name, true});
    }
}

QString qualifiedIn(const QString &enclosingClass, const QString &name)
{
    return enclosingClass.isEmpty() ? name : enclosingClass + QLatin1Char('.') + name;
}

} // namespace

// A def's signature, and a class's constructor from its __init__; next moves past the parameter list.
void CodeModel::addPythonDef(const Stretch &line, const QString &enclosingClass, const QString &decorators,
                             qsizetype &next)
{
    const int open = int(line.start) + int(line.open);
    // An unclosed list gives no signature and leaves next as it was, so the following lines are
    // read as usual.
    const int close = matchingBracket(maskedText, open);
    if (close < 0)
        return;
    // Brackets and commas are judged on the masked text, while the parameters are cut from the
    // real text and keep their string defaults.
    QStringList parameters = splitParameters(text, maskedText, open + 1, close, true);
    const bool classMethod = decorators.contains(QLatin1String("@classmethod"));
    const bool staticMethod = decorators.contains(QLatin1String("@staticmethod"));
    const bool instance = !enclosingClass.isEmpty() && !classMethod && !staticMethod;
    // The class argument is not written by the caller, so it is taken out. The self of an instance
    // method stays in the list, and the instance flag tells of it.
    if (classMethod && !parameters.isEmpty())
        parameters.removeFirst();
    const QString &name = line.functionName;
    addSignature(qualifiedIn(enclosingClass, name), parameters, instance);
    // For "def __init__(self, x)" in class A this makes two signatures: A.__init__ with self and
    // x, and A with x alone.
    if (name == QLatin1String("__init__") && !enclosingClass.isEmpty()) {
        QStringList constructor = parameters;
        if (instance && !constructor.isEmpty())
            constructor.removeFirst();
        addSignature(enclosingClass, constructor, false);
    }
    const int closeLineEnd = int(maskedText.indexOf(QLatin1Char('\n'), close));
    // Without a further line end, next lies past the text, so no later stretch can start at or
    // after it.
    next = closeLineEnd < 0 ? maskedText.size() + 1 : closeLineEnd + 1;
}

// Walks the lines once with a stack of open blocks, which the indents open and close, and fills
// scopes, class names, signatures, declared types and aliases on the way.
void CodeModel::assemblePython()
{
    QList<PythonBlock> stack;
    QString decorators;
    const int size = int(maskedText.size());
    qsizetype next = 0;
    for (const Stretch &line : stretches) {
        // Lines inside a def's parameter list belong to the def.
        if (line.start < next)
            continue;
        const int lineStart = int(line.start);
        const qsizetype lineEnd = line.delimited ? line.end - 1 : line.end;
        // The start of the next line. addPythonDef may move it further, over a parameter list that
        // spans lines.
        next = lineEnd + 1;
        // Blank lines are passed over before blocks are closed, since their indent means nothing.
        // They also leave pending decorators in place.
        if (line.kind == Stretch::Blank)
            continue;
        closePythonBlocks(stack, scopes, line.indent, lineStart);
        if (line.kind == Stretch::Decorator) {
            // Stacked decorators gather here until the first line that is neither blank nor a
            // decorator uses and clears them.
            decorators += QLatin1Char(' ') + line.trimmed;
            continue;
        }
        // Only the innermost block counts: a def right inside class A is A's method, but a def
        // inside that method has no enclosing class.
        const QString enclosingClass = !stack.isEmpty() && stack.back().isClass ? stack.back().name : QString();
        if (line.kind == Stretch::Class) {
            const QString name = qualifiedIn(enclosingClass, line.className);
            classNames.insert(name);
            stack.append({line.indent, lineStart, name, true});
        } else if (line.kind == Stretch::Def) {
            addPythonDef(line, enclosingClass, decorators, next);
            // Pushed even when the def gave no signature, so that the lines of its body still see
            // a def as their block.
            stack.append({line.indent, lineStart, QString(), false});
        } else {
            if (!line.variableType.isEmpty())
                declaredTypes.insert(line.variableName, {lineStart, line.variableType});
            for (const Import &import : line.imports)
                aliases.insert(import.alias, import.full);
        }
        decorators.clear();
    }
    // The smallest int closes whatever is left. The end is size + 1 because ends are exclusive: in
    // a text of 100 characters, position 100 still lies inside a class that runs to the end.
    closePythonBlocks(stack, scopes, std::numeric_limits<int>::min(), size + 1);
}

// Each '{' that ends a stretch with its matching '}', or -1.
std::vector<int> CodeModel::closingBraces() const
{
    // Runs parallel to stretches. The entry stays -1 for a stretch that does not end in '{' and
    // for a brace that is never closed.
    std::vector<int> closing(stretches.size(), -1);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const Stretch &stretch = stretches[i];
        if (!stretch.delimited)
            continue;
        // A C++ stretch has no brace but its last character, so looking at that one finds all of
        // them. A '}' with nothing open is ignored.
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
    // The sweep reads the same list that the loop appends to. This works because the braces rise
    // from stretch to stretch, so each new scope lands in order.
    ScopeSweep sweep(scopes);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const Stretch &stretch = stretches[i];
        if (!stretch.hasScope)
            continue;
        const int brace = int(stretch.end - 1);
        const int close = closing[i];
        // Asked before the new scope is appended, so the answer is the scope around it. For
        // "namespace a { class B {" the names are a and a.B, and only a.B is a class.
        const QString outer = sweep.at(brace);
        const QString &own = stretch.scopeName;
        const QString name = outer.isEmpty() ? own : outer + QLatin1Char('.') + own;
        if (stretch.scopeIsClass)
            classNames.insert(name);
        // An unclosed scope runs past the end of the text, so its last position still counts as
        // inside.
        scopes.append({brace, close < 0 ? size + 1 : close, name, stretch.scopeIsClass});
    }
    // The version moves only when the set of names differs. Each step makes the results kept by
    // declareFunction stale, as they depend on which names are classes.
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
        // A stretch that was turned down last time is turned down again without any matching.
        if (declared.kept)
            addSignature(declared.key, declared.parameters, false);
        return;
    }
    // From here on an early return leaves made set and kept unset, which records the refusal for
    // the next run.
    declared = Declared();
    declared.made = true;
    declared.scope = scope;
    declared.classesVersion = classesVersion;
    const QString &name = stretch.functionName;
    // A name written with its own qualifier is taken as it stands; others get the scope in front.
    const QString qualified =
        scope.isEmpty() || name.contains(QLatin1Char('.')) ? name : scope + QLatin1Char('.') + name;
    const QStringList parts = qualified.split(QLatin1Char('.'));
    const bool twoEqual = parts.size() >= 2 && parts.at(parts.size() - 1) == parts.at(parts.size() - 2);
    // Three ways to be a constructor: the full name is a known class, the name repeats the last
    // part of the class around it, or a written qualifier repeats itself as in Foo.Foo, which
    // needs no class known from this text.
    const bool constructor = classNames.contains(qualified)
                             || (classNames.contains(scope) && name == scope.section(QLatin1Char('.'), -1))
                             || (name.contains(QLatin1Char('.')) && twoEqual);
    // Without a return type, "foo(1);" is a call and "if (" a statement. Only constructors may
    // lack a type.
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
    // Includes the delimiter itself, unless the text ends first. For "int f(a);" the '(' is at 5
    // and the ';' at 8, so readEnd is 9 and the part kept for comparison is "(a);".
    const qsizetype readEnd = std::min<qsizetype>(stop + 1, size);
    declared.readText = true;
    declared.read = text.mid(open, readEnd - open);
    declared.readMasked = maskedText.mid(open, readEnd - open);
    const QStringView after = QStringView(maskedText).mid(close + 1, readEnd - close - 1);
    // Anchored right after the ')', so "f(a) + b;" fails instead of matching at its ';'.
    if (!patterns.afterParameters
             .match(after, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
             .hasMatch())
        return;
    const QStringList parameters = splitParameters(text, maskedText, open + 1, close, false);
    // "Foo x(10);" with a known class Foo creates a variable: its first argument has no word in
    // it, as a parameter would. An empty list stays a function.
    if (!constructor && classNames.contains(returnType) && !parameters.isEmpty()
        && !patterns.identifier.match(parameters.first()).hasMatch())
        return;
    declared.kept = true;
    // A constructor is filed under its class: a.B.B becomes a.B.
    declared.key = constructor && twoEqual ? parts.mid(0, parts.size() - 1).join(QLatin1Char('.')) : qualified;
    declared.parameters = parameters;
    addSignature(declared.key, parameters, false);
}

// The scopes come first, since declareFunction needs all class names of the text and the final
// classesVersion.
void CodeModel::assembleCpp()
{
    indexScopes(closingBraces());
    // A new sweep, because the one in indexScopes has already moved to the end.
    ScopeSweep sweep(scopes);
    for (Stretch &stretch : stretches) {
        if (!stretch.hasFunction)
            continue;
        if (stretch.statement)
            continue;
        declareFunction(stretch, sweep.at(int(stretch.start + stretch.open)));
    }
}

// Needs the scopes and class names that indexScopes fills, so it has to run after that.
void CodeModel::collectCppDeclarations()
{
    ScopeSweep sweep(scopes);
    for (const Stretch &stretch : stretches) {
        for (const Variable &variable : stretch.variables) {
            QString type = variable.type;
            const QString scope = sweep.at(int(stretch.start + variable.start));
            // A type that is a class of the innermost scope gets its full name: Inner used inside
            // Outer becomes Outer.Inner when that class is known.
            if (!scope.isEmpty() && classNames.contains(scope + QLatin1Char('.') + type))
                type = scope + QLatin1Char('.') + type;
            declaredTypes.insert(variable.name, {int(stretch.start + variable.nameEnd), type});
        }
    }
    // "auto x = Foo(1)" was also caught above, as a variable of type auto. The entry with Foo goes
    // in after all of those.
    for (const Stretch &stretch : stretches) {
        for (const Variable &variable : stretch.autos)
            declaredTypes.insert(variable.name, {int(stretch.start + variable.nameEnd), variable.type});
    }
}

} // namespace studio
