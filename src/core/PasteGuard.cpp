/*
 * Turns away paste data that is null or has no formats before Qt's text edit handles it.
 */
#include "PasteGuard.h"

#include <QGuiApplication>
#include <QMimeData>

namespace studio {

bool hasPasteData(const QMimeData *source)
{
    return source && !source->formats().isEmpty();
}

bool clipboardHasPasteData(QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard && hasPasteData(clipboard->mimeData(mode));
}

bool GuardedPlainTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return hasPasteData(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

// Repeats the test of canInsertFromMimeData, so an insertion that arrives without that question is
// covered too.
void GuardedPlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (hasPasteData(source))
        QPlainTextEdit::insertFromMimeData(source);
}

} // namespace studio
