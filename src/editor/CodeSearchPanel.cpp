/*
 * Builds and drives a find and replace bar inside a code editor. A change of the query or its
 * options rebuilds the list of matches and selects one near the cursor; buttons and keys then step
 * through the list or replace in it. The current match is not stored but found by comparing the
 * editor's selection with the list, so it follows when the user moves the cursor.
 * invalidateMatches marks the list stale, and stepping, replacing and refreshing rebuild a stale
 * list before they use it.
 */
#include "editor/CodeSearchPanel.h"

#include "core/Localization.h"
#include "editor/CodeEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace studio {

namespace {

// The button shows only a symbol, so the tip doubles as the name that screen readers announce.
QToolButton *makeSearchToolButton(QWidget *parent, QHBoxLayout *row, const char *text, const char *tip)
{
    auto *button = new QToolButton(parent);
    button->setText(Localization::tr(text));
    button->setToolTip(Localization::tr(tip));
    button->setAccessibleName(Localization::tr(tip));
    row->addWidget(button);
    return button;
}

QLineEdit *makeSearchLineEdit(QWidget *parent, const char *objectName, const char *placeholder)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setPlaceholderText(Localization::tr(placeholder));
    edit->setAccessibleName(Localization::tr(placeholder));
    edit->setMinimumWidth(80);
    return edit;
}

} // namespace

CodeSearchPanel::CodeSearchPanel(CodeEditor *owner)
    : QWidget(owner)
    , editor(owner)
{
    setObjectName(QStringLiteral("codeSearchPanel"));
    // Set explicitly, since a child widget would otherwise take over the font of the editor.
    setFont(QApplication::font());
    // A child widget paints no background by itself, and the editor's text would show through.
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    auto *findRow = new QHBoxLayout;
    layout->addLayout(findRow);

    queryEdit = makeSearchLineEdit(this, "codeSearchQuery", "Поиск по коду");
    findRow->addWidget(queryEdit, 1);
    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("codeSearchCount"));
    findRow->addWidget(countLabel, 0);
    previousButton = makeSearchToolButton(this, findRow, "↑", "Предыдущее совпадение (Shift+F3)");
    nextButton = makeSearchToolButton(this, findRow, "↓", "Следующее совпадение (F3)");
    caseSensitiveBox = new QCheckBox(Localization::tr("С учётом регистра"), this);
    caseSensitiveBox->setObjectName(QStringLiteral("codeSearchCaseSensitive"));
    findRow->addWidget(caseSensitiveBox);
    wholeWordsBox = new QCheckBox(Localization::tr("Слово целиком"), this);
    wholeWordsBox->setObjectName(QStringLiteral("codeSearchWholeWords"));
    findRow->addWidget(wholeWordsBox);
    replaceModeButton = makeSearchToolButton(this, findRow, "±", "Режим замены (Ctrl+H)");
    replaceModeButton->setCheckable(true);
    QToolButton *closeButton = makeSearchToolButton(this, findRow, "×", "Закрыть поиск (Esc)");

    replaceRow = new QWidget(this);
    auto *replaceLayout = new QHBoxLayout(replaceRow);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    replacementEdit = makeSearchLineEdit(replaceRow, "codeSearchReplacement", "Заменить на");
    replaceLayout->addWidget(replacementEdit, 1);
    replaceButton = new QPushButton(Localization::tr("Заменить"), replaceRow);
    replaceButton->setObjectName(QStringLiteral("codeSearchReplace"));
    // In a dialog an auto-default button would react to Enter, which the event filter handles for
    // the input lines.
    replaceButton->setAutoDefault(false);
    replaceLayout->addWidget(replaceButton);
    replaceAllButton = new QPushButton(Localization::tr("Заменить всё"), replaceRow);
    replaceAllButton->setObjectName(QStringLiteral("codeSearchReplaceAll"));
    replaceAllButton->setAutoDefault(false);
    replaceLayout->addWidget(replaceAllButton);
    layout->addWidget(replaceRow);
    replaceRow->hide();

    connect(queryEdit, &QLineEdit::textChanged, this, [this] { queryChanged(); });
    connect(caseSensitiveBox, &QCheckBox::toggled, this, [this] { queryChanged(); });
    connect(wholeWordsBox, &QCheckBox::toggled, this, [this] { queryChanged(); });
    connect(previousButton, &QToolButton::clicked, this, [this] { findNext(true); });
    connect(nextButton, &QToolButton::clicked, this, [this] { findNext(false); });
    connect(replaceButton, &QPushButton::clicked, this, [this] { replaceCurrent(); });
    connect(replaceAllButton, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(closeButton, &QToolButton::clicked, this, [this] { closePanel(); });
    // Showing or hiding the row changes the height the panel needs, so the editor is asked to
    // place it again.
    connect(replaceModeButton, &QToolButton::toggled, this, [this](bool checked) {
        replaceRow->setVisible(checked);
        editor->updateOverlayGeometry();
    });
    // The filter gets Enter and Escape before the input lines do.
    queryEdit->installEventFilter(this);
    replacementEdit->installEventFilter(this);
    hide();
    updateStatus();
}

