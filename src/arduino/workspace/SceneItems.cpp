/*
 * Builds the items of the circuit scene, draws them and turns mouse gestures into callbacks. A
 * part creates its pins as child items; a press on a pin hands its PinRef to the callback, while a
 * dragged part or bend point goes through itemChange, which corrects the position before it is
 * applied and reports it afterwards. setLiveState and setPath announce a change of bounds before
 * they make it. A part's overlay image and a wire's stroke pixels are kept between paints together
 * with the values they were made from, so a new input to either drawing has to join its comparison
 * as well.
 */
#include "arduino/workspace/SceneItems.h"

#include "arduino/components/ComponentImageCache.h"

#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentPainter.h"
#include "arduino/workspace/ScopeText.h"
#include "arduino/workspace/WorkspaceFormat.h"
#include "core/Localization.h"
#include "core/Theme.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

// PartItem tests its type against this both when it is built and when it is painted; a junction
// leaves both early, with no controls, overlays or tooltip.
const QString kJunction = QStringLiteral("wire-junction");

// The first colour is the one for the light theme.
QColor themed(bool light, const char *lightColour, const char *darkColour)
{
    return QColor(QLatin1String(light ? lightColour : darkColour));
}

// font at 7 px, made once for each font it is asked for (in turn).
const QFont &overlayFont(const QFont &font)
{
    // One slot for each thread: the returned reference changes its content as soon as the same
    // thread asks for another base font.
    thread_local QFont base;
    thread_local QFont sized;
    thread_local bool made = false;
    // Equal fonts can still differ in which attributes were set explicitly, and that decides what
    // they inherit later, so the resolve mask is compared too.
    if (!made || !(base == font) || base.resolveMask() != font.resolveMask()) {
        base = font;
        sized = font;
        sized.setPixelSize(7);
        made = true;
    }
    return sized;
}

} // namespace

QPointF snapToGrid(QPointF point)
{
    // Each coordinate goes to the nearest multiple of 10: (23, 47) becomes (20, 50), and 15 goes
    // up to 20. The quotient passes through an int.
    return QPointF(qRound(point.x() / 10.0) * 10.0, qRound(point.y() / 10.0) * 10.0);
}

QPainterPath polylinePath(const QList<QPointF> &points)
{
    QPainterPath path;
    // No points give a path without elements; a single point gives one move element, which
    // WireItem still marks with an end dot although there is no line to stroke.
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    return path;
}

// --- PinItem ---------------------------------------------------------------

PinItem::PinItem(const PinRef &ref, const QString &description, QPointF position, QGraphicsItem *parent,
                 std::function<void(const PinRef &)> clicked)
    : QGraphicsEllipseItem(-3.8, -3.8, 7.6, 7.6, parent)
    , ref_(ref)
    , description_(description)
    , onClicked(std::move(clicked))
{
    // The position is in the part's own coordinates, so pins move and turn with their part.
    setPos(position);
    setZValue(8);
    setCursor(Qt::CrossCursor);
    // Presses of other buttons are not taken here and go on to the item underneath.
    setAcceptedMouseButtons(Qt::LeftButton);
    setPen(Qt::NoPen);
    setData(ItemKind, QStringLiteral("circuitPin"));
    // Component and pin joined by a colon: pin "A" of component "r1" is found as "r1:A".
    setData(ItemIdentity, ref.component + QLatin1Char(':') + ref.pin);
    setData(ItemHighlighted, false);
    setData(ItemConnected, false);
    // An idle pin draws nothing: the view skips it without setting up a paint.
    setFlag(ItemHasNoContents);
    if (!description.isEmpty())
        setToolTip(description + QLatin1Char('\n') + Localization::tr("Щелчок начинает или завершает провод"));
}

void PinItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The state fields alone decide whether a ring is drawn, by the same test with which setState
    // sets ItemHasNoContents; the two have to stay in step.
    if (!connected_ && !highlighted_ && !active_)
        return;
    const bool emphasis = highlighted_ || active_;
    // The active colour wins over the others; a pin that is both active and highlighted looks
    // active.
    const QColor colour =
        active_ ? themed(lightTheme_, "#cf7027", "#ffd268") : themed(lightTheme_, "#078954", "#67e7aa");
    PainterStateGuard guard(painter);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colour, emphasis ? 1.8 : 1.2));
    QColor fill = colour;
    fill.setAlpha(65);
    // An emphasised ring is larger with a translucent fill (alpha 65 of 255); a pin that is merely
    // connected gets a small ring filled black.
    painter->setBrush(emphasis ? fill : QColor(0, 0, 0));
    const double r = emphasis ? 3.6 : 2.5;
    painter->drawEllipse(QPointF(0, 0), r, r);
}

