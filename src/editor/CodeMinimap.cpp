/*
 * Draws a shrunken picture of the document and turns mouse positions on it into scroll positions.
 * Painting and mouse handling use the same mapping between lines and vertical pixels, so a press
 * lands on the line drawn there. Document, palette and scroll bar are read from the editor at each
 * use. The one thing kept here is the grab offset, which a press sets and later drag moves reuse.
 */
#include "editor/CodeMinimap.h"

#include "core/Localization.h"
#include "editor/CodeEditor.h"
#include "editor/EditorText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace studio {

CodeMinimap::CodeMinimap(CodeEditor *owner)
    : QWidget(owner)
    , editor(owner)
{
    setObjectName(QStringLiteral("codeMinimap"));
    setAccessibleName(Localization::tr("Миникарта кода"));
    setCursor(Qt::PointingHandCursor);
}

double CodeMinimap::lineScale() const
{
    // At most two pixels a line, less when the lines would not fit between the 5 pixel margins: a
    // height of 410 gives 2.0 for 100 lines and 0.5 for 800. Both lower bounds of 1 keep the
    // result above zero, since lineAt and paintEvent divide by it.
    return std::min(2.0, double(std::max(1, height() - 10)) / double(std::max(1, editor->blockCount())));
}

double CodeMinimap::lineY(int line) const
{
    return 5 + line * lineScale();
}

int CodeMinimap::lineAt(double y) const
{
    const int line = int(std::trunc((y - 5) / lineScale()));
    // Places in the margins or below the last line give the nearest line, so a drag that leaves
    // the strip still scrolls to an end.
    return std::clamp(line, 0, std::max(0, editor->blockCount() - 1));
}

int CodeMinimap::firstVisibleLine() const
{
    return std::max(0, editor->firstVisibleBlockNumber());
}

int CodeMinimap::visibleLineCount() const
{
    const int upper = editor->blockCount() - firstVisibleLine();
    // std::clamp needs its lower bound not above its upper one, hence the early return.
    if (upper < 1)
        return 1;
    return std::clamp(editor->verticalScrollBar()->pageStep(), 1, upper);
}

void CodeMinimap::scrollToLine(int line)
{
    editor->verticalScrollBar()->setValue(line - grabOffset);
}

void CodeMinimap::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int line = lineAt(event->position().y());
    const int first = firstVisibleLine();
    const int count = visibleLineCount();
    grabOffset = first <= line && line < first + count ? line - first : count / 2;
    scrollToLine(line);
}

void CodeMinimap::mouseMoveEvent(QMouseEvent *event)
{
    // A move event reports no button of its own, so the buttons held down are tested.
    if (event->buttons() & Qt::LeftButton)
        scrollToLine(lineAt(event->position().y()));
}

void CodeMinimap::paintEvent(QPaintEvent *event)
{
    const QPalette palette = editor->editorPalette();
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    const QColor accent = palette.color(QPalette::Highlight);
    QPainter painter(this);
    const QColor background = blendColor(base, text, 0.035);
    painter.fillRect(event->rect(), background);
    painter.setPen(blendColor(base, text, 0.14));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const double scale = lineScale();
    // In a very long document the band would shrink to nothing, so it stays at least 3 pixels
    // high.
    const QRectF band(1, lineY(firstVisibleLine()), width() - 1, std::max(3.0, scale * visibleLineCount()));
    painter.fillRect(band, blendColor(background, accent, 0.45));
    const int maxColumns = std::max(0, int(std::trunc((width() - 10) / 0.85)));
    const QColor plain = blendColor(background, text, 0.56);
    painter.setPen(Qt::NoPen);
    // Each column takes the colour of the last range over it; runs of one
    // colour are filled as one rectangle.
    QList<QRgb> colours;
    // A step is at least one pixel, so at scale 0.5 every second line is drawn, and the work is
    // bounded by the height instead of the line count.
    for (double y = 5.0; height() - 5 > y; y += std::max(1.0, scale)) {
        const int line = int(std::trunc((y - 5) / scale));
        const QTextBlock block = editor->document()->findBlockByNumber(line);
        if (!block.isValid())
            break;
        const QString content = block.text();
        const int n = std::min(maxColumns, int(content.size()));
        colours.fill(plain.rgb(), n);
        if (const QTextLayout *layout = block.layout()) {
            // A QSyntaxHighlighter leaves its colours in the block layout's format ranges, not in
            // the document's own character formats.
            for (const QTextLayout::FormatRange &range : layout->formats()) {
                if (!range.format.hasProperty(QTextFormat::ForegroundBrush))
                    continue;
                const QRgb colour = blendColor(background, range.format.foreground().color(), 0.72).rgb();
                // The line may have been cut to n columns, so a range is cut to them too before it
                // indexes the list.
                for (int i = std::max(0, range.start); i < std::min(n, range.start + range.length); ++i)
                    colours[i] = colour;
            }
        }
        for (int i = 0; i < n;) {
            if (content.at(i).isSpace()) {
                ++i;
                continue;
            }
            int end = i + 1;
            while (end < n && colours.at(end) == colours.at(i) && !content.at(end).isSpace())
                ++end;
            // The edges of the first and the last cell, as each cell alone would have them.
            const double left = 5 + i * 0.85;
            const double right = 5 + (end - 1) * 0.85 + 0.85;
            painter.fillRect(QRectF(left, y, right - left, 1.0), QColor::fromRgb(colours.at(i)));
            i = end;
        }
    }
    // The frame comes last so that the text cells do not cover it.
    painter.setPen(blendColor(background, accent, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band.adjusted(0, 0, -1, -1));
}

} // namespace studio
