// The editor's looks: font size, theme, overlays, the gutter and the
// highlights drawn over the text.
#include "editor/CodeEditor.h"
#include "editor/CodeGutter.h"
#include "editor/CodeMinimap.h"
#include "editor/CodeSearchPanel.h"
#include "editor/CompletionModel.h"
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/CppHighlighter.h"
#include "editor/DialectScanners.h"
#include <QCompleter>
#include <QLabel>
#include <QTimer>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QSettings>

namespace studio {

namespace {

// Keeps the editor's appearance in step with the stored font size, the theme and the document. A
// font size change is saved and announced as a dynamic property on the application object, which
// eventFilter turns into applyFontSize. Theme, palette and command colour changes end in
// applyAppearance, which builds m_editorPalette, the palette that gutter painting and the
// highlights read afterwards. updateOverlayGeometry fits the gutter, search panel and minimap
// around the viewport. updateExtraSelections rebuilds the complete highlight list from the cursor,
// matches, diagnostics and brackets, then repaints the gutter rows that changed. Several of these
// methods return early while the gutter or completer does not exist yet.
QColor errorColour(bool light)
{
    return themeColor("#ff8a95", "#a41d3c", light);
}

} // namespace

// --- font size, theme and overlays ----------------------------------------

int CodeEditor::fontSize()
{
    // Clamped on reading as well as on writing, because the settings can hold anything: a stored
    // 50 gives 32, and text that is not a number converts to 0 and gives 8.
    return std::clamp(QSettings().value(QStringLiteral("editor/fontSize"), 11).toInt(), 8, 32);
}

void CodeEditor::setFontSize(int size)
{
    size = std::clamp(size, 8, 32);
    QSettings().setValue(QStringLiteral("editor/fontSize"), size);
    // Setting the property sends the application a DynamicPropertyChange event, which eventFilter
    // answers with applyFontSize. The setting is written first because applyFontSize reads the
    // size back through fontSize(), not from the property.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty("studioCodeFontSize", size);
}

void CodeEditor::applyFontSize()
{
    QFont f = font();
    f.setPointSize(fontSize());
    setFont(f);
    document()->setDefaultFont(f);
    // The tab stop is a pixel distance, so it has to be recomputed for each font. The
    // floating-point metrics keep fractions: a space 7.2 wide gives 28.8, where whole pixels would
    // let tabs drift away from four spaces.
    setTabStopDistance(4 * QFontMetricsF(f).horizontalAdvance(QLatin1Char(' ')));
    // The gutter's width is measured in digits of this font, so a new size also moves the viewport
    // margin.
    if (gutter)
        updateOverlayGeometry();
}

void CodeEditor::wheelEvent(QWheelEvent *event)
{
    // The modifiers must be exactly Ctrl; Ctrl+Shift, or a purely horizontal wheel movement, goes
    // to the base class as normal scrolling.
    if (event->angleDelta().y() != 0 && event->modifiers() == Qt::ControlModifier) {
        // One step per event, however large the delta. Nothing is applied here: the new size comes
        // back through the application property. At the limits the clamp holds it, so 32 + 1 stays
        // 32.
        setFontSize(fontSize() + (event->angleDelta().y() > 0 ? 1 : -1));
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

void CodeEditor::setLightTheme(bool light)
{
    // No check for an unchanged value, unlike setColouredCommands: the application palette may
    // differ even when the light or dark choice is the same, and applyAppearance has to read it
    // again.
    lightTheme = light;
    applyAppearance();
}

void CodeEditor::setColouredCommands(bool coloured)
{
    if (coloured == m_colouredCommands)
        return;
    m_colouredCommands = coloured;
    applyAppearance();
}

bool CodeEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The help position is relative to the whole editor, while text is laid out in the
        // viewport, which the gutter and search panel margins shift. When no tooltip is shown, the
        // event continues to the base class.
        if (showToolTipAt(viewport()->mapFrom(this, help->pos()), help->globalPos()))
            return true;
    }
    const bool result = QPlainTextEdit::event(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        // applyAppearance sets a palette and a style sheet on this widget, which raises
        // PaletteChange again. The flag stops that echo from restarting the work and from
        // overwriting lightTheme halfway through.
        if (!appearanceInProgress) {
            lightTheme = catalogLightTheme();
            applyAppearance();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Hide: hideSignatureHelp(); break;
    default: break;
    }
    return result;
}

bool CodeEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Application properties carry the theme and font size to the editor. The event is passed on
    // to the base class in each case, so watching it does not consume it.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        if (name == "studioLightTheme")
            setLightTheme(catalogLightTheme());
        else if (name == "studioCodeFontSize")
            applyFontSize();
    } else if (m_completer && watched == m_completer->popup()
               && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The completion popup appearing or disappearing restarts the signature timer, so the
        // signature help is reconsidered once the popup's state has changed.
        if (signatureTimer)
            signatureTimer->start();
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

// Looks the text up in the command list of the current language. C++ has two sources, chosen by
// commandsSet, and a language not named here uses the Python list. Callers recognise a failed
// lookup by the empty name in the result.
Ev3CommandHelp CodeEditor::helpForCompletionText(const QString &text)
{
    if (m_language == ProgramLanguage::Cpp)
        return commandsSet ? helpFromCatalogEntry(commandForExpression(text)) : ev3HelpForIdentifier(text);
    if (m_language == ProgramLanguage::Basic)
        return findCatalogHelp(text, basicCommands);
    if (m_language == ProgramLanguage::Nxc)
        return findCatalogHelp(text, nxcCommands);
    return findCatalogHelp(text, pythonCommands);
}

void CodeEditor::applyAppearance()
{
    if (appearanceInProgress || !gutter || !m_completer)
        return;
    appearanceInProgress = true;
    QPalette palette = QGuiApplication::palette();
    // The application's colours are kept when their brightness agrees with the wanted theme. With
    // a white base (lightness 255) and lightTheme false the two disagree, so the main roles are
    // replaced by built-in dark colours; a base of lightness 30 would be left as it is.
    if ((palette.color(QPalette::Base).lightness() > 127) != lightTheme) {
        const QColor background = themeColor("#1b1b1f", "#e5e8df", lightTheme);
        const QColor text = themeColor("#ececf0", "#20312d", lightTheme);
        const QColor highlight = themeColor("#30493b", "#cfdbcf", lightTheme);
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
            palette.setColor(role, background);
        for (const QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText, QPalette::HighlightedText})
            palette.setColor(role, text);
        palette.setColor(QPalette::Highlight, highlight);
    }
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    palette.setColor(QPalette::AlternateBase, blendColor(base, text, 0.06));
    // Stored before any repaint: paintGutter and the highlight methods take their colours from
    // this member and not from the widget's palette.
    m_editorPalette = palette;
    gutter->setPalette(palette);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background:%1; color:%2; border:0; selection-background-color:%3; "
                                 "selection-color:%4; alternate-background-color:%5; padding:8px 4px; }")
                      .arg(base.name(), text.name(), palette.color(QPalette::Highlight).name(),
                           palette.color(QPalette::HighlightedText).name(),
                           palette.color(QPalette::AlternateBase).name()));
    setPalette(palette);
    QAbstractItemView *popup = m_completer->popup();
    popup->setPalette(palette);
    popup->setStyleSheet(QStringLiteral("QListView { background:%1; color:%2; border:1px solid %3; "
                                        "selection-background-color:%4; selection-color:%5; padding:4px; }")
                             .arg(base.name(), text.name(), blendColor(base, text, 0.3).name(),
                                  palette.color(QPalette::Highlight).name(),
                                  palette.color(QPalette::HighlightedText).name()));
    // Recolours the entries of one completion model in place. Models that are not a
    // QStandardItemModel, null included, are skipped.
    const auto recolour = [&](QAbstractItemModel *model) {
        auto *items = qobject_cast<QStandardItemModel *>(model);
        if (!items)
            return;
        for (int row = 0; row < items->rowCount(); ++row) {
            QStandardItem *item = items->item(row);
            const QString word = item->data(Qt::UserRole).toString();
            const Ev3CommandHelp record = helpForCompletionText(word);
            // Port names are tested first, so a word that is both a port name and a known command
            // gets the port colour and keeps its present icon. Words that are neither get the
            // third colour.
            if (m_portNames.contains(word)) {
                item->setForeground(themeColor("#f0ce80", "#875e0e", lightTheme));
            } else if (!record.name.isEmpty()) {
                item->setForeground(m_colouredCommands ? themedCategoryColor(record.color, lightTheme) : text);
                item->setIcon(completionIcon(record, m_colouredCommands, text));
            } else {
                item->setForeground(themeColor("#c6b0e8", "#8250a8", lightTheme));
            }
        }
    };
    recolour(m_completer->model());
    // The completer may currently be using a different model from the main one. Both need the new
    // colours, but a shared model is walked once.
    if (mainCompletionModel != m_completer->model())
        recolour(mainCompletionModel);
    highlighter->setCommandColours(m_colouredCommands, text);
    highlighter->rebuildRules(lightTheme);
    // Cleared before the highlights are rebuilt; while it is set, further calls return at the top
    // and palette events are ignored.
    appearanceInProgress = false;
    updateExtraSelections();
    viewport()->update();
    gutter->update();
    if (minimap)
        minimap->update();
}

