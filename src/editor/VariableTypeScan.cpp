#include "editor/VariableTypeScan.h"

#include <QRegularExpression>

#include <algorithm>

namespace studio {

namespace {

const QRegularExpression &noisePattern()
{
    static const QRegularExpression noise(
        QStringLiteral("//[^\\n]*|/\\*[\\s\\S]*?\\*/|\"(?:\\\\.|[^\"\\\\])*\"|'(?:\\\\.|[^'\\\\])*'"));
    return noise;
}

const QRegularExpression &declarationPattern()
{
    static const QRegularExpression declaration(QStringLiteral(
        "\\b([A-Za-z_]\\w*(?:::\\w+)*)\\s*(?:<[^;{}\\n]*>)?\\s+[*&]?\\s*([A-Za-z_]\\w*)\\s*(?=[({;=,\\[])"));
    return declaration;
}

bool isMark(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}');
}

// Characters that begin, end or escape a comment or a literal.
bool isNoiseChar(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('*') || c == QLatin1Char('"') || c == QLatin1Char('\'')
           || c == QLatin1Char('\\');
}

// An edited stretch that cannot open, close or join a comment, a literal, a
// line or a statement.
bool isPlain(QStringView text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return isNoiseChar(c) || isMark(c) || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    });
}

} // namespace

void VariableTypeScan::setOwners(const QSet<QString> &classes)
{
    owners = classes;
    invalidate();
}

void VariableTypeScan::invalidate()
{
    valid = false;
    source.clear();
    cleaned.clear();
    noise.clear();
    marks.clear();
    declarations.clear();
}

void VariableTypeScan::scan(const QString &text)
{
    ++fullScanCount;
    source = text;
    cleaned.clear();
    cleaned.reserve(text.size());
    noise.clear();
    qsizetype copied = 0;
    for (auto it = noisePattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        cleaned.append(QStringView(text).mid(copied, start - copied));
        noise.push_back(Noise{start, match.capturedEnd(), cleaned.size()});
        cleaned.append(QLatin1Char(' '));
        copied = match.capturedEnd();
    }
    cleaned.append(QStringView(text).mid(copied));
    marks.clear();
    for (qsizetype i = 0; i < cleaned.size(); ++i)
        if (isMark(cleaned.at(i)))
            marks.push_back(i);
    declarations.clear();
    declarationsIn(0, cleaned.size(), declarations);
    valid = true;
}

// The declarations of owner types that a scan of the whole cleaned text
// finds in [from, to), `from` following a mark or the start and `to` just
// past a mark or at the end.
void VariableTypeScan::declarationsIn(qsizetype from, qsizetype to, std::vector<Declaration> &found) const
{
    const QStringView view = QStringView(cleaned).mid(from, to - from);
    for (auto it = declarationPattern().globalMatch(view); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString type = match.captured(1);
        if (!owners.contains(type))
            type = type.section(QLatin1String("::"), -1);
        if (owners.contains(type))
            found.push_back(Declaration{from + match.capturedStart(), match.captured(2), type});
    }
}

void VariableTypeScan::edit(qsizetype position, qsizetype removed, const QString &added)
{
    if (!valid)
        return;
    if (position < 0 || removed < 0 || position + removed > source.size()) {
        invalidate();
        return;
    }
    const QStringView gone = QStringView(source).mid(position, removed);
    if (gone == added)
        return;
    const auto noiseAt = [&](qsizetype i) { return i >= 0 && i < source.size() && isNoiseChar(source.at(i)); };
    if (!isPlain(gone) || !isPlain(added) || noiseAt(position - 1) || noiseAt(position + removed)) {
        invalidate();
        return;
    }
    const qsizetype delta = added.size() - removed;
    source.replace(position, removed, added);

    // The comment or literal the edit falls in, if any: the last one that
    // starts before it. Only a line comment can end in a plain character,
    // so an edit at its end lengthens it.
    auto next = std::lower_bound(noise.begin(), noise.end(), position,
                                 [](const Noise &n, qsizetype at) { return n.start < at; });
    if (next != noise.begin() && position + removed <= std::prev(next)->end) {
        std::prev(next)->end += delta;
        for (auto it = next; it != noise.end(); ++it) {
            it->start += delta;
            it->end += delta;
        }
        // Blanked as before: the cleaned text and its declarations stay.
        return;
    }

    // Between comments and literals: the cleaned text takes the same edit.
    const qsizetype at =
        next == noise.begin() ? position : std::prev(next)->cleanStart + 1 + (position - std::prev(next)->end);
    for (auto it = next; it != noise.end(); ++it) {
        it->start += delta;
        it->end += delta;
        it->cleanStart += delta;
    }
    cleaned.replace(at, removed, added);

    // Only the statement holding the edit can declare otherwise.
    auto mark = std::lower_bound(marks.begin(), marks.end(), at);
    const qsizetype from = mark == marks.begin() ? 0 : *std::prev(mark) + 1;
    const qsizetype oldTo = mark == marks.end() ? cleaned.size() - delta : *mark + 1;
    for (auto it = mark; it != marks.end(); ++it)
        *it += delta;
    const qsizetype to = mark == marks.end() ? cleaned.size() : *mark + 1;
    auto first = std::lower_bound(declarations.begin(), declarations.end(), from,
                                  [](const Declaration &d, qsizetype place) { return d.at < place; });
    auto last = std::lower_bound(first, declarations.end(), oldTo,
                                 [](const Declaration &d, qsizetype place) { return d.at < place; });
    for (auto it = last; it != declarations.end(); ++it)
        it->at += delta;
    std::vector<Declaration> found;
    declarationsIn(from, to, found);
    first = declarations.erase(first, last);
    declarations.insert(first, std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

QHash<QString, QString> VariableTypeScan::types() const
{
    QHash<QString, QString> result;
    for (const Declaration &d : declarations)
        result.insert(d.name, d.type);
    return result;
}

} // namespace studio
