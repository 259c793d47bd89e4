#pragma once
// Taking a blocks editor's last edits before its document is used.

#include <QString>

class QWidget;

namespace studio {

class BlocksEditor;
class Prompts;

// Flushes the editor (2.5 s at most). A failed flush is shown as a warning
// under `title` ("Сохранение блоков" when empty) and gives false; so does an
// editor that was destroyed while the flush waited. With `onlyWhenReady` an
// editor whose page is not up yet counts as flushed.
bool flushBlocksOrWarn(BlocksEditor *editor, Prompts *prompts, QWidget *parent, bool onlyWhenReady,
                       const QString &title = QString());

} // namespace studio