void PinItem::setState(bool connected, bool highlighted, bool active, bool lightTheme)
{
    // Read before the fields are overwritten, since the old state tells whether there is a ring on
    // screen to remove.
    const bool drawn = connected_ || highlighted_ || active_;
    connected_ = connected;
    highlighted_ = highlighted;
    active_ = active;
    lightTheme_ = lightTheme;
    setData(ItemHighlighted, highlighted);
    setData(ItemConnected, connected);
    const bool draws = connected || highlighted || active;
    // The view drops repaint requests of an item without contents: a ring
    // that goes away is repainted through the scene.
    if (drawn && !draws && scene())
        scene()->update(sceneBoundingRect());
    // Has to come before update(): with the flag still set, the repaint request of a ring that has
    // just appeared would be dropped.
    setFlag(ItemHasNoContents, !draws);
    update();
}

void PinItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsEllipseItem::mousePressEvent(event);
        return;
    }
    // Called on the press, not on the release, so a wire can start as soon as the button goes
    // down.
    if (onClicked)
        onClicked(ref_);
    // Accepting ends the press here. Passed on, it would reach the part underneath, selecting it
    // and starting a drag.
    event->accept();
}

// --- PartItem --------------------------------------------------------------

PartItem::PartItem(const CircuitComponent &component, const ComponentDefinition *definition_,
                   std::function<void(const PinRef &)> pinClicked, std::function<void()> pressed,
                   std::function<void(const QString &, QPointF)> moved, std::function<void()> released,
                   std::function<QPointF(const QString &, QPointF)> filter)
    : id(component.id)
    , type(component.type)
    , definition(definition_)
    , parameters(component.parameters)
    , onPressed(std::move(pressed))
    , onReleased(std::move(released))
    , onMoved(std::move(moved))
    , positionFilter(std::move(filter))
{
    // Without ItemSendsGeometryChanges itemChange would hear of no moves: neither the position
    // filter nor onMoved would run.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    // Breadboards lie at 0 under the other parts at 3; wires lie above both at 10, and junctions
    // above the wires at 12.
    setZValue(definition && definition->model == QLatin1String("breadboard") ? 0 : 3);
    // The item is in no scene yet, so itemChange lets this position through unchanged: a stored
    // place off the grid is kept, and onMoved is not called.
    setPos(component.position);
    setRotation(component.rotation);
    setData(ItemKind, QStringLiteral("circuitPart"));
    setData(ItemIdentity, id);

    if (type == kJunction) {
        // Replaces the flags set above, leaving out ItemIsMovable: a junction can be selected but
        // not dragged with the mouse.
        setFlags(ItemIsSelectable | ItemSendsGeometryChanges);
        setZValue(12);
        bounds = QRectF(-5, -5, 10, 10);
        outline.addEllipse(bounds);
        // Without a definition the pin comes from the built-in junction definition; the member
        // itself stays null.
        const ComponentDefinition &junction = definition ? *definition : wireJunctionDefinition();
        if (!junction.pins.isEmpty())
            new PinItem(PinRef{id, junction.pins.first().name}, QString(), junction.pins.first().offset, this,
                        pinClicked);
        return;
    }

    // The outline serves three purposes: the area that takes clicks, the line drawn around a
    // selected part, and a share of the bounds.
    outline = componentOutline(type);
    if (definition) {
        // The leads are bare lines with no area to hit. Stroking turns them into strips 2.4 wide
        // that can be clicked and united with the body.
        QPainterPathStroker stroker;
        stroker.setWidth(2.4);
        stroker.setCapStyle(Qt::RoundCap);
        outline = outline.united(stroker.createStroke(terminalLeadsPath(type, definition->pins)));
    }
    bounds = componentPaintBounds(type);
    // A type without an outline gets a box around its pins. Pins at (0, 0) and (20, 0) give a box
    // from (-5, -10) to (25.1, 10.1); with no pins a 10 by 20 box around the origin remains, so
    // the part can still be clicked.
    if (outline.isEmpty()) {
        QRectF r;
        if (definition) {
            for (const PinDefinition &pin : definition->pins) {
                // The small size matters: a rectangle of zero size counts as null and united()
                // would ignore it.
                const QRectF square(pin.offset, QSizeF(0.1, 0.1));
                r = r.isNull() ? square : r.united(square);
            }
        }
        bounds = r.adjusted(-5, -10, 5, 10);
        outline.addRoundedRect(bounds, 3, 3);
    }
    if (definition) {
        controls = componentControls(*definition, parameters);
        for (const ComponentControl &control : std::as_const(controls)) {
            if (!control.overlay)
                continue;
            // The whole control widens the bounds, but only its lowest 14 units join the clickable
            // shape: a control from y 0 to 30 takes clicks from 16 to 30.
            bounds = bounds.united(control.rect);
            controlStrips.addRect(QRectF(control.rect.left(), control.rect.bottom() - 14, control.rect.width(), 14));
        }
    }
    // The margin of 3 leaves room for pens that are drawn centred on the outline, such as the
    // selection line.
    bounds = bounds.united(outline.boundingRect()).adjusted(-3, -3, 3, 3);
    // A further margin of 0.55 of the component's width on each side: a width of 20 adds 11 left,
    // right, above and below.
    if (definition && definition->model == QLatin1String("led")) {
        const double w = 0.55 * componentBounds(type).width();
        bounds.adjust(-w, -w, w, w);
    }
    // A part with no known definition shows its raw type as the tooltip, and below gets no pins.
    setToolTip(definition ? Localization::translate(definition->title) + QLatin1Char('\n')
                                + Localization::translate(definition->note)
                          : type);
    // The parent item owns the pins and deletes them with itself; pins() finds them again among
    // the children, so no list is kept.
    if (definition) {
        for (const PinDefinition &pin : definition->pins)
            new PinItem(PinRef{id, pin.name}, workspace::pinDescription(definition, pin), pin.offset, this, pinClicked);
    }
}

