/*
 * Declares the search bar's interface and state: its widgets, the editor it serves, and a cached
 * list of text ranges with a flag beside it. The widget pointers start null, the list starts empty
 * and the flag starts true, so a new panel has no results to step through yet.
 */
#pragma once

#include "editor/EditorText.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace studio {

class CodeEditor;

// The find and replace bar over the editor's text: literal search, optionally
// case-sensitive and whole-word, stepping with wrap-around, one undo step per replace.
class CodeSearchPanel : public QWidget
{
public:
    explicit CodeSearchPanel(CodeEditor *editor);

    void open(bool replaceMode);
    void closePanel();
    void findNext(bool backward);
    void invalidateMatches();
    void refresh();
    // Hands out the list as it stands: it neither looks at dirty nor recomputes, so the ranges are
    // those of the last update.
    QList<TextRange> matches() const { return matchList; }
    void replaceCurrent();
    void replaceAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void recomputeMatches();
    void updateStatus();
    int currentMatchIndex() const;
    int firstMatchAtOrAfter(int position) const;
    void selectMatch(int index);
    void selectMatchFrom(int position);
    void queryChanged();

    CodeEditor *editor;
    QLineEdit *queryEdit = nullptr;
    QLineEdit *replacementEdit = nullptr;
    QLabel *countLabel = nullptr;
    QCheckBox *caseSensitiveBox = nullptr;
    QCheckBox *wholeWordsBox = nullptr;
    QToolButton *previousButton = nullptr;
    QToolButton *nextButton = nullptr;
    QToolButton *replaceModeButton = nullptr;
    QWidget *replaceRow = nullptr;
    QPushButton *replaceButton = nullptr;
    QPushButton *replaceAllButton = nullptr;
    QList<TextRange> matchList;
    bool dirty = true;
};

} // namespace studio
