// Grid wire router: right-angled wires on 12-unit cells around obstacles,
// crossing other nets only at right angles and at a price.
#pragma once

#include "arduino/components/CircuitDocument.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace studio::arduino {

// A wire as the points it runs through.
using SchematicPolyline = QList<QPointF>;

struct SchematicTerminal
{
    QPointF position;
    int side = 0; // -1 pin on the left of its part, +1 on the right
};

struct SchematicPinPlacement
{
    PinRef pin;
    QPointF position;
    int side = 0;
    bool operator==(const SchematicPinPlacement &) const = default;
};

struct SchematicNetPins
{
    QList<SchematicTerminal> terminals;
    QList<SchematicPinPlacement> pins;
    double span = 0;
};

struct RoutedNet
{
    QList<SchematicPolyline> polylines; // empty: not routed
    QList<QPointF> junctions;
    int crossings = 0;
    int bends = 0;
};

class SchematicRouter
{
public:
    static constexpr int kCell = 12;

    explicit SchematicRouter(const QList<QRectF> &obstacles);
    void addTerminal(const SchematicTerminal &terminal, int net);
    void addWiring(const QList<SchematicPolyline> &polylines, int net);
    RoutedNet route(const SchematicNetPins &pins, int net);
    // Copies the cell facts into tables over the area the searches reach;
    // called once after the terminals and stored wiring, before routing.
    // Routing gives the same results without it, only slower.
    void prepareSearch();

    static QPoint cellOf(const QPointF &point);
    static QPoint terminalCell(const SchematicTerminal &terminal);

private:
    struct TerminalCell
    {
        int net = 0;
        int side = 0;
    };
    struct UsedCell
    {
        int horizontal = 0;
        int vertical = 0;
        int directions = 0;
    };
    struct Path
    {
        QList<QPoint> cells;
        int cost = 0;
        int crossings = 0;
    };

    // Dense copies of the cell facts over `area`, one word per cell (see
    // cellWord); the terminal's net apart, as few searches need it.
    struct Grid
    {
        QRect area;
        QList<quint32> words;
        QList<int> terminalNet;
    };
    class PathSearch;

    bool isBlocked(const QPoint &cell) const;
    int gridIndex(const QPoint &cell) const;
    void setUsed(const QPoint &cell, const UsedCell &used);
    quint32 cellWord(const QPoint &cell) const;
    Path findPath(const QPoint &a, const QHash<QPoint, int> &tree, int net) const;
    // A net's tree while it is routed: the directions joined at each cell,
    // and the terminals at each.
    struct NetTree
    {
        QHash<QPoint, int> directions;
        QHash<QPoint, int> terminalCount;
    };
    bool growTree(const QList<SchematicTerminal> &terminals, const QPoint &start, int net, NetTree &tree,
                  QList<SchematicPolyline> &stubs) const;
    void layTreeCell(const NetTree &tree, const QPoint &c, int net, RoutedNet &result);
    bool isStraightPair(const SchematicTerminal &t1, const SchematicTerminal &t2, const QList<QPoint> &cells,
                        const QPoint &start) const;

    QHash<QPoint, QList<QRect>> obstacleBuckets;
    QHash<QPoint, int> blockedMoves;
    QList<QRectF> obstacleRects;
    QHash<QPoint, TerminalCell> terminalCells;
    QHash<QPoint, UsedCell> usedCells;
    Grid grid;
};

} // namespace studio::arduino
