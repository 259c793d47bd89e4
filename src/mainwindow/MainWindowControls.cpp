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

void MainWindow::showProgramUploadedToast()
{
    showToast(Localization::tr("✓  Программа загружена"), QStringLiteral("programUploadedToast"));
}

void MainWindow::showToast(const QString &text, const QString &objectName)
{
    if (!toastLabel) {
        toastLabel = new QLabel(this);
        toastLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        toastTimer = new QTimer(this);
        toastTimer->setSingleShot(true);
        connect(toastTimer, &QTimer::timeout, toastLabel, &QLabel::hide);
    }
    toastLabel->setObjectName(objectName);
    toastLabel->setText(text);
    toastLabel->setStyleSheet(
        isLightTheme() ? QStringLiteral("QLabel {background:#e2f5e9; color:#19452e; border:1px solid #82b394; "
                                        "border-radius:7px; padding:9px 14px;}")
                       : QStringLiteral("QLabel {background:#203e32; color:#daf5e4; border:1px solid #497e60; "
                                        "border-radius:7px; padding:9px 14px;}"));
    toastLabel->adjustSize();
    QPoint anchor;
    if (editorTabs && editorTabs->isVisible())
        anchor = editorTabs->mapTo(this, QPoint(editorTabs->width(), 44));
    else
        anchor = QPoint(width(), (menuBar() ? menuBar()->height() : 0) + 46);
    toastLabel->move(std::max(8, anchor.x() - toastLabel->width() - 12), anchor.y());
    toastLabel->show();
    toastLabel->raise();
    toastTimer->start(2000);
}

} // namespace studio
