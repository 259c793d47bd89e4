// The property popup of the field view: colour, stroke, position, size and
// zone name of the selected item, or colour and stroke of the drawing tool.

#include "canvas/Canvas.h"

#include "canvas/CanvasDetail.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "world/FloorImage.h"
#include "world/World.h"
#include "core/JsonRead.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace studio {

using namespace canvasdetail;

namespace {

// Keeps the colour in three forms: the label text, a 16 px swatch and the "selectedColor"
// property. The property is the one addColourRow's click handler reads back as the starting
// colour, so it has to change together with the other two.
void setColorButton(QPushButton *button, const QColor &color)
{
    button->setText(color.name());
    QPixmap swatch(16, 16);
    swatch.fill(color);
    button->setIcon(QIcon(swatch));
    button->setProperty("selectedColor", color);
}

// A missing, non-array or empty "points" value reads as false, so such an item is placed by its
// own x and y instead of by an outline.
bool hasPoints(const QJsonObject &item)
{
    return !item.value(QLatin1String("points")).toArray().isEmpty();
}

// Items whose stroke width is drawn from their "width".
bool strokedByWidth(const QString &type, const QJsonObject &item)
{
    // A wall counts only when it is a segment (it has "x2") or a polyline. For any other wall
    // "width" is the side of a box, and treating it as a stroke would let a stroke edit resize the
    // wall.
    return type == QLatin1String("line") || isCurveType(type)
           || (type == QLatin1String("wall")
               && (item.contains(QLatin1String("x2")) || item.contains(QLatin1String("points"))));
}

} // namespace

void Canvas::showSelectionProperties()
{
    // The 18 px offset keeps the popup off the pressed point; placePropertyPopup may still move it
    // to stay inside the view.
    showPropertyPopup(false, m_pressPos.toPoint() + QPoint(18, 18));
}

void Canvas::showToolProperties()
{
    if (m_tool == QLatin1String("select"))
        return;
    // The frame is at most 250 px wide, so starting 260 px from the right edge leaves a gap of at
    // least 10 px.
    showPropertyPopup(true, QPoint(width() - 260, 14));
}

// The popup being built: its frame, the scrolled form and its rows, and
// what every row edits (the tool, or the item at itemIndex).
struct Canvas::PropertyRows
{
    // These are plain pointers, so copying the struct copies no widget. The widgets belong to the
    // Qt parent chain that starts at the canvas, and the row handlers capture just the values they
    // need, since the struct itself is gone once the popup is built.
    QFrame *frame = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *form = nullptr;
    QFormLayout *rows = nullptr;
    bool forTool = false;
    // When false the rows are still added and show their values, but their editors are disabled.
    bool editable = false;
    // A position in the scene's "items" array, not an id. Rows of the tool popup carry it too but
    // branch on forTool before using it.
    int itemIndex = -1;
    QString prefix; // of the editors' object names
};

// Checks everything that can refuse the popup before newPropertyPopup deletes the old one, so a
// refused call leaves the present popup as it is. For the tool, `item` stays empty and the rows
// take their values from the canvas members.
void Canvas::showPropertyPopup(bool forTool, const QPoint &position)
{
    if (m_running)
        return;
    QJsonObject item;
    const int itemIndex = m_selectedItem;
    if (!forTool) {
        const QJsonArray items = m_world->scene().value(QLatin1String("items")).toArray();
        // The selection may be negative (nothing selected) or point past the end of a scene that
        // has become shorter.
        if (itemIndex < 0 || itemIndex >= items.size())
            return;
        item = items.at(itemIndex).toObject();
    }
    PropertyRows popup = newPropertyPopup(forTool);
    popup.editable = forTool || canEditItem(item);
    popup.itemIndex = itemIndex;
    const QString type = forTool ? m_tool : item.value(QLatin1String("type")).toString();
    if (type != QLatin1String("image"))
        addColourRow(popup, item);
    // The tool has no item whose keys could be looked at, so a wall tool would fail
    // strokedByWidth, which wants "x2" or "points"; hence the separate test. Any item that already
    // carries "strokeWidth" gets the row as well, whatever its type.
    if (strokedByWidth(type, item) || (type == QLatin1String("wall") && forTool)
        || item.contains(QLatin1String("strokeWidth")))
        addNumberRow(popup, Localization::tr("Толщина"), QStringLiteral("strokeWidth"),
                     forTool ? m_strokeWidth : itemStrokeWidth(item), 1, 500);
    if (!forTool)
        addItemRows(popup, item, type);
    placePropertyPopup(popup, position);
}

