#pragma once
// Whether a blocks editor can give its program now.

#include <QString>

namespace studio {

class BlocksEditor;

// Empty when the editor is ready and its latest program is in its document
// (a flush of 2.5 s at most); else the flush's reason, or that the editor is
// still opening.
QString blocksNotReadyText(BlocksEditor *editor);

} // namespace studio