// The search starts at the start of the selection, not its end, so a match can grow in place: with
// "co" selected at 10 to 12, typing "d" selects 10 to 13 if "cod" stands there.
void CodeSearchPanel::queryChanged()
{
    recomputeMatches();
    selectMatchFrom(editor->textCursor().selectionStart());
    editor->updateExtraSelections();
}

void CodeSearchPanel::recomputeMatches()
{
    matchList = findTextOccurrences(editor->document(), queryEdit->text(), caseSensitiveBox->isChecked(),
                                    wholeWordsBox->isChecked());
    dirty = false;
    updateStatus();
}

// Only an exact match of both ends counts. A moved cursor or a different selection gives -1.
int CodeSearchPanel::currentMatchIndex() const
{
    const QTextCursor cursor = editor->textCursor();
    for (int i = 0; i < matchList.size(); ++i) {
        if (matchList.at(i).start == cursor.selectionStart() && matchList.at(i).end == cursor.selectionEnd())
            return i;
    }
    return -1;
}

// A binary search, so the list must be sorted by start. With starts at 5, 20 and 40, position 20
// gives 1, 21 gives 2 and 41 gives 3, the list's size, which callers must handle.
int CodeSearchPanel::firstMatchAtOrAfter(int position) const
{
    const auto it = std::lower_bound(matchList.cbegin(), matchList.cend(), position,
                                     [](const TextRange &range, int p) { return range.start < p; });
    return int(it - matchList.cbegin());
}

// The index must be within matchList; callers check for an empty list and wrap around first.
void CodeSearchPanel::selectMatch(int index)
{
    editor->setTextCursor(rangeCursor(editor->document(), matchList.at(index)));
    editor->ensureCursorVisible();
    updateStatus();
}

void CodeSearchPanel::selectMatchFrom(int position)
{
    if (matchList.isEmpty()) {
        updateStatus();
        return;
    }
    const int index = firstMatchAtOrAfter(position);
    // Past the last match the search wraps to the first.
    selectMatch(index < matchList.size() ? index : 0);
}

void CodeSearchPanel::findNext(bool backward)
{
    if (dirty)
        recomputeMatches();
    const int n = int(matchList.size());
    if (n == 0)
        return;
    const int current = currentMatchIndex();
    if (current >= 0) {
        // n is added before the remainder because -1 % n is negative in C++: from match 0 of 3,
        // going back gives (0 + 2) % 3 = 2.
        selectMatch(backward ? (current + n - 1) % n : (current + 1) % n);
    } else if (backward) {
        // With no match selected, the one before the first at or after the cursor is wanted. If
        // that first is index 0, n takes its place and the step wraps to the last match.
        int i = firstMatchAtOrAfter(editor->textCursor().selectionStart());
        if (i == 0)
            i = n;
        selectMatch(i - 1);
    } else {
        selectMatchFrom(editor->textCursor().selectionEnd());
    }
}

// Only drops the ranges; the new search waits until the list is needed, so a run of edits does not
// search each time.
void CodeSearchPanel::invalidateMatches()
{
    matchList.clear();
    dirty = true;
}

void CodeSearchPanel::refresh()
{
    if (dirty)
        recomputeMatches();
    else
        updateStatus();
}

