// The drawing of one schematic: placed symbols, routed wires, junction dots,
// net labels and ground symbols, computed once by the constructor; painted,
// hit-tested and exported afterwards.
#pragma once

#include "arduino/schematic/SchematicDocument.h"
#include "arduino/schematic/SchematicRouter.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

class QPainter;

namespace studio::arduino {

struct SchematicShape
{
    QPainterPath path;
    QString net;
    bool filled = false;
    QColor fill;
};

struct SchematicText
{
    QPointF position; // left end of the baseline
    QString text;
    int pixelSize = 12;
    QString net;
};

struct SchematicPartBox
{
    QString part;
    QRectF rect;
};

// Where a part's symbol sits in a layout's lists: shapes [firstShape,
// shapeEnd), texts [firstText, textEnd), and its pins' keys.
struct SchematicPartItems
{
    qsizetype firstShape = 0;
    qsizetype shapeEnd = 0;
    qsizetype firstText = 0;
    qsizetype textEnd = 0;
    QStringList pinKeys;
};

struct SchematicHit
{
    QString net;
    int index = -1;
    QPointF point;
};

class SchematicLayout
{
public:
    explicit SchematicLayout(const SchematicDocument &document);

    void paint(QPainter &painter, const QColor &symbolColor, const QColor &netColor,
               const QString &highlightedNet) const;
    SchematicPinPlacement pinAt(const QPointF &point, double largestDistance) const;
    QString partAt(const QPointF &point) const;
    QString netAt(const QPointF &point, double tolerance) const;
    QString netOfPin(const PinRef &pin) const;
    QPointF pinPosition(const PinRef &pin) const;
    SchematicHit routePointAt(const QString &net, const QPointF &point, double largestDistance) const;
    SchematicHit routeSegmentAt(const QString &preferredNet, const QPointF &point, double largestDistance) const;

    // The drawing while `part` is dragged `offset` away from where this
    // layout placed it: its symbol and pins moved, each wire of its nets
    // drawn along the route drawn here with the part's terminals moved and
    // the legs to them stretched into corners; the rest as drawn here. A
    // preview, not the layout of any document.
    SchematicLayout withPartMoved(const QString &part, const QPointF &offset) const;

    QRectF bounds;
    QString title;
    QList<SchematicShape> shapes;
    QList<SchematicText> texts;
    QHash<QString, SchematicPinPlacement> pins;
    QList<SchematicPartBox> parts;
    QHash<QString, QString> pinNets;
    QHash<QString, SchematicRoute> routes;
    QHash<QString, SchematicPartItems> partItems;

private:
    struct Wiring
    {
        QList<SchematicPolyline> polylines;
        QList<QPointF> junctions;
    };

    QHash<QString, int> numberPins(const SchematicDocument &document);
    void addParts(const QList<SchematicPart> &documentParts);
    void addPart(const SchematicPart &part);
    void addSymbolLine(const QPointF &c, double x1, double y1, double x2, double y2);
    void addSymbolStroke(const QPointF &c, const QList<QPointF> &points);
    void addSymbolBody(const SchematicPart &part, const QPointF &c);
    void addResistorBody(const QString &symbol, const QPointF &c);
    void addCapacitorBody(const SchematicPart &part, const QPointF &c);
    void addDiodeBody(const QString &symbol, const QPointF &c);
    void addModuleFrame(const SchematicPart &part, const QRectF &box);
    void addSymbolLabels(const SchematicPart &part, const QPointF &c, qsizetype bodyStart);
    void addPartPins(const SchematicPart &part, const QRectF &box, bool module);
    void addSymbolObstacles();
    QList<Wiring> addStoredRoutes(const SchematicDocument &document, SchematicRouter &router);
    QList<SchematicNetPins> netTerminals(const SchematicDocument &document) const;
    void addUnroutedNet(const SchematicNet &net, const SchematicNetPins &netPins);
    void addWiring(const QString &net, const Wiring &wiring);
    void addTitle(const SchematicDocument &document);
    void addShape(const QPainterPath &path, const QString &net, bool filled, const QColor &fill);
    void addLine(const QString &net, const QPointF &from, const QPointF &to);
    void addText(const QString &text, int pixelSize, const QString &net, const QPointF &position);
    void drawShape(QPainter &painter, const SchematicShape &shape, bool highlighted, const QColor &symbolColor,
                   const QColor &netColor) const;
    SchematicRoute snapRoute(const SchematicRoute &route) const;
    static Wiring routePolylines(const SchematicRoute &route);
    static SchematicRoute routeFromPolylines(const QList<SchematicPolyline> &polylines,
                                             const QList<SchematicPinPlacement> &placements);
    void placeNetLabel(const QString &name, const QString &net, const QList<SchematicPolyline> &polylines);
    bool placeGroundSymbol(const QString &name, const QString &net, const QList<SchematicPolyline> &polylines);
    bool obstacleHits(const QRectF &box) const;
    QRectF movePartDrawing(const QString &part, const SchematicPartItems &items, const QPointF &offset);
    QSet<QString> movePartPins(const SchematicPartItems &items, const QPointF &offset, QHash<QString, QPointF> &moved);
    void moveUnroutedStubs(const QSet<QString> &nets, const QRectF &box, const QPointF &offset);
    void addStretchedRoute(const QString &net, const SchematicRoute &route, const QHash<QString, QPointF> &moved);

    QList<QRectF> obstacles;
    qsizetype m_symbolShapes = 0; // the parts' shapes come first
};

QFont schematicFont(int pixelSize);
QPainterPath pathThrough(const QList<QPointF> &points, bool closed);
// The box of a text written at a baseline start: top-left at position - (0, ascent).
QRectF schematicTextBox(const QString &text, int pixelSize, const QPointF &position);
double schematicTextAdvance(const QString &text, int pixelSize);

} // namespace studio::arduino
