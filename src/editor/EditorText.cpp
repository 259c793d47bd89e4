/*
 * Picks the editor's font, mixes colours and searches a QTextDocument for text.
 * findTextOccurrences returns plain document positions, and rangeCursor turns one such range into
 * a selection, so callers can search first and make cursors later. The only state kept between
 * calls is the font held in editorFont.
 */
#include "editor/EditorText.h"

#include <QTextBlock>

#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolTip>

namespace studio {

QFont editorFont()
{
    // The lambda runs on the first call only, so the bundled fonts are registered with Qt at most
    // once.
    static const QFont font = [] {
        const QString wanted = QStringLiteral("Consolas");
        QFont consolas(wanted);
        // QFont accepts a family that is not installed; QFontInfo reports the one really used, so
        // a substitute fails this comparison.
        if (QFontInfo(consolas).family().compare(wanted, Qt::CaseInsensitive) == 0)
            return consolas;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/JetBrainsMonoNL-Regular.ttf"));
        // Bold text (the current parameter of signature help) needs its own face.
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/JetBrainsMonoNL-Bold.ttf"));
        // addApplicationFont returns -1 on failure, which leaves the list empty and leads to the
        // system font.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return QFont(families.first());
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }();
    return font;
}

QColor blendColor(const QColor &a, const QColor &b, double t)
{
    // A t of 0 gives a and 1 gives b; t is not clamped here.
    const auto mix = [t](double x, double y) { return x * (1.0 - t) + y * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), 1.0f);
}

QList<TextRange> findTextOccurrences(QTextDocument *document, const QString &text, bool caseSensitive, bool wholeWord,
                                     std::optional<TextRange> within)
{
    QList<TextRange> ranges;
    if (!document || text.isEmpty())
        return ranges;
    QString pattern = QRegularExpression::escape(text);
    // Lookarounds test the neighbouring characters instead of \b, so a search text that itself
    // starts or ends with punctuation still matches.
    if (wholeWord)
        pattern = QStringLiteral("(?<![\\p{L}\\p{N}\\p{M}_])%1(?![\\p{L}\\p{N}\\p{M}_])").arg(pattern);
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QRegularExpression expression(pattern, options);
    int offset = 0;
    QString haystack;
    if (within) {
        QStringList lines;
        const QTextBlock end = document->findBlock(within->end);
        for (QTextBlock block = document->findBlock(within->start); block.isValid(); block = block.next()) {
            lines.append(block.text());
            if (block == end)
                break;
        }
        // Joining blocks with one '\n' mirrors the single position a block separator takes, so one
        // offset is enough: with the first block at 40, a match at 3 to 6 becomes 43 to 46.
        offset = document->findBlock(within->start).position();
        haystack = lines.join(QLatin1Char('\n'));
    } else {
        haystack = document->toPlainText();
    }
    QRegularExpressionMatchIterator it = expression.globalMatch(haystack);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        ranges.append({offset + int(match.capturedStart()), offset + int(match.capturedEnd())});
    }
    return ranges;
}

QTextCursor rangeCursor(QTextDocument *document, TextRange range)
{
    QTextCursor cursor(document);
    cursor.setPosition(range.start);
    // KeepAnchor leaves the anchor at the start, so the caret ends up at range.end.
    cursor.setPosition(range.end, QTextCursor::KeepAnchor);
    return cursor;
}

void hideToolTip()
{
    QToolTip::hideText();
}

} // namespace studio
