#pragma once

#include <optional>

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextCursor>

class QTextDocument;

namespace studio {

// A match in the document's plain text, end exclusive (cursor positions).
struct TextRange
{
    int start = 0;
    int end = 0;
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// "Consolas" where installed, else the bundled JetBrains Mono NL, else the
// system fixed font; computed once per process.
QFont editorFont();

// Per-channel mix of a and b, fully opaque.
QColor blendColor(const QColor &a, const QColor &b, double t);

// Every occurrence in the document, or only in the given range of whole lines.
QList<TextRange> findTextOccurrences(QTextDocument *document, const QString &text, bool caseSensitive, bool wholeWord,
                                     std::optional<TextRange> within = std::nullopt);

QTextCursor rangeCursor(QTextDocument *document, TextRange range);

// Hides the visible tool tip.
void hideToolTip();

} // namespace studio