// Depends on failed_, so that field may change only after prepareGeometryChange(), as setLiveState
// does it.
QRectF PartItem::boundingRect() const
{
    if (failed_)
        return bounds.united(failureBounds(type));
    return bounds;
}

// Built anew on each call, because the moving part is taken at its present angle; hit tests thus
// follow a turning shaft. The strips add the places where overlay controls take clicks.
QPainterPath PartItem::shape() const
{
    return outline.united(movingPartPath(type, displayAngle())).united(controlStrips);
}

void PartItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    PainterStateGuard guard(painter);
    painter->setRenderHint(QPainter::Antialiasing);
    if (type == kJunction) {
        painter->setPen(QPen(themed(lightTheme, "#ffffff", "#25282d"), 1.2));
        painter->setBrush(themed(lightTheme, "#1b242e", "#ecf0f4"));
        painter->drawEllipse(QPointF(0, 0), 3.8, 3.8);
        return;
    }
    // Made again when the live state or the parameters change (both are
    // shared copies while they do not, and compare by their data first).
    if (!paintedStateValid || !(paintedParameters == parameters)) {
        // The copy is what the next paint compares with, so a change to the public parameters is
        // noticed without a setter.
        paintedParameters = parameters;
        // Live values go over parameters of the same key: {a: 1} with a live {a: 2, b: 3} is
        // painted as {a: 2, b: 3}.
        paintedState = parameters;
        // Read through const iterators: a shared live state is not copied.
        for (auto it = liveState.constBegin(); it != liveState.constEnd(); ++it)
            paintedState.insert(it.key(), it.value());
        paintedStateValid = true;
    }
    const QJsonObject &state = paintedState;
    if (imageCache)
        imageCache->paint(painter, definition, state, lightTheme, intensity);
    else
        paintComponent(painter, definition, state, lightTheme, intensity);
    // Most parts have no overlay controls: no painter state to save for them.
    if (std::any_of(controls.cbegin(), controls.cend(), [](const ComponentControl &c) { return c.overlay; }))
        paintOverlays(painter);
    // Indexes count from 0 and are shown from 1: probe 0 has the badge "1", and -1 means no badge.
    if (probeIndex >= 0) {
        PainterStateGuard badgeGuard(painter);
        const QRectF badge(bounds.left() + 4, bounds.top() + 4, 17, 13);
        const QColor colour = scopeTraceColor(probeIndex, lightTheme);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawRoundedRect(badge, 3, 3);
        QFont font = painter->font();
        font.setPixelSize(9);
        font.setBold(true);
        painter->setFont(font);
        // The digit turns white on darker trace colours and black on lighter ones, so it stays
        // readable in either theme.
        painter->setPen(colour.lightness() < 129 ? Qt::white : Qt::black);
        painter->drawText(badge, Qt::AlignCenter, QString::number(probeIndex + 1));
    }
    // Drawn last, over the body and overlays, around the moving part at its present angle but
    // without the control strips.
    if (isSelected()) {
        painter->setPen(QPen(accentColor(), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(outline.united(movingPartPath(type, displayAngle())));
    }
}

// With the view's image store, the overlays go through an image of the
// part's bounds kept for the scale, sub-pixel place, controls, parameters and
// font they were drawn with, blitted at whole device pixels; under a painter
// such an image cannot stand for, they are drawn directly.
void PartItem::paintOverlays(QPainter *painter)
{
    // The overlays draw in a 7 px derivative of the painter's font. Given
    // one already, their copy shares it with the font resolved on earlier
    // frames instead of making a new one each frame.
    const QFont base = painter->font();
    const QFont &font = overlayFont(base);
    const QTransform t = painter->transform();
    const QPaintEngine *engine = painter->paintEngine();
    // The image can only be moved by whole pixels, so whatever turns, mirrors, fades or blends
    // differently is excluded. A part turned by 90° has a transform beyond TxScale; one turned by
    // 180° passes that test but has a negative m11. The limit of 1e7 keeps the offsets well inside
    // an int.
    const bool keepable = imageCache && engine && engine->type() == QPaintEngine::Raster
                          && !painter->viewTransformEnabled() && painter->opacity() == 1
                          && painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->device()
                          && painter->device()->devicePixelRatio() == 1 && t.type() <= QTransform::TxScale
                          && t.m11() > 0 && t.m22() > 0 && std::abs(t.dx()) < 1e7 && std::abs(t.dy()) < 1e7;
    if (!keepable) {
        painter->setFont(font);
        paintControlOverlays(painter, controls, parameters, lightTheme);
        // The font is put back because paint() goes on to derive the badge font from the painter's
        // current one.
        painter->setFont(base);
        return;
    }
    // The shift is split into whole pixels and a remainder: dx 103.25 gives 103 and 0.25, dx -0.25
    // gives -1 and 0.75. Only the remainder enters the key, so scrolling by whole pixels reuses
    // the image.
    const double wholeX = std::floor(t.dx()), wholeY = std::floor(t.dy());
    const QTransform local(t.m11(), 0, 0, t.m22(), t.dx() - wholeX, t.dy() - wholeY);
    const int hints = int(painter->renderHints());
    // Controls are compared by the address of their data. The kept list shares that data and holds
    // it alive, so the address cannot be reused, and a change to the part's own list detaches it
    // to a new one.
    if (overlay.image.isNull() || !(overlay.local == local) || overlay.controls.constData() != controls.constData()
        || overlay.light != lightTheme || overlay.hints != hints || !(overlay.parameters == parameters)
        || !(overlay.font == font) || overlay.font.resolveMask() != font.resolveMask()) {
        // The view repaints an item within its bounds only: nothing it draws
        // outside them stays on screen.
        const QRect extent = local.mapRect(boundingRect()).toAlignedRect().adjusted(-2, -2, 2, 2);
        // Dropped before the size test: if the method leaves below, a null image makes the next
        // paint try again instead of showing an old picture.
        overlay.image = QImage();
        // The limit is 4194304 pixels, such as 2048 by 2048, or 16 MB at four bytes each. Counting
        // in 64 bits keeps the product from overflowing.
        if (extent.isEmpty() || qint64(extent.width()) * extent.height() > (qint64(1) << 22)) {
            painter->setFont(font);
            paintControlOverlays(painter, controls, parameters, lightTheme);
            painter->setFont(base);
            return;
        }
        QImage image(extent.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Gives the image the resolution of the real device, so sizes in points mean the same on
        // both: 96 dpi becomes 3780 dots per metre.
        image.setDotsPerMeterX(int(std::lround(painter->device()->logicalDpiX() / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(painter->device()->logicalDpiY() / 0.0254)));
        QPainter drawn(&image);
        // A new painter starts with defaults, so hints, pen, brush and font are carried over by
        // hand.
        drawn.setRenderHints(painter->renderHints());
        drawn.setPen(painter->pen());
        drawn.setBrush(painter->brush());
        drawn.setFont(font);
        // The scaling comes first, then the shift that brings the top left corner of the extent to
        // pixel (0, 0).
        drawn.setTransform(local * QTransform::fromTranslate(-extent.x(), -extent.y()));
        paintControlOverlays(&drawn, controls, parameters, lightTheme);
        // Painting has to be finished before the image is passed on to the cache.
        drawn.end();
        overlay.image = image;
        overlay.offset = extent.topLeft();
        overlay.local = local;
        overlay.controls = controls;
        overlay.light = lightTheme;
        overlay.hints = hints;
        overlay.parameters = parameters;
        overlay.font = font;
    }
    // Without a transform the image lands pixel for pixel: whole part 103 and offset -4 put its
    // left edge at column 99. The saved transform is set again straight after, since paint()
    // continues in item coordinates.
    painter->resetTransform();
    painter->drawImage(QPoint(int(wholeX) + overlay.offset.x(), int(wholeY) + overlay.offset.y()), overlay.image);
    painter->setTransform(t);
}

// The way to change the live state: writing the public field directly would leave both the merged
// state and the failure flag as they were.
void PartItem::setLiveState(const QJsonObject &state)
{
    const bool failed = state.value(QLatin1String("_failed")).toBool();
    // Has to run while boundingRect() still returns the old bounds, so that the scene clears the
    // area the part used to cover.
    if (failed != failed_)
        prepareGeometryChange();
    liveState = state;
    failed_ = failed;
    paintedStateValid = false;
    update();
}

double PartItem::displayAngle() const
{
    const QString key =
        workspace::isStepperMotor(type) ? QStringLiteral("_shaftAngleDegrees") : QStringLiteral("_servoAngleDegrees");
    const QJsonValue value = liveState.value(key);
    // Where the live state has no number under the key, as with an empty state, the angle falls
    // back to the part's intensity value.
    return value.isDouble() ? value.toDouble() : intensity;
}

QList<PinItem *> PartItem::pins() const
{
    QList<PinItem *> result;
    for (QGraphicsItem *child : childItems())
        if (auto *pin = dynamic_cast<PinItem *>(child))
            result.append(pin);
    return result;
}

void PartItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Runs before the base class handles the press, so the callback still sees the old selection.
    // It is called without a test, unlike onMoved, so it must be set.
    if (event->button() == Qt::LeftButton)
        onPressed();
    QGraphicsItem::mousePressEvent(event);
}

void PartItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The base class ends its own handling first and the callback follows. It comes for a release
    // of whichever button, while onPressed comes for the left one alone, and it too must be set.
    QGraphicsItem::mouseReleaseEvent(event);
    onReleased();
}

QVariant PartItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange && scene()) {
        const QPointF proposed = value.toPointF();
        // The returned value replaces the proposed position. A filter takes over entirely,
        // snapping included; the grid applies only when there is none.
        return positionFilter ? positionFilter(id, proposed) : snapToGrid(proposed);
    }
    // The position is settled here, so the callback gets the corrected place, not the one the
    // mouse asked for.
    if (change == ItemPositionHasChanged && scene() && onMoved)
        onMoved(id, pos());
    return QGraphicsItem::itemChange(change, value);
}