// Room for the largest line number plus 24 pixels. For 250 lines the loop goes 250, 25, 2 and
// counts 3 digits; with 8-pixel digits the width is 48. paintGutter ends the number 9 pixels from
// the right edge, leaving 15 on the left for the diagnostic dot, which spans 4 to 12.
int CodeEditor::gutterWidth() const
{
    int digits = 1;
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10)
        ++digits;
    return digits * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 24;
}

void CodeEditor::updateOverlayGeometry()
{
    if (!gutter)
        return;
    const int panelHeight = searchPanelVisible() ? searchPanel->sizeHint().height() : 0;
    // Must come before the viewport's geometry is read below, since the margins decide where the
    // viewport lies. The panel takes the strip freed at the top and the gutter the one at the
    // left.
    setViewportMargins(gutterWidth(), panelHeight, 0, 0);
    const QRect contents = contentsRect();
    if (panelHeight > 0)
        searchPanel->setGeometry(contents.left(), contents.top(), contents.width(), panelHeight);
    const QRect vr = viewport()->geometry();
    gutter->setGeometry(vr.left() - gutterWidth(), vr.top(), gutterWidth(), vr.height());
    if (!minimap)
        return;
    // In a viewport narrower than 140 or lower than 70 pixels the minimap is hidden even when
    // switched on; the setting stays, so it returns when there is room.
    if (!minimapVisible || vr.width() < 140 || vr.height() < 70) {
        minimap->hide();
        return;
    }
    // A sixth of the viewport within limits: 600 gives 100, 300 gives 68 and 900 gives 104. The
    // height grows by 2 pixels a line, so 50 lines give 110 and 10 lines give the minimum of 62,
    // but it is cut to leave 12 pixels of the viewport free.
    const int w = std::clamp(vr.width() / 6, 68, 104);
    const int h = std::min(vr.height() - 12, std::clamp(2 * blockCount() + 10, 62, 220));
    minimap->setGeometry(vr.right() - w - 5, vr.top() + 6, w, h);
    minimap->show();
    minimap->raise();
}

void CodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // The base class can deliver resize events before the overlays have been created.
    if (gutter && minimap)
        updateOverlayGeometry();
    if (signatureLabelVisible())
        signatureTimer->start();
}

void CodeEditor::setMinimapVisible(bool visible)
{
    if (visible == minimapVisible)
        return;
    minimapVisible = visible;
    updateOverlayGeometry();
}

// Returns a reference to the cache itself, so the text behind it changes when a later call refills
// the cache after an edit. Copy it if it must outlive that.
const QString &CodeEditor::documentText()
{
    // One copy of the text per edit serves the edit check, the live check,
    // the code model and the variable table.
    if (!documentTextValid) {
        documentTextCache = toPlainText();
        documentTextValid = true;
    }
    return documentTextCache;
}

int CodeEditor::firstVisibleBlockNumber() const
{
    return firstVisibleBlock().blockNumber();
}

// The first and last blocks on screen, a partly visible last one included. With a viewport 100
// high and blocks of 30 starting at 0, the tops are 0, 30, 60 and 90, so the fourth block is the
// last; the next top, 120, ends the loop.
std::pair<QTextBlock, QTextBlock> CodeEditor::visibleBlocks() const
{
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        block = document()->firstBlock();
    QTextBlock last = block;
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const int bottom = viewport()->height();
    while (block.isValid() && top <= bottom) {
        last = block;
        top += blockBoundingRect(block).height();
        block = block.next();
    }
    return {firstVisibleBlock().isValid() ? firstVisibleBlock() : document()->firstBlock(), last};
}