Canvas::PropertyRows Canvas::newPropertyPopup(bool forTool)
{
    // Just one popup exists at a time. Deleting the frame deletes its child editors and with them
    // their signal connections; m_propertyPopup points at the new frame a few lines below.
    delete m_propertyPopup;
    PropertyRows popup;
    popup.forTool = forTool;
    popup.prefix = forTool ? QStringLiteral("tool") : QStringLiteral("object");
    auto *frame = new QFrame(this);
    popup.frame = frame;
    m_propertyPopup = frame;
    frame->setObjectName(QStringLiteral("canvasProperties"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setMaximumWidth(250);

    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(forTool ? Localization::tr("Параметры") : Localization::tr("Свойства объекта"), frame);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *close = new QToolButton(frame);
    close->setText(QStringLiteral("\u00d7"));
    close->setToolTip(Localization::tr("Закрыть свойства"));
    // Closing merely hides the frame; it lives on until the next popup replaces it.
    connect(close, &QToolButton::clicked, frame, &QWidget::hide);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(close);
    layout->addLayout(header);

    popup.scroll = new QScrollArea(frame);
    popup.scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar a form that is too wide would be cut off, so placePropertyPopup sets
    // the minimum width from the form's size hint.
    popup.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popup.scroll->setWidgetResizable(true);
    popup.form = new QWidget;
    popup.rows = new QFormLayout(popup.form);
    popup.rows->setContentsMargins(0, 0, 0, 0);
    popup.rows->setHorizontalSpacing(8);
    popup.rows->setVerticalSpacing(5);
    // The form was created without a parent; the scroll area takes ownership here. Its layout is
    // installed beforehand, as QScrollArea expects.
    popup.scroll->setWidget(popup.form);
    layout->addWidget(popup.scroll);
    return popup;
}

void Canvas::addNumberRow(const PropertyRows &popup, const QString &label, const QString &key, double value,
                          double minimum, double maximum)
{
    auto *box = new QDoubleSpinBox(popup.frame);
    // The key names both the edited property and the editor: "strokeWidth" on an item gives
    // "objectStrokeWidth", on the tool "toolStrokeWidth".
    box->setObjectName(popup.prefix + key.left(1).toUpper() + key.mid(1));
    // Range and decimals must be set before the value: the spin box clamps and rounds whatever it
    // is given, and its default maximum of 99.99 would cut a coordinate such as 1200.
    box->setRange(minimum, maximum);
    box->setDecimals(1);
    box->setSingleStep(1);
    box->setSuffix(Localization::tr(" мм"));
    box->setKeyboardTracking(false);
    box->setValue(value);
    box->setEnabled(popup.editable);
    box->setMinimumWidth(105);
    popup.rows->addRow(label, box);
    // Focus leaving the box also finishes editing: only a changed value
    // is applied, so tabbing through the rows writes nothing.
    auto shown = std::make_shared<double>(box->value());
    // The remembered value comes from the box, not from `value`, because the box rounds: 12.34 is
    // shown as 12.3, and comparing with 12.34 would count as an edit on the first loss of focus.
    // It sits behind a shared pointer so that the handler can update it between calls.
    connect(box, &QDoubleSpinBox::editingFinished, this,
            [this, box, key, itemIndex = popup.itemIndex, forTool = popup.forTool, shown] {
                const double v = box->value();
                if (v == *shown)
                    return;
                *shown = v;
                if (forTool)
                    setStrokeWidth(v);
                else
                    applyItemProperties(itemIndex, QJsonObject{{key, v}});
            });
}

void Canvas::addColourRow(const PropertyRows &popup, const QJsonObject &item)
{
    const bool forTool = popup.forTool;
    auto *button = new QPushButton(popup.frame);
    button->setObjectName(forTool ? QStringLiteral("toolColor") : QStringLiteral("objectColor"));
    // An item without "color" shows its "fill", and one without either shows the tool's current
    // colour.
    const QColor initial =
        forTool ? m_color : jsonColor(item, QStringLiteral("color"), jsonColor(item, QStringLiteral("fill"), m_color));
    setColorButton(button, initial);
    button->setEnabled(popup.editable);
    connect(button, &QPushButton::clicked, this, [this, button, forTool, itemIndex = popup.itemIndex] {
        Prompts::Request request;
        request.kind = Prompts::Kind::Color;
        request.title = Localization::tr("Цвет");
        // Passed with alpha, so the dialog starts from the full colour and not just its red, green
        // and blue.
        request.initial = button->property("selectedColor").value<QColor>().name(QColor::HexArgb);
        const std::optional<unsigned> chosen = m_world->services().prompts->color(this, request);
        // No value means that no colour was chosen; item, tool and button all stay unchanged.
        if (!chosen)
            return;
        const QColor colour = QColor::fromRgba(*chosen);
        if (forTool)
            setColor(colour);
        else
            applyItemProperties(itemIndex, QJsonObject{{QStringLiteral("color"), colour.name()}});
        setColorButton(button, colour);
    });
    popup.rows->addRow(Localization::tr("Цвет"), button);
}

// The item's place and size, by the kind of shape, and a zone's name.
void Canvas::addItemRows(const PropertyRows &popup, const QJsonObject &item, const QString &type)
{
    const bool points = hasPoints(item);
    // An item made of points is placed by the top left corner of its outline. applyItemProperties
    // measures new x and y values against the same corner, so the two must keep using the same
    // bounding box.
    const QRectF outline = points ? itemShapePath(item).boundingRect() : QRectF();
    addNumberRow(popup, QStringLiteral("X"), QStringLiteral("x"), points ? outline.left() : numberOr(item, "x", 0),
                 -50000, 50000);
    addNumberRow(popup, QStringLiteral("Y"), QStringLiteral("y"), points ? outline.top() : numberOr(item, "y", 0),
                 -50000, 50000);
    // The order of the tests matters: an item with "x2" gets end coordinates and no size rows,
    // even if it also has "width", which for a wall segment is its stroke. Items made of points
    // get no size rows unless they carry "x2" or "radius".
    const bool line = item.contains(QLatin1String("x2"));
    if (line) {
        addNumberRow(popup, Localization::tr("X конца"), QStringLiteral("x2"), numberOr(item, "x2", 0), -50000, 50000);
        addNumberRow(popup, Localization::tr("Y конца"), QStringLiteral("y2"), numberOr(item, "y2", 0), -50000, 50000);
    } else if (item.contains(QLatin1String("radius"))) {
        addNumberRow(popup, Localization::tr("Радиус"), QStringLiteral("radius"), numberOr(item, "radius", 0), 1, 5000);
    } else if (!points) {
        addNumberRow(popup, Localization::tr("Ширина"), QStringLiteral("width"), numberOr(item, "width", 100), 1,
                     50000);
        addNumberRow(popup, Localization::tr("Высота"), QStringLiteral("height"), numberOr(item, "height", 100), 1,
                     50000);
    }
    if (type == QLatin1String("zone")) {
        auto *name = new QLineEdit(item.value(QLatin1String("name")).toString(), popup.frame);
        name->setObjectName(QStringLiteral("objectNameEditor"));
        name->setEnabled(popup.editable);
        connect(name, &QLineEdit::editingFinished, this, [this, name, itemIndex = popup.itemIndex] {
            applyItemProperties(itemIndex, QJsonObject{{QStringLiteral("name"), name->text()}});
        });
        popup.rows->addRow(Localization::tr("Название"), name);
    }
}

// Sized to its rows within the view and placed at `position`, inside it.
void Canvas::placePropertyPopup(const PropertyRows &popup, const QPoint &position)
{
    popup.form->adjustSize();
    const QSize formSize = popup.form->sizeHint();
    popup.scroll->setMinimumWidth(std::min(225, formSize.width() + 18));
    // Tall forms scroll instead of growing past the view. A form of 380 px in a view 400 px high
    // gets min(382, max(85, 300)) = 300; in a view of 150 px it gets 85.
    popup.scroll->setFixedHeight(std::min(formSize.height() + 2, std::max(85, height() - 100)));
    popup.frame->adjustSize();
    const QSize frameSize = popup.frame->sizeHint();
    // The inner max keeps the upper bound from falling below 8, which std::clamp does not allow. A
    // frame 250 px wide in a view of 200 px would give -58; with the max both bounds are 8.
    const int x = std::clamp(position.x(), 8, std::max(8, width() - frameSize.width() - 8));
    const int y = std::clamp(position.y(), 8, std::max(8, height() - frameSize.height() - 35));
    popup.frame->move(x, y);
    popup.frame->show();
    popup.frame->raise();
}

void Canvas::applyItemProperties(int itemIndex, QJsonObject properties)
{
    if (m_running)
        return;
    // Kept untouched as the undo state; the edits below go into copies that detach from it.
    const QJsonObject before = m_world->scene();
    QJsonObject scene = before;
    QJsonArray items = scene.value(QLatin1String("items")).toArray();
    // The index was taken when the popup was built, and the scene may have changed since, so range
    // and editability are checked again on each call.
    if (itemIndex < 0 || itemIndex >= items.size())
        return;
    QJsonObject item = items.at(itemIndex).toObject();
    if (!canEditItem(item))
        return;
    // A single infinite or NaN number refuses the whole set, before any part of the item has
    // changed.
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        if (it->isDouble() && !std::isfinite(it->toDouble()))
            return;
    }
    if (hasPoints(item) && (properties.contains(QLatin1String("x")) || properties.contains(QLatin1String("y")))) {
        const QRectF r = itemShapePath(item).boundingRect();
        // Points are moved by the difference between the wanted corner and the present one. With
        // the outline's left at 100 and x = 130, d.x is 30 and a point at 110 goes to 140. An axis
        // missing from `properties` falls back to the present edge and so moves by 0.
        const QPointF d(properties.value(QLatin1String("x")).toDouble(r.left()) - r.left(),
                        properties.value(QLatin1String("y")).toDouble(r.top()) - r.top());
        QJsonArray moved;
        for (const QJsonValue &p : item.value(QLatin1String("points")).toArray()) {
            const QJsonArray xy = p.toArray();
            moved.append(QJsonArray{xy.at(0).toDouble(0) + d.x(), xy.at(1).toDouble(0) + d.y()});
        }
        item.insert(QStringLiteral("points"), moved);
    }
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        // Type and id identify the item and can't be edited this way; skipping "points" also
        // protects the shifted list stored just above.
        if (it.key() == QLatin1String("type") || it.key() == QLatin1String("id") || it.key() == QLatin1String("points"))
            continue;
        item.insert(it.key(), it.value());
    }
    if (properties.contains(QLatin1String("color"))) {
        const QJsonValue colour = properties.value(QLatin1String("color"));
        // The colour spreads to "fill" and "stroke" where the item already has them, but a fill of
        // "none" stays, so an outlined shape doesn't become solid.
        if (item.contains(QLatin1String("fill"))
            && item.value(QLatin1String("fill")).toString() != QLatin1String("none"))
            item.insert(QStringLiteral("fill"), colour);
        if (item.contains(QLatin1String("stroke")))
            item.insert(QStringLiteral("stroke"), colour);
    }
    // Lines, curves and walls drawn as strokes take their thickness from "width", so it follows
    // "strokeWidth". For box shapes "width" is a size and is left alone.
    if (properties.contains(QLatin1String("strokeWidth"))
        && strokedByWidth(item.value(QLatin1String("type")).toString(), item))
        item.insert(QStringLiteral("width"), properties.value(QLatin1String("strokeWidth")));
    // Qt's JSON types are values: `item` and `items` are copies, so each level has to be written
    // back for the change to reach `scene`.
    items.replace(itemIndex, item);
    scene.insert(QStringLiteral("items"), items);
    commitScene(scene, -1);
    recordUndo(before);
}

} // namespace studio