// --- WireItem --------------------------------------------------------------

WireItem::WireItem(const QString &id_)
    : id(id_)
{
    setFlag(ItemIsSelectable);
    // The paint learns the part of the bounds it is asked for.
    setFlag(ItemUsesExtendedStyleOption);
    setZValue(10);
    setToolTip(Localization::tr("Провод: двойной щелчок добавляет точку маршрута"));
    setData(ItemKind, QStringLiteral("circuitWire"));
    setData(ItemIdentity, id);
}

QRectF WireItem::boundingRect() const
{
    // The margin of 8 covers all that paint() adds around the path: half the halo (2.75), the dot
    // of a selected end with its pen (5) and the failure cross. wireMeets uses the same margin, so
    // change both together.
    return path_.boundingRect().adjusted(-8, -8, 8, 8);
}

// Widens the line to 12 units, 6 on each side, so a thin wire is easy to hit.
QPainterPath WireItem::shape() const
{
    QPainterPathStroker stroker;
    stroker.setWidth(12);
    return stroker.createStroke(path_);
}

namespace {

// Whether the wire's drawing may reach into the rectangle: an end (which
// carries a dot) or a stretch of the path, within the margin of the bounding
// rect, a curve within the box of its control points.
bool wireMeets(const QPainterPath &path, const QRectF &rect)
{
    const int n = path.elementCount();
    if (n == 0)
        return false;
    const QRectF area = rect.adjusted(-8, -8, 8, 8);
    const auto meets = [&area](double x0, double y0, double x1, double y1) {
        return x1 >= area.left() && x0 <= area.right() && y1 >= area.top() && y0 <= area.bottom();
    };
    // The far end is tried first as a quick yes; the near end is covered by the first turn of the
    // loop.
    const QPointF last = path.currentPosition();
    if (meets(last.x(), last.y(), last.x(), last.y()))
        return true;
    const QPainterPath::Element first = path.elementAt(0);
    double x0 = first.x, y0 = first.y, x1 = first.x, y1 = first.y;
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A move draws nothing, so it does not stretch the box from the previous point. Its own
        // point is tested below and starts the next stretch.
        if (!e.isMoveTo()) {
            x0 = std::min(x0, e.x);
            y0 = std::min(y0, e.y);
            x1 = std::max(x1, e.x);
            y1 = std::max(y1, e.y);
        }
        // A stretch ends where no curve data follows.
        if (e.type == QPainterPath::CurveToElement
            || (i + 1 < n && path.elementAt(i + 1).type == QPainterPath::CurveToDataElement))
            continue;
        // The test errs towards yes: a diagonal's box may meet the rectangle where the line does
        // not, which costs a needless paint but never loses a visible piece.
        if (meets(x0, y0, x1, y1) || meets(e.x, e.y, e.x, e.y))
            return true;
        x0 = x1 = e.x;
        y0 = y1 = e.y;
    }
    return false;
}

