#pragma once

#include <QClipboard>
#include <QPlainTextEdit>

class QMimeData;

namespace studio {

// An X clipboard that nobody owns yet hands out data with no formats, and
// Qt 6.4's text control reads through a null pointer when such data is
// inserted. Data with no format is never pasted.
bool hasPasteData(const QMimeData *source);

// Whether the clipboard (or the selection) holds anything that can be pasted.
bool clipboardHasPasteData(QClipboard::Mode mode = QClipboard::Clipboard);

// A plain text edit that ignores a paste, drop or middle click of empty data.
class GuardedPlainTextEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

} // namespace studio
