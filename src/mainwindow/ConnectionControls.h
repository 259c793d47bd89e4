#pragma once

// The code tool bar's link controls, the upload action they follow and the
// blocks page that shows the same link; null until the window has made them.

class QAction;
class QPushButton;
class QToolButton;

namespace studio {

class BlocksEditor;

struct ConnectionControls
{
    QPushButton *connect = nullptr;
    QToolButton *start = nullptr;
    QToolButton *stop = nullptr;
    QToolButton *upload = nullptr;
    QAction *uploadAction = nullptr;
    BlocksEditor *visualEditor = nullptr;
};

} // namespace studio
