// The editor's commands: the context menu, Delete, route points, and the
// dialogs for the title, a net's name and a part's texts.
#include "arduino/schematic/SchematicWorkspaceImpl.h"

#include "arduino/components/ComponentDefinition.h"
#include "core/Localization.h"
#include "core/Prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>

#include <cmath>

namespace studio::arduino {

using Localization::tr;

// Hit-tests the pin, part and net under q, then makes the result the current selection before the
// menu opens, because the entries call commands that read selectedPart, selectedNet and
// routePointIndex.
void SchematicWorkspace::Impl::showContextMenu(const QPointF &q, const QPoint &global)
{
    // While a wire is being drawn from a pin, the request only drops that gesture and no menu
    // appears.
    if (!pendingPin.component.isEmpty()) {
        cancelGesture();
        return;
    }
    const PinRef pin = layout->pinAt(q, sceneDistance(9)).pin;
    const bool onPin = !pin.component.isEmpty();
    const QString id = layout->partAt(q);
    // A pin hit wins over the part found under the cursor, so the help entry belongs to the pin's
    // owner.
    const SchematicPart *part = findPart(onPin ? pin.component : id);
    QMenu menu(owner);
    if (part && componentDefinition(part->type)) {
        // The action captures a copy of the type, so it does not depend on a pointer into the
        // document.
        const QString type = part->type;
        QAction *info = menu.addAction(tr("Справка о компоненте…"), [this, type] { showReference(type); });
        info->setObjectName("schematicComponentInfo");
    }
    // In linked mode the help entry is the only one offered, and the current selection stays as it
    // was.
    if (linked) {
        if (!menu.isEmpty())
            menu.exec(global);
        return;
    }
    if (!menu.isEmpty())
        menu.addSeparator();
    // An index left from an earlier selection would make deleteSelection act on a route point
    // first.
    routePointIndex = -1;
    selectedPart = id;
    // A net takes precedence over a part. Clearing selectedPart matters because deleteSelection
    // tests the part before the net and would otherwise remove the part.
    selectedNet = onPin ? layout->netOfPin(pin) : layout->netAt(q, sceneDistance(5));
    if (!selectedNet.isEmpty())
        selectedPart.clear();
    if (!selectedNet.isEmpty()) {
        menu.addAction(tr("Название цепи…"), [this] { renameNet(); });
        if (onPin)
            menu.addAction(tr("Отсоединить вывод"), [this, pin] { disconnect(pin); });
        if (!onPin) {
            // Kept in the member because removeSelectedRoutePoint reads it from there. When the
            // point is a terminal or a junction, the menu falls through to adding a point on the
            // segment under the cursor.
            routePointIndex = layout->routePointAt(selectedNet, q, sceneDistance(6)).index;
            const SchematicHit seg = layout->routeSegmentAt(selectedNet, q, sceneDistance(6));
            if (canRemoveRoutePoint(drawnRoute(selectedNet), routePointIndex))
                menu.addAction(tr("Удалить точку маршрута"), [this] { removeSelectedRoutePoint(); });
            else if (seg.net == selectedNet)
                menu.addAction(tr("Добавить точку маршрута"), [this, seg] { insertRoutePoint(seg); });
        }
        if (const SchematicNet *net = findNet(selectedNet); net && !net->route.isEmpty())
            menu.addAction(tr("Вернуть автоматическую прокладку"), [this] { restoreAutomaticRoute(); });
        // The point index is cleared first, otherwise deleteSelection would remove the route point
        // under the cursor and leave the net.
        menu.addAction(tr("Удалить цепь"), [this] {
            routePointIndex = -1;
            deleteSelection();
        });
    } else if (!selectedPart.isEmpty()) {
        menu.addAction(tr("Обозначение и номинал…"), [this] { editPartProperties(); });
        menu.addAction(tr("Удалить компонент"), [this] { deleteSelection(); });
    } else {
        menu.addAction(tr("Название схемы…"), [this] { editTitle(); });
    }
    // Repainting comes first because exec blocks until the menu closes, and the new selection
    // should show behind it.
    repaint();
    menu.exec(global);
}

void SchematicWorkspace::Impl::disconnect(const PinRef &pin)
{
    // The copy is taken before the change, since edit receives the earlier state together with the
    // action's name.
    const SchematicDocument before = document;
    document.disconnectPin(pin);
    edit(before, QStringLiteral("Отключение вывода"));
}

// An empty route stands for automatic routing, so resetting means storing a blank SchematicRoute.
// The menu offers this only while the net has a stored route.
void SchematicWorkspace::Impl::restoreAutomaticRoute()
{
    SchematicNet *net = findNet(selectedNet);
    if (!net)
        return;
    const SchematicDocument before = document;
    net->route = SchematicRoute();
    edit(before, QStringLiteral("Маршрут провода"));
}

// Takes the first case that applies: an unfinished wire, a selected route point, a part, then a
// net.
void SchematicWorkspace::Impl::deleteSelection()
{
    if (!pendingPin.component.isEmpty()) {
        // Delete steps back through an unfinished wire. With two corners placed, two presses
        // remove them and the third cancels the gesture.
        if (corners.isEmpty()) {
            cancelGesture();
        } else {
            corners.removeLast();
            repaint();
        }
        return;
    }
    // Returns even if the point turns out not to be removable, so Delete on a terminal or junction
    // never falls through to deleting the whole net.
    if (routePointIndex >= 0) {
        removeSelectedRoutePoint();
        return;
    }
    const SchematicDocument before = document;
    if (!selectedPart.isEmpty()) {
        document.removePart(selectedPart);
    } else {
        if (selectedNet.isEmpty())
            return;
        // Runs backwards so that removeAt does not shift entries still to be visited.
        for (qsizetype i = document.nets.size() - 1; i >= 0; --i)
            if (document.nets.at(i).id == selectedNet)
                document.nets.removeAt(i);
    }
    edit(before, QStringLiteral("Удаление со схемы"));
}

// Accepts only a plain bend: no terminal and exactly two touching segments, which one segment can
// replace. A junction with three segments or a loose end with one is refused, and so is index -1,
// so callers may pass a missed hit as it is.
bool SchematicWorkspace::Impl::canRemoveRoutePoint(const SchematicRoute &route, int index)
{
    if (index < 0 || index >= route.points.size() || !route.points.at(index).terminal.component.isEmpty())
        return false;
    int touching = 0;
    for (const auto &s : route.segments)
        touching += (s.first == index || s.second == index) ? 1 : 0;
    return touching == 2;
}

void SchematicWorkspace::Impl::removeSelectedRoutePoint()
{
    SchematicNet *net = findNet(selectedNet);
    if (!net)
        return;
    // Starts from the drawn route, the one the index was checked against in the menu. Storing the
    // result gives the net a route of its own.
    SchematicRoute route = drawnRoute(selectedNet);
    if (!canRemoveRoutePoint(route, routePointIndex))
        return;
    const SchematicDocument before = document;
    const QString keep = selectedNet;
    route.removePoint(routePointIndex);
    net->route = route;
    edit(before, QStringLiteral("Маршрут провода"));
    // The net is selected again after edit, so the user can go on working on the same wire.
    selectedNet = keep;
    repaint();
}

// Splits segment hit.index at hit.point. With 4 points and segment 1 = {1,2}, the new point gets
// index 4, segment 1 becomes {1,4} and {4,2} is appended. Existing point indices stay valid, and
// there is still one segment fewer than points, as readRoute requires.
void SchematicWorkspace::Impl::insertRoutePoint(const SchematicHit &hit)
{
    SchematicNet *net = findNet(hit.net);
    if (!net || hit.index < 0 || !isUsablePoint(hit.point))
        return;
    SchematicRoute route = drawnRoute(hit.net);
    if (hit.index >= route.segments.size())
        return;
    // The ends are copied, not referenced, because the segment is overwritten before j is used.
    const auto [i, j] = route.segments.at(hit.index);
    const auto distance = [](const QPointF &a, const QPointF &b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    // A click almost on an existing end adds nothing, which avoids a segment of nearly zero
    // length.
    if (distance(route.points.at(i).position, hit.point) < sceneDistance(2)
        || distance(route.points.at(j).position, hit.point) < sceneDistance(2))
        return;
    const SchematicDocument before = document;
    const int k = int(route.points.size());
    route.points.append({hit.point, PinRef()});
    route.segments[hit.index] = {i, k};
    route.segments.append({k, j});
    net->route = route;
    const QString keep = hit.net;
    edit(before, QStringLiteral("Маршрут провода"));
    selectedNet = keep;
    // The new point becomes the selected one, so Delete right after this removes it again.
    routePointIndex = k;
    repaint();
}

void SchematicWorkspace::Impl::editTitle()
{
    Prompts::Request request;
    request.kind = Prompts::Kind::Text;
    request.title = tr("Название схемы");
    request.text = tr("Название");
    request.initial = document.title;
    const std::optional<QString> answer = ask().text(owner, request);
    if (!answer)
        return;
    // The limit of 160 matches the cut in fromJson, so a title survives saving and loading whole.
    const QString title = answer->trimmed().left(160);
    if (title.isEmpty() || title == document.title)
        return;
    const SchematicDocument before = document;
    document.title = title;
    edit(before, QStringLiteral("Название схемы"));
}

void SchematicWorkspace::Impl::renameNet()
{
    SchematicNet *net = findNet(selectedNet);
    if (!net)
        return;
    Prompts::Request request;
    request.kind = Prompts::Kind::Text;
    request.title = tr("Название цепи");
    request.text = tr("Имя цепи");
    request.initial = net->displayName();
    const std::optional<QString> answer = ask().text(owner, request);
    if (!answer)
        return;
    const QString name = answer->trimmed().left(40);
    // An empty answer means the net goes by its id, so the id is what must not clash with another
    // net's shown name. readNets refuses a file in which two shown names are equal.
    const QString wanted = name.isEmpty() ? net->id : name;
    for (const SchematicNet &other : std::as_const(document.nets))
        if (other.id != net->id && other.displayName() == wanted) {
            ask().warning(owner, tr("Название цепи"), tr("Такое имя уже есть. Для объединения соедини два вывода."));
            return;
        }
    const SchematicDocument before = document;
    // Typing the id itself is stored as no name, the same as an empty answer.
    findNet(selectedNet)->name = (name.isEmpty() || name == net->id) ? QString() : name;
    edit(before, QStringLiteral("Название цепи"));
}

void SchematicWorkspace::Impl::editPartProperties()
{
    // The id is kept by value and the part is looked up again after exec, since the dialog runs
    // its own event loop and the part may be gone by then.
    const QString id = selectedPart;
    const SchematicPart *part = findPart(id);
    if (!part)
        return;
    QDialog dialog(owner);
    dialog.setObjectName("schematicComponentProperties");
    dialog.setWindowTitle(tr("Обозначение и номинал"));
    auto *form = new QFormLayout(&dialog);
    const auto line = [&](const char *label, const QString &text, int limit) {
        auto *edit = new QLineEdit(text, &dialog);
        // The limits 18, 100 and 80 are those readParts cuts to, so nothing typed here is
        // shortened on loading.
        edit->setMaxLength(limit);
        form->addRow(tr(label), edit);
        return edit;
    };
    QLineEdit *reference = line("Обозначение", part->reference, 18);
    QLineEdit *label = line("Название", part->label, 100);
    QLineEdit *value = line("Номинал или примечание", part->value, 80);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A vanished part or three unchanged texts end the command without recording an edit.
    SchematicPart *found = findPart(id);
    if (!found
        || (found->reference == reference->text() && found->label == label->text() && found->value == value->text()))
        return;
    const SchematicDocument before = document;
    found->reference = reference->text();
    found->label = label->text();
    found->value = value->text();
    edit(before, QStringLiteral("Параметры компонента"));
}

} // namespace studio::arduino