void CodeSearchPanel::updateStatus()
{
    // Worked out anew from the selection, so the shown number is right after any cursor move that
    // leads here.
    const int current = currentMatchIndex();
    const int n = int(matchList.size());
    if (queryEdit->text().isEmpty())
        countLabel->clear();
    else if (n == 0)
        countLabel->setText(Localization::tr("Совпадений нет"));
    else if (current < 0)
        countLabel->setText(Localization::tr("Найдено %1").arg(n));
    else
        countLabel->setText(Localization::tr("%1 из %2").arg(current + 1).arg(n));
    previousButton->setEnabled(n > 0);
    nextButton->setEnabled(n > 0);
    replaceButton->setEnabled(n > 0 && !editor->isReadOnly());
    replaceAllButton->setEnabled(replaceButton->isEnabled());
}

void CodeSearchPanel::open(bool replaceMode)
{
    const QString selected = editor->textCursor().selectedText();
    // The selection becomes the query only if it is more than white space and lies on one line. An
    // open panel whose current match is selected keeps its query. selectedText() marks line breaks
    // with Unicode separators, not with '\n'.
    const bool takeSelection = (isHidden() || currentMatchIndex() < 0) && !selected.trimmed().isEmpty()
                               && !selected.contains(QChar::ParagraphSeparator)
                               && !selected.contains(QChar::LineSeparator);
    show();
    const bool replaceAllowed = !editor->isReadOnly();
    replaceModeButton->setVisible(replaceAllowed);
    replaceModeButton->setChecked(replaceAllowed && replaceMode);
    // Set directly as well, because toggled is not sent when the checked state stays the same.
    replaceRow->setVisible(replaceModeButton->isChecked());
    editor->updateOverlayGeometry();
    if (takeSelection)
        queryEdit->setText(selected);
    // Needed even after setText, which sends no textChanged when the query is the same, while the
    // document may have changed.
    recomputeMatches();
    if (currentMatchIndex() < 0)
        selectMatchFrom(editor->textCursor().selectionStart());
    // With a query in place the replacement is the next thing to type; otherwise the query comes
    // first.
    QLineEdit *focus = replaceAllowed && replaceMode && !queryEdit->text().isEmpty() ? replacementEdit : queryEdit;
    focus->setFocus(Qt::ShortcutFocusReason);
    focus->selectAll();
    editor->updateExtraSelections();
}

void CodeSearchPanel::closePanel()
{
    hide();
    editor->updateOverlayGeometry();
    editor->setFocus(Qt::ShortcutFocusReason);
    editor->updateOccurrences();
}

void CodeSearchPanel::replaceCurrent()
{
    if (editor->isReadOnly())
        return;
    if (dirty)
        recomputeMatches();
    const int current = currentMatchIndex();
    // With no match selected, this only selects one, so the user sees what the next press will
    // replace.
    if (current < 0) {
        findNext(false);
        return;
    }
    QTextCursor cursor = rangeCursor(editor->document(), matchList.at(current));
    cursor.insertText(replacementEdit->text());
    editor->setTextCursor(cursor);
    // The insertion shifted the ranges behind it, so the list is rebuilt before going on.
    recomputeMatches();
    // The cursor stands after the inserted text, so when "a" is replaced with "aa" the search
    // moves on instead of finding the new text at once.
    selectMatchFrom(cursor.position());
    editor->updateExtraSelections();
}

void CodeSearchPanel::replaceAll()
{
    if (editor->isReadOnly())
        return;
    if (dirty)
        recomputeMatches();
    if (matchList.isEmpty())
        return;
    // A copy, so the loop keeps its ranges even if an edit leads to invalidateMatches, which
    // clears matchList.
    const QList<TextRange> ranges = matchList;
    const QString replacement = replacementEdit->text();
    QTextCursor edit = editor->textCursor();
    // Joins the replacements into one undo step. The block belongs to the document, so edits
    // through the other cursors fall into it.
    edit.beginEditBlock();
    // From last to first, so the ranges still to come keep their offsets: with matches at 5 and
    // 20, replacing at 20 does not move the one at 5.
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        QTextCursor cursor = rangeCursor(editor->document(), *it);
        cursor.insertText(replacement);
    }
    edit.endEditBlock();
    recomputeMatches();
    editor->updateExtraSelections();
}

bool CodeSearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            closePanel();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == queryEdit) {
                // Shift+Enter searches backward.
                findNext(key->modifiers() & Qt::ShiftModifier);
                return true;
            }
            if (watched == replacementEdit) {
                // Returning true ends the handling of the key, so it does not reach the input line
                // as well.
                replaceCurrent();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace studio
