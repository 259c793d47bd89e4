/*
 * Turns the outcome of a blocks editor's flush into one yes or no, which tells the caller whether
 * to go on.
 */
#include "mainwindow/BlocksFlush.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "web/BlocksEditor.h"

#include <QPointer>

namespace studio {

bool flushBlocksOrWarn(BlocksEditor *editor, Prompts *prompts, QWidget *parent, bool onlyWhenReady,
                       const QString &title)
{
    if (!editor)
        return true;
    if (onlyWhenReady && !editor->isReady())
        return true;
    // The flush runs the event loop: the editor may be closed meanwhile.
    QPointer<BlocksEditor> alive(editor);
    QString error;
    const bool flushed = editor->flush(&error, 2500);
    // Tested before the flush result: with the editor gone the answer is false, and no warning is
    // shown.
    if (!alive)
        return false;
    if (!flushed && prompts)
        prompts->warning(parent, title.isEmpty() ? Localization::tr("Сохранение блоков") : title, error);
    return flushed;
}

} // namespace studio