// x × a / 255 for each channel, rounded as the raster engine's blends do.
inline QRgb byteMul(QRgb x, uint a)
{
    // Two channels are worked on at once, each with 16 bits of room. The largest sum, 255 × 255 +
    // 254 + 128 = 65407, still fits, so nothing carries into the neighbour. For 200 and 128: 25600
    // + 100 + 128 = 25828, and shifted by 8 that is 100.
    uint t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint u = ((x >> 8) & 0xff00ff) * a;
    u = (u + ((u >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return u | t;
}

// The device rectangle a raster paint may change: its system clip when that
// is one rectangle, else the device; empty when it cannot tell (a clip set
// on the painter, a clip of several rectangles).
QRect paintableRect(const QPainter *painter, const QImage &device)
{
    if (painter->hasClipping())
        return QRect();
    const QRegion system = painter->paintEngine()->systemClip();
    // An empty system clip means that none is set, so the whole device may change.
    if (system.isEmpty())
        return device.rect();
    if (system.rectCount() != 1)
        return QRect();
    return system.boundingRect() & device.rect();
}

} // namespace

// Blends the kept strokes into the device where a paint of a small part of
// the wire may change it, making them first if the view changed; how many
// of the two passes it drew (none where the painter is not one the kept
// pixels stand for; the halo alone where the core is too thin).
int WireItem::paintStrokesKept(QPainter *painter, const QPen &halo, const QPen &core, QRect *changed)
{
    // Each return of 0 leaves *changed untouched, and thus empty, which paint() reads as "draw
    // everything yourself".
    QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()
        || engine->paintDevice()->devType() != QInternal::Image)
        return 0;
    // The device type checked above is what permits this cast.
    auto *device = static_cast<QImage *>(engine->paintDevice());
    const QTransform t = painter->deviceTransform();
    // A thin pen goes another way through the engine, which may blend a pixel twice.
    const double scale = std::min(std::abs(t.m11()), std::abs(t.m22()));
    // The blend below writes 32-bit premultiplied pixels straight into the image. Shared data
    // would be detached by scanLine(), and the pixels would end up in a copy the painter does not
    // draw to.
    if ((device->format() != QImage::Format_ARGB32_Premultiplied && device->format() != QImage::Format_RGB32)
        || !device->isDetached() || device->devicePixelRatio() != 1 || t.type() > QTransform::TxScale
        || !(scale * halo.widthF() > 1.5) || painter->opacity() != 1
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || !painter->testRenderHint(QPainter::Antialiasing))
        return 0;
    const QRect paintable = paintableRect(painter, *device);
    if (paintable.isEmpty())
        return 0;
    // Cut to the device, because its rows and columns index the scratch image directly; the 2
    // pixels around it take in antialiased edges.
    const QRect extent = t.mapRect(boundingRect()).toAlignedRect().adjusted(-2, -2, 2, 2) & device->rect();
    // A paint of (nearly) the whole wire strokes it.
    if (paintable.contains(extent) || qint64(extent.width()) * extent.height() > (qint64(1) << 22))
        return 0;
    const int hints = int(painter->renderHints());
    // With a core pen of 3 and a halo pen of 5.5, scale 0.6 gives 1.8 and both passes are kept. At
    // 0.5 the core is just 1.5 and only the halo is kept; at 0.25 even the halo has 1.375 and the
    // method has already returned.
    const int passCount = scale * core.widthF() > 1.5 ? 2 : 1;
    StrokeLayer *layer = layer_.get();
    // The path is compared by its generation number, which setPath raises, instead of element by
    // element.
    if (!layer || !(layer->device == t) || layer->deviceSize != device->size()
        || layer->pathGeneration != pathGeneration_ || layer->halo != halo.color().rgba()
        || layer->core != core.color().rgba() || layer->hints != hints || layer->passCount != passCount) {
        // Made on the second such paint under one view: a view that moves
        // on (a pan, a zoom) strokes its wires directly.
        if (!(strokeSeen_ == t) || strokeSeenSize_ != device->size()) {
            // Only the view is noted. A new path or colour under a view already seen makes the
            // layer again at once.
            strokeSeen_ = t;
            strokeSeenSize_ = device->size();
            return 0;
        }
        if (!layer_)
            layer_ = std::make_unique<StrokeLayer>();
        layer = layer_.get();
        layer->device = t;
        layer->deviceSize = device->size();
        layer->pathGeneration = pathGeneration_;
        layer->halo = halo.color().rgba();
        layer->core = core.color().rgba();
        layer->hints = hints;
        layer->passCount = passCount;
        layer->bounds = extent;
        // Painted under the same device transform onto a device of at least
        // that size, so the engine places every edge alike.
        thread_local QImage scratch;
        // Shared by the wires painted on this thread and only ever grown. It is filled just when
        // made, so each pass must leave it clear, or its strokes would show up in the next one.
        if (scratch.width() < device->width() || scratch.height() < device->height()) {
            scratch = QImage(std::max(scratch.width(), device->width()), std::max(scratch.height(), device->height()),
                             QImage::Format_ARGB32_Premultiplied);
            scratch.fill(Qt::transparent);
        }
        // Halo and core are kept apart so that they can be blended one after the other, in the
        // order and with the rounding of two direct strokes.
        for (int k = 0; k < passCount; ++k) {
            QPainter p(&scratch);
            // nothing outside the part cleared again after the pass
            p.setClipRect(extent);
            p.setRenderHints(QPainter::RenderHints(hints));
            p.setTransform(t);
            p.setBrush(Qt::NoBrush);
            p.setPen(k == 0 ? halo : core);
            p.drawPath(path_);
            p.end();
            StrokePass &pass = layer->passes[k];
            pass.first.assign(size_t(extent.height()), 0);
            // One more entry than rows, so row r holds start[r + 1] - start[r] pixels: rows with
            // 3, 0 and 5 pixels give 0, 3, 3, 8.
            pass.start.assign(size_t(extent.height()) + 1, 0);
            pass.pixels.clear();
            for (int y = extent.top(); y <= extent.bottom(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(scratch.scanLine(y));
                // Clear pixels are trimmed at both sides, while gaps in between stay as zeros. In
                // an empty row a ends one past the right edge, so nothing is stored and the blend
                // skips the row.
                int a = extent.left(), b = extent.right();
                while (a <= b && line[a] == 0)
                    ++a;
                while (b >= a && line[b] == 0)
                    --b;
                const size_t row = size_t(y - extent.top());
                pass.first[row] = a;
                pass.pixels.insert(pass.pixels.end(), line + a, line + b + 1);
                pass.start[row + 1] = qsizetype(pass.pixels.size());
                // the scratch is left clear for the next pass
                std::fill(line + a, line + b + 1, QRgb(0));
            }
        }
    }
    const QRect area = paintable & layer->bounds;
    *changed = paintable;
    for (int k = 0; k < passCount; ++k) {
        const StrokePass &pass = layer->passes[k];
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Rows count from the top of the kept bounds, not from the top of the area being
            // painted.
            const size_t row = size_t(y - layer->bounds.top());
            const int first = pass.first[row];
            const QRgb *from = pass.pixels.data() + pass.start[row];
            // The stored run is cut to the area: a row starting at column 40 with 10 pixels, in an
            // area from 45 to 100, is blended for columns 45 to 49, reading from index 5.
            const int a = std::max(first, area.left());
            const int b = std::min(first + int(pass.start[row + 1] - pass.start[row]) - 1, area.right());
            if (a > b)
                continue;
            auto *line = reinterpret_cast<QRgb *>(device->scanLine(y));
            for (int x = a; x <= b; ++x) {
                const QRgb c = from[x - first];
                if (c == 0)
                    continue;
                const uint alpha = qAlpha(c);
                // Source-over for premultiplied colours: a channel of 64 at alpha 128 over 255
                // gives 64 + 127 = 191. An opaque pixel simply replaces the old one.
                line[x] = alpha == 255 ? c : c + byteMul(line[x], 255 - alpha);
            }
        }
    }
    return passCount;
}

// Layers from bottom to top: halo, core, end dots, failure cross, selection line.
void WireItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    // A paint clipped to a part of a long wire's bounds that the wire does
    // not pass through draws nothing of it.
    if (option && !wireMeets(path_, option->exposedRect))
        return;
    PainterStateGuard guard(painter);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const QColor core = failed ? QColor("#292725") : colour;
    const QPen haloPen(themed(lightTheme, "#ffffff", "#92a0ad"), 5.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPen corePen(core, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Where a paint of part of the wire may change the device; empty for a whole paint.
    QRect changed;
    const int kept = paintStrokesKept(painter, haloPen, corePen, &changed);
    // The count of kept passes tells what is left to stroke: 0 means halo and core, 1 the core
    // alone, 2 neither. The halo must come first, or it would cover the core.
    if (kept < 1) {
        painter->setPen(haloPen);
        painter->drawPath(path_);
    }
    if (kept < 2) {
        painter->setPen(corePen);
        painter->drawPath(path_);
    }
    // Asks for elements, not isEmpty(), which is also true for a path of a single move; such a
    // wire still shows its dot.
    if (path_.elementCount() > 0) {
        PainterStateGuard ends(painter);
        painter->setPen(QPen(themed(lightTheme, "#ffffff", "#d2e1ed"), 1));
        painter->setBrush(core);
        const double r = isSelected() ? 4.5 : 2.6;
        const QPainterPath::Element first = path_.elementAt(0);
        const QTransform device = painter->deviceTransform();
        for (const QPointF end : {QPointF(first.x, first.y), path_.currentPosition()}) {
            // an end away from the part painted changes nothing there
            if (changed.isEmpty()
                || device.mapRect(QRectF(end, QSizeF()).adjusted(-r - 3, -r - 3, r + 3, r + 3))
                       .toAlignedRect()
                       .intersects(changed))
                painter->drawEllipse(end, r, r);
        }
    }
    // Here isEmpty() is the right test: a lone move has no length and so no midpoint for the
    // cross.
    if (failed && !path_.isEmpty()) {
        const QPointF m = path_.pointAtPercent(0.5);
        painter->setPen(QPen(QColor("#f19b36"), 2, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(m + QPointF(-4, -4), m + QPointF(4, 4));
        painter->drawLine(m + QPointF(-4, 4), m + QPointF(4, -4));
    }
    if (isSelected()) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(accentColor(), 1, Qt::DashLine));
        painter->drawPath(path_);
    }
}

void WireItem::setPath(const QPainterPath &path)
{
    // Comes before the new path is stored, because the bounds are derived from path_.
    prepareGeometryChange();
    path_ = path;
    // Makes the kept strokes stale, so the next partial paint does not blend the old route.
    ++pathGeneration_;
    update();
}

// --- WaypointItem ----------------------------------------------------------

WaypointItem::WaypointItem(QPointF position, QGraphicsItem *parent, std::function<void()> pressed,
                           std::function<void(QPointF)> moved, std::function<void()> released)
    : QGraphicsEllipseItem(-4, -4, 8, 8, parent)
    , onPressed(std::move(pressed))
    , onReleased(std::move(released))
    , onMoved(std::move(moved))
{
    // Set before ItemSendsGeometryChanges: the parent may already be in a scene, and with the flag
    // on, this first placement would be snapped and reported as a move.
    setPos(position);
    setBrush(QColor("#64bdf5"));
    setPen(QPen(QColor("#20312d"), 1));
    setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    setCursor(Qt::SizeAllCursor);
    setZValue(8);
}

void WaypointItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Called ahead of the base class, before a drag can begin, and for each accepted button. Like
    // onReleased it is not tested and must be set.
    onPressed();
    QGraphicsEllipseItem::mousePressEvent(event);
}

void WaypointItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The base class finishes the drag first, so onReleased sees the final position.
    QGraphicsEllipseItem::mouseReleaseEvent(event);
    onReleased();
}