bool CodeEditor::searchPanelVisible() const
{
    // isHidden() looks at the panel's own state, so an opened panel still counts, and keeps its
    // margin, while the editor's window is not on screen. isVisible() would be false then.
    return searchPanel && !searchPanel->isHidden();
}

void CodeEditor::showSearchPanel(int mode)
{
    // Created on first use, which is why the other methods test the pointer before touching the
    // panel.
    if (!searchPanel)
        searchPanel = new CodeSearchPanel(this);
    m_completer->popup()->hide();
    searchPanel->open(mode == 1);
}

void CodeEditor::closeSearchPanel()
{
    if (searchPanel)
        searchPanel->closePanel();
}

bool CodeEditor::signatureLabelVisible() const
{
    return signatureLabel && signatureLabel->isVisible();
}

void CodeEditor::hideSignatureHelp()
{
    if (signatureLabel)
        signatureLabel->hide();
}

// --- gutter and highlights -------------------------------------------------

void CodeEditor::updateGutterArea(const QRect &rect, int dy)
{
    // Scrolling moves the pixels already painted and repaints just the strip that is uncovered;
    // without a shift, the changed band is painted again.
    if (dy != 0)
        gutter->scroll(0, dy);
    else
        gutter->update(0, rect.y(), gutter->width(), rect.height());
    if (minimap)
        minimap->update();
    // An update covering the whole viewport may come with a new layout, so the overlays are placed
    // again.
    if (rect.contains(viewport()->rect()))
        updateOverlayGeometry();
}

void CodeEditor::paintGutter(QPaintEvent *event)
{
    QPainter painter(gutter);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = m_editorPalette.color(QPalette::Base);
    const QColor text = m_editorPalette.color(QPalette::Text);
    painter.fillRect(event->rect(), m_editorPalette.color(QPalette::AlternateBase));
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    // updateOverlayGeometry gives the gutter the viewport's top and height, so viewport y
    // coordinates can be used here unchanged.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int fontHeight = fontMetrics().height();
    const int current = textCursor().blockNumber();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        // Rows above the damaged area and hidden blocks are not drawn, yet they still advance the
        // number and the position below, so the following numbers stay right.
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.setPen(number == current ? text : blendColor(base, text, 0.62));
            // The rectangle is one text row high, so a block wrapped over several rows has its
            // number beside the first.
            painter.drawText(QRect(0, top, gutter->width() - 9, fontHeight), Qt::AlignRight,
                             QString::number(number + 1));
            // Diagnostics are keyed by line numbers from 1, block numbers start at 0.
            if (m_diagnostics.contains(number + 1) || m_liveDiagnostics.contains(number + 1)) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(errorColour(lightTheme));
                painter.drawEllipse(QPointF(8, top + fontHeight / 2.0), 4, 4);
                painter.setBrush(Qt::NoBrush);
            }
        }
        block = block.next();
        ++number;
        top += height;
    }
}

void CodeEditor::updateExtraSelections()
{
    if (!gutter)
        return;
    // setExtraSelections replaces the previous list, so every kind of mark has to be gathered on
    // each call. Later entries are painted over earlier ones: the line band lies lowest and the
    // bracket marks on top.
    QList<QTextEdit::ExtraSelection> selections;
    const QTextCursor cursor = textCursor();
    // The brackets around the cursor come from coloured blocks.
    highlighter->highlightThrough(cursor.block());
    if (!isReadOnly())
        appendCurrentLineMarks(selections, cursor);
    appendRangeMarks(selections, cursor);
    appendDiagnosticMarks(selections);
    appendBracketMarks(selections, cursor);
    setExtraSelections(selections);
    repaintGutterMarks(cursor);
}

