#pragma once

// What the code tool bar's link controls show for the program on show: the
// device links work it out, the code page writes its buttons from it.

#include <QString>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace studio {

struct LinkControls
{
    bool connectShown = false;
    bool connectEnabled = false;
    QString connectText;
    QString connectToolTip;
    bool connected = false; // the connect button's state dot
    bool startEnabled = false;
    QString startToolTip;
    bool stopEnabled = false;
    // Upload is enabled outright, or (uploadWithAction) while the upload
    // action is.
    bool uploadEnabled = false;
    bool uploadWithAction = false;
    QMenu *uploadMenu = nullptr; // the language or slot menu; null for none
    QString uploadName;
    QString uploadToolTip;
};

// The code page's link buttons and the upload action they follow; a null
// button is left alone.
struct LinkButtons
{
    QPushButton *connect = nullptr;
    QToolButton *start = nullptr;
    QToolButton *stop = nullptr;
    QToolButton *upload = nullptr;
    const QAction *uploadAction = nullptr;
};

// Writes the buttons from what the links show (the code page's writer).
void showLinkControls(const LinkControls &controls, const LinkButtons &buttons);

} // namespace studio