QVariant WaypointItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Snaps in the parent's coordinates, in which an item's position is given.
    if (change == ItemPositionChange && scene())
        return snapToGrid(value.toPointF());
    // Reports the place already snapped; a handle without a callback just moves.
    if (change == ItemPositionHasChanged && scene() && onMoved)
        onMoved(pos());
    return QGraphicsEllipseItem::itemChange(change, value);
}

// --- RotationHandle --------------------------------------------------------

RotationHandle::RotationHandle()
{
    // Above the other top-level items here, the highest of which, a junction, lies at 12.
    setZValue(90);
    setCursor(Qt::CrossCursor);
    setToolTip(Localization::tr("Перетащи стрелку, чтобы повернуть деталь. Ctrl — шаг 45°, Shift — 90°."));
    setData(ItemKind, QStringLiteral("circuitRotationHandle"));
}

QRectF RotationHandle::boundingRect() const
{
    // Holds the circle of radius 10.5 with its pen, 11.15 in all; paint() must stay inside it.
    return QRectF(-12, -12, 24, 24);
}

QPainterPath RotationHandle::shape() const
{
    QPainterPath path;
    // A circle instead of the square, so that clicks in the corners reach what lies beneath.
    path.addEllipse(boundingRect());
    return path;
}

void RotationHandle::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    PainterStateGuard guard(painter);
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor colour = themed(lightTheme, "#125e80", "#a6e9ff");
    painter->setPen(QPen(colour, 1.3));
    painter->setBrush(themed(lightTheme, "#f2f9fc", "#17344b"));
    painter->drawEllipse(QPointF(0, 0), 10.5, 10.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, counterclockwise from three o'clock: the arc starts at
    // 30° and runs for 285°, leaving a gap of 75°. The head drawn next sits at its start.
    painter->drawArc(QRectF(-6, -6, 12, 12), 480, 4560);
    QPainterPath head;
    head.moveTo(5.5, -5.4);
    head.lineTo(6.8, -1.2);
    head.lineTo(2.5, -2.2);
    head.closeSubpath();
    // Filled without a pen, which would make the small head thicker.
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawPath(head);
}

} // namespace studio::arduino