// The current line's band and its indentation bands.
void CodeEditor::appendCurrentLineMarks(QList<QTextEdit::ExtraSelection> &selections, const QTextCursor &cursor) const
{
    const QColor base = m_editorPalette.color(QPalette::Base);
    const QColor text = m_editorPalette.color(QPalette::Text);
    QTextEdit::ExtraSelection line;
    line.format.setBackground(m_language == ProgramLanguage::Cpp && commandsSet
                                  ? blendColor(base, text, 0.055)
                                  : blendColor(base, m_editorPalette.color(QPalette::Highlight), 0.3));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = cursor;
    // A full-width format on a cursor with a selection would band all the selected lines instead
    // of the cursor's own.
    line.cursor.clearSelection();
    selections.append(line);
    const QTextBlock block = cursor.block();
    for (const IndentRun &run : indentationRuns(block.text())) {
        QTextEdit::ExtraSelection indent;
        indent.format.setBackground(indentBackground(run.level, lightTheme));
        // Runs are counted from the start of the line, cursors from the start of the document: in
        // a block at 120, a run at 4 of length 4 covers 124 to 128.
        indent.cursor =
            rangeCursor(document(), {block.position() + run.start, block.position() + run.start + run.length});
        selections.append(indent);
    }
}

// The search panel's matches while it shows, else the occurrences of the
// word at the cursor; the selected range itself is left unmarked.
void CodeEditor::appendRangeMarks(QList<QTextEdit::ExtraSelection> &selections, const QTextCursor &cursor) const
{
    const bool panel = searchPanelVisible();
    const QList<TextRange> ranges = panel ? searchPanel->matches() : m_occurrenceRanges;
    const QColor rangeColour =
        panel ? themeColor("#594729", "#ffe39c", lightTheme) : themeColor("#344a66", "#c7e0fa", lightTheme);
    for (const TextRange &range : ranges) {
        // Only an exact match of both ends is left out; a range that merely overlaps the selection
        // is still marked. The start is the lower end whichever way the text was selected.
        if (range.start == cursor.selectionStart() && range.end == cursor.selectionEnd())
            continue;
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(rangeColour);
        mark.cursor = rangeCursor(document(), range);
        selections.append(mark);
    }
}

// Wavy underlines of the build's diagnostics (whole lines) and the live check's.
void CodeEditor::appendDiagnosticMarks(QList<QTextEdit::ExtraSelection> &selections) const
{
    const QColor base = m_editorPalette.color(QPalette::Base);
    const auto diagnostic = [&](int lineNumber, int start, int end, bool warning) {
        const QTextBlock block = document()->findBlockByNumber(lineNumber - 1);
        // The line may have been deleted since the diagnostic was made; its mark is then dropped.
        if (!block.isValid())
            return;
        QTextEdit::ExtraSelection mark;
        const QColor underline = warning ? themeColor("#ffda62", "#b78300", lightTheme) : errorColour(lightTheme);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(underline);
        mark.format.setBackground(blendColor(base, underline, 0.19));
        // Columns within the line. In a block at 200, 5 and 9 mark 205 to 209. An empty range,
        // such as the 0, 0 passed for build diagnostics, stands for the whole line.
        if (start < end) {
            mark.cursor = rangeCursor(document(), {block.position() + start, block.position() + end});
        } else {
            mark.cursor = QTextCursor(block);
            mark.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        }
        selections.append(mark);
    };
    for (auto it = m_diagnostics.cbegin(); it != m_diagnostics.cend(); ++it)
        diagnostic(it.key(), 0, 0, false);
    for (auto it = m_liveDiagnostics.cbegin(); it != m_liveDiagnostics.cend(); ++it)
        diagnostic(it.key(), it->start, it->end, it->warning);
}

