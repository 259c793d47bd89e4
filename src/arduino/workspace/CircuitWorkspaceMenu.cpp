// The view's context menu and pin tooltips, the rotation handle's place and
// the enabled state of the run and build actions.
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/circuit/PinKey.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/ComponentCards.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/WorkspaceFormat.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QAction>
#include <QGraphicsScene>
#include <QMenu>
#include <QTabWidget>

namespace studio::arduino {

// Handles the context menu and pin hover text at a scene position, and keeps the rotation handle
// and the run and build actions in step with the workspace's state. The first two hit-test the
// scene and return whether they dealt with the request. The other two recompute from the current
// selection, document and toolchain state, so they have to be called again whenever those change.
bool CircuitWorkspace::Impl::showContextMenu(QPointF scenePos, const QPoint &globalPos)
{
    // While a wire is being drawn, the request cancels it instead of opening a menu, and still
    // counts as handled.
    if (!wireStart.component.isEmpty()) {
        cancelWireDrawing(true);
        return true;
    }
    PartItem *part = nullptr;
    // Items come topmost first. The hit may be a child item, so the inner loop climbs its parents
    // to the owning part; the drag preview is passed over so that a real part beneath it can be
    // found.
    for (QGraphicsItem *item : scene->items(scenePos)) {
        for (QGraphicsItem *up = item; up && !part; up = up->parentItem())
            if (auto *candidate = dynamic_cast<PartItem *>(up); candidate && candidate != dragPreview)
                part = candidate;
        if (part)
            break;
    }
    QMenu menu(owner);
    menu.setObjectName(QStringLiteral("circuitContextMenu"));
    QAction *info = nullptr;
    if (part) {
        // An unselected part becomes the sole selection, while a part already in a group keeps the
        // whole group selected.
        if (!part->isSelected()) {
            scene->clearSelection();
            part->setSelected(true);
        }
        info = menu.addAction(Localization::tr("Информация о компоненте…"));
        info->setObjectName(QStringLiteral("circuitComponentInfo"));
        menu.addSeparator();
        // These actions belong to the owner and are looked up by object name; the menu only
        // borrows them, and a missing one is left out.
        for (const char *name : {"circuitRotate", "circuitCopy", "circuitDelete"})
            if (QAction *action = owner->findChild<QAction *>(QLatin1String(name)))
                menu.addAction(action);
    } else if (QAction *fit = owner->findChild<QAction *>(QStringLiteral("circuitFit"))) {
        menu.addAction(fit);
    }
    // Copied before the menu runs its own event loop, during which the part could be deleted.
    const QString type = part ? part->type : QString();
    QAction *chosen = menu.exec(globalPos);
    // A dismissed menu returns null, and info is null when no part was hit, so comparing the two
    // alone would match and request help for an empty type.
    if (chosen && chosen == info)
        emit owner->componentHelpRequested(type);
    return true;
}

// False means no pin at this position. A pin without a description returns true with empty text,
// and a pin absent from a valid solution reads as 0 volts.
bool CircuitWorkspace::Impl::pinToolTip(QPointF scenePos, QString *text)
{
    PinItem *pin = pinAt(scenePos);
    if (!pin)
        return false;
    if (pin->description().isEmpty())
        text->clear();
    else if (lastSolution.ok)
        *text = pin->description() + QLatin1Char('\n')
                + workspace::formatVolts(lastSolution.voltages.value(pinKey(pin->ref()), 0));
    else
        *text = pin->toolTip();
    return true;
}

// The handle exists only while the selected id resolves to a part, and one handle is reused for
// successive parts.
void CircuitWorkspace::Impl::updateRotationHandle()
{
    if (!scene)
        return;
    PartItem *item = partItems.value(selectedPartId());
    if (!item) {
        if (rotationHandle) {
            // Removing an item from the scene hands ownership back to the caller, hence the
            // delete.
            scene->removeItem(rotationHandle);
            delete rotationHandle;
            rotationHandle = nullptr;
        }
        return;
    }
    if (!rotationHandle) {
        rotationHandle = new RotationHandle;
        scene->addItem(rotationHandle);
    }
    rotationHandle->setData(ItemIdentity, item->id);
    rotationHandle->lightTheme = lightTheme;
    // The offset is added in the part's own coordinates before mapping, so the handle turns with
    // the part. A box from (0, 0), 100 wide, gives the local point (115, -15).
    rotationHandle->setPos(item->mapToScene(item->boundingRect().topRight() + QPointF(15, -15)));
    rotationHandle->update();
}

void CircuitWorkspace::Impl::updateActions()
{
    if (!simulateAction || !stopAction || !compileAction || !uploadAction)
        return;
    const bool busy = toolchain->isBusy();
    // Monitoring counts as busy but does not block a new run or build; any other busy operation
    // does.
    const bool ready = !toolchain->isPreparing() && (!busy || toolchain->isMonitoring());
    const bool boardOk = isBoardAvailable(document.board);
    const bool hasBoard = std::any_of(document.components.begin(), document.components.end(), isBoardComponent);
    // A circuit without a board component can be simulated even if the document's board is not
    // installed, while compiling and uploading always need it.
    simulateAction->setEnabled(ready && !simulationRunning && !avrStarting && (boardOk || !hasBoard));
    compileAction->setEnabled(ready && boardOk);
    uploadAction->setEnabled(ready && boardOk);
    const QString hint = boardOk ? QString() : componentInstallHint(boardInstallerComponent(document.board));
    compileAction->setToolTip(hint);
    uploadAction->setToolTip(hint);
    // Stop covers pending stages as well as a running simulation, but SDK preparation alone does
    // not enable it.
    stopAction->setEnabled(simulationRunning || avrStarting || buildForSimulation || buildForUpload
                           || bool(afterToolchain) || (busy && !toolchain->isPreparing()));
}

} // namespace studio::arduino
