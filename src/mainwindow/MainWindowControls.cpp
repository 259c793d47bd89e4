// Robot controls, runtime errors, model time and the toast.
#include "mainwindow/MainWindow.h"
#include "mainwindow/build/BuildController.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "builds/VexBuild.h"
#include "connections/QueltaConnection.h"
#include "connections/SpikeConnection.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/PlatformCatalog.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "mainwindow/CodeActions.h"
#include "mainwindow/Ev3Link.h"
#include "projects/ProgramKinds.h"
#include "translators/EV3VisualCode.h"
#include "web/BlocksEditor.h"
#include "world/World.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace studio {

// Shows brief messages on top of the main window. One label and one single-shot timer, held in
// shell, serve all toasts, so a new message replaces the one on screen instead of stacking over
// it.
void MainWindow::showProgramUploadedToast()
{
    showToast(Localization::tr("✓  Программа загружена"), QStringLiteral("programUploadedToast"));
}

void MainWindow::showToast(const QString &text, const QString &objectName)
{
    // The window is the parent of both objects and deletes them with itself. Mouse events pass
    // through the label, so it never blocks clicks on what it covers.
    if (!shell.toastLabel) {
        shell.toastLabel = new QLabel(this);
        shell.toastLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        shell.toastTimer = new QTimer(this);
        shell.toastTimer->setSingleShot(true);
        connect(shell.toastTimer, &QTimer::timeout, shell.toastLabel, &QLabel::hide);
    }
    shell.toastLabel->setObjectName(objectName);
    shell.toastLabel->setText(text);
    // Chosen on each call, so a theme change shows from the next toast on.
    shell.toastLabel->setStyleSheet(
        isLightTheme() ? QStringLiteral("QLabel {background:#e2f5e9; color:#19452e; border:1px solid #82b394; "
                                        "border-radius:7px; padding:9px 14px;}")
                       : QStringLiteral("QLabel {background:#203e32; color:#daf5e4; border:1px solid #497e60; "
                                        "border-radius:7px; padding:9px 14px;}"));
    // The label must have its new size before the move below, which reads its width to align it
    // right.
    shell.toastLabel->adjustSize();
    QPoint anchor;
    if (shell.editorTabs && shell.editorTabs->isVisible())
        anchor = shell.editorTabs->mapTo(this, QPoint(shell.editorTabs->width(), 44));
    else
        anchor = QPoint(width(), (menuBar() ? menuBar()->height() : 0) + 46);
    // With the anchor at x = 1000 and a label 200 wide, the left edge lands at 788; in a very
    // narrow window it stops at 8.
    shell.toastLabel->move(std::max(8, anchor.x() - shell.toastLabel->width() - 12), anchor.y());
    shell.toastLabel->show();
    shell.toastLabel->raise();
    // Starting a running timer restarts the full 2000 ms, so an earlier toast can't cut this one
    // short.
    shell.toastTimer->start(2000);
}

} // namespace studio