// The bracket at (or just before) the cursor and its partner; a bracket
// without one in the mismatch colour.
void CodeEditor::appendBracketMarks(QList<QTextEdit::ExtraSelection> &selections, const QTextCursor &cursor) const
{
    int position = cursor.position();
    // The bracket before the cursor wins over the one after it: in "(a)[" with the cursor at 3,
    // the ")" at 2 is marked and not the "[".
    if (bracketAt(document(), position - 1))
        position -= 1;
    if (!bracketAt(document(), position))
        return;
    const int partner = bracketPartner(position);
    const QColor colour = partner >= 0 ? (lightTheme ? QColor::fromString("#bce6dc") : QColor(44, 97, 92))
                                       : themeColor("#793d4d", "#f8d5dd", lightTheme);
    for (const int at : {position, partner}) {
        // With no partner the value is -1, and the bracket is marked alone.
        if (at < 0)
            continue;
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(colour);
        mark.cursor = rangeCursor(document(), {at, at + 1});
        selections.append(mark);
    }
}

// The gutter shows the marks and the current line: repaint what changed.
void CodeEditor::repaintGutterMarks(const QTextCursor &cursor)
{
    QList<int> marks = m_diagnostics.keys();
    marks += m_liveDiagnostics.uniqueKeys();
    const int line = cursor.blockNumber();
    // A changed set of marked lines can affect any row, so the whole gutter is repainted. If only
    // the cursor moved to another line, the row it left and the row it entered are enough.
    if (marks != gutterMarks) {
        gutterMarks = marks;
        gutter->update();
    } else if (line != gutterLine) {
        for (const int number : {gutterLine, line}) {
            const QTextBlock block = document()->findBlockByNumber(number);
            // The remembered line may no longer exist after a deletion.
            if (!block.isValid())
                continue;
            const QRect row = blockBoundingGeometry(block).translated(contentOffset()).toAlignedRect();
            gutter->update(0, row.y(), gutter->width(), row.height());
        }
    }
    gutterLine = line;
}

// Finds the position of the matching bracket, or -1, by counting depth over the brackets stored
// with each block. In "a(b[c]d)" from the "(" at 1, "[" raises the depth to 2, "]" lowers it to 1
// and ")" at 7 brings it to 0, so 7 is returned. Bracket kinds are not compared here; the stored
// mismatched flag keeps wrong pairs out of the count.
int CodeEditor::bracketPartner(int position) const
{
    const std::optional<Bracket> bracket = bracketAt(document(), position);
    if (!bracket || bracket->mismatched)
        return -1;
    const bool forward = QStringLiteral("([{").contains(bracket->character);
    int depth = 1;
    for (QTextBlock block = document()->findBlock(position); block.isValid();
         block = forward ? block.next() : block.previous()) {
        const BracketBlockData *data = bracketDataOf(block);
        // A block without stored brackets is passed over; it does not end the search.
        if (!data)
            continue;
        const int count = int(data->brackets.size());
        for (int k = 0; k < count; ++k) {
            // Going backward, each line is read from its end, so brackets are met in order of
            // distance from the start.
            const Bracket &b = data->brackets.at(forward ? k : count - 1 - k);
            const int at = block.position() + b.position;
            // Skips the starting bracket and those on the wrong side of it in the same block, as
            // well as mismatched ones.
            if ((forward ? at <= position : at >= position) || b.mismatched)
                continue;
            const bool opening = QStringLiteral("([{").contains(b.character);
            if (opening == forward) {
                ++depth;
            } else if (--depth == 0) {
                return at;
            }
        }
    }
    return -1;
}

void CodeEditor::updateOccurrences()
{
    if (searchPanelVisible()) {
        searchPanel->refresh();
    } else {
        QString query = textCursor().selectedText();
        // selectedText() uses a paragraph separator instead of a newline, so this is how a
        // selection spanning lines is recognised. Such selections, and blank ones, are not looked
        // up.
        if (query.trimmed().isEmpty() || query.contains(QChar::ParagraphSeparator)
            || query.contains(QChar::LineSeparator))
            query.clear();
        // The search is limited to the lines on screen, so the ranges hold for the scroll position
        // at this call. A block's length includes its separator: a last block at 300 of length 21
        // ends the range at 320.
        const auto [first, last] = visibleBlocks();
        m_occurrenceRanges = findTextOccurrences(document(), query, true, false,
                                                 TextRange{first.position(), last.position() + last.length() - 1});
    }
    updateExtraSelections();
}

} // namespace studio
