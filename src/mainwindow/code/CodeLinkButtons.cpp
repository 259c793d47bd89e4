// The code tool bar's link buttons, written from what the device links show.
#include "mainwindow/ConnectionControls.h"
#include "mainwindow/code/CodeWorkspace.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace studio {

// Each button is optional: a null pointer skips that button and leaves the others to be updated.
void showLinkControls(const LinkControls &controls, const LinkButtons &buttons)
{
    if (QPushButton *connect = buttons.connect) {
        connect->setVisible(controls.connectShown);
        connect->setEnabled(controls.connectEnabled);
        connect->setText(controls.connectText);
        connect->setToolTip(controls.connectToolTip);
        QPixmap dot(12, 12);
        dot.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is made into an icon. The circle
            // of 8 starts at 2, leaving a margin of 2 on each side of the 12 pixel square.
            QPainter painter(&dot);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(controls.connected ? QStringLiteral("#49b979") : QStringLiteral("#e77378")));
            painter.drawEllipse(QRectF(2, 2, 8, 8));
        }
        connect->setIcon(QIcon(dot));
        connect->setProperty("connected", controls.connected);
    }
    if (buttons.start) {
        buttons.start->setEnabled(controls.startEnabled);
        buttons.start->setToolTip(controls.startToolTip);
    }
    if (buttons.stop)
        buttons.stop->setEnabled(controls.stopEnabled);
    if (QToolButton *upload = buttons.upload) {
        const bool actionEnabled = buttons.uploadAction && buttons.uploadAction->isEnabled();
        // With uploadEnabled false, the button still follows the action if uploadWithAction is
        // set; a missing action counts as disabled.
        upload->setEnabled(controls.uploadEnabled || (controls.uploadWithAction && actionEnabled));
        QMenu *menu = controls.uploadMenu;
        if (upload->menu() != menu)
            upload->setMenu(menu);
        // With a menu the button is split into action and arrow and needs 56 pixels; without one
        // 42 are enough.
        upload->setPopupMode(menu ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
        upload->setFixedWidth(menu ? 56 : 42);
        upload->setAccessibleName(controls.uploadName);
        upload->setToolTip(controls.uploadToolTip);
    }
}

void CodeWorkspace::showLinkControls(const LinkControls &controls)
{
    // The qualifier is needed because the member's name hides the free function. The braces fill
    // LinkButtons by position, so their order must match its fields.
    studio::showLinkControls(controls,
                             {codeState.connectButton, codeState.startButton, codeState.stopButton,
                              codeState.uploadButton, shell.actionRegistry.action(QStringLiteral("code.upload"))});
}

} // namespace studio
