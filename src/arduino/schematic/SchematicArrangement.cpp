// Automatic arrangement: clusters of parts along their signal nets placed in
// columns on a 24-unit grid, the rest in rows; sides and rows of module pins.
#include "arduino/schematic/SchematicDocument.h"

#include "arduino/circuit/PinKey.h"
#include "arduino/components/ComponentDefinition.h"

#include <QHash>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace studio::arduino {

namespace {

enum class NetKind { Signal, Supply, Ground };

double snapUp(double v)
{
    return std::ceil(v / 24.0) * 24.0;
}

bool isModule(const SchematicPart &part)
{
    return part.symbol == QLatin1String("module");
}

double pinOffset(const SchematicPart &part, int index)
{
    return isModule(part) ? 25.0 + 24.0 * index : partBodySize(part).height() / 2.0;
}

bool isVoltageSource(const SchematicPart &part)
{
    const ComponentDefinition *def = componentDefinition(part.type);
    return def && def->model == QLatin1String("voltage-source");
}

struct Member
{
    int part;
    int pin;
};

struct NetInfo
{
    NetKind kind = NetKind::Signal;
    bool sourceNegative = false;
    QList<Member> members;
};

int priority(const SchematicPart &part)
{
    if (isBoardPart(part))
        return 0;
    if (part.type.startsWith(QLatin1String("dip-switch")) || part.type == QLatin1String("button")
        || part.type == QLatin1String("switch"))
        return 1;
    if (isModule(part) && part.pins.size() > 2)
        return 2;
    return 3;
}

int countBelow(const QList<double> &sorted, double v)
{
    return int(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
}

int countAbove(const QList<double> &sorted, double v)
{
    return int(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), v));
}

} // namespace

bool isBoardPart(const SchematicPart &part)
{
    return part.type == QLatin1String("arduino-uno") || part.type == QLatin1String("arduino-nano")
           || part.type == QLatin1String("arduino-mega");
}

bool isBoardModule(const SchematicPart &part)
{
    return isModule(part) && part.pins.size() <= 16 && isBoardPart(part);
}

QSizeF partBodySize(const SchematicPart &part)
{
    const bool board = isBoardModule(part);
    const int k = board ? 1 : 2;
    qsizetype characters = part.reference.size() + part.label.size() + 2;
    int maxRow = -1;
    for (const SchematicPin &pin : part.pins) {
        characters = std::max(characters, pin.label.size() * k + 7);
        maxRow = std::max(maxRow, pin.row);
    }
    const double width = std::clamp(28.0 + 7.8 * double(characters), 146.0, 580.0);
    const int count = int(part.pins.size());
    int rows = board || part.type.isEmpty() ? count : (count + 1) / 2;
    rows = std::max(rows, maxRow + 1);
    const double height = isModule(part) ? std::max(78.0, 46.0 + 24.0 * rows) : 90.0;
    return {width, height};
}

namespace {

// One arrangement of a document: its parts' positions and their module pins'
// sides and rows, from the nets between them.
class Arrangement
{
public:
    explicit Arrangement(SchematicDocument &document);
    void run();

private:
    // A module pin waiting for its row: supply first, then signals, then
    // ground, then unconnected pins, each by the height it wants.
    struct PinEntry
    {
        int pin;
        int category;
        double wanted;
    };

    void indexPins();
    void classifyNets();
    bool onKind(int p, NetKind kind) const;
    void orderSignalParts();
    void formClusters();
    QList<QList<int>> clusterFrom(int start, QList<bool> &visited);
    void placeClusters();
    double placeColumn(const QList<int> &members, double x, double top, double &clusterBottom);
    double wantedTop(int p, double cursor) const;
    void recordColumnPins(const QList<int> &members);
    bool simpleChain() const;
    void placeOthers();
    void collectDenseNets();
    void arrangeModulePins(int p);
    PinEntry pinEntry(int p, int i, bool pairedSource, int &side) const;
    void assignRows(SchematicPart &part, const QList<PinEntry> &list, bool lone) const;
    Member otherMember(int n, int p) const;
    void straighten(int p);
    void compactClusters();
    void compactColumn(const QList<int> &members, double &top, double &bottom);
    double alignedTop(int p) const;
    void shiftRowsBelow();

    SchematicDocument &document;
    QList<SchematicPart> &parts;
    const int partCount;
    const int netCount;
    QHash<QString, Member> index;
    QList<QList<int>> pinNet; // each pin's net, -1 for none
    QList<NetInfo> nets;
    QList<int> collected; // the parts on signal nets, by priority
    QList<int> layer;     // a part's column in its cluster
    QList<QList<QList<int>>> clusters;
    QList<bool> placed;
    QList<bool> alone; // placed alone in its column
    QList<double> clusterBottomOf;
    QHash<int, QList<double>> recorded; // pin heights placed so far on each signal net
    double maxRight = 96;
    double maxBottom = 216;
    double lastBottom = 0;
    QHash<int, QList<double>> denseX;
    QHash<int, QList<double>> denseY;
};

Arrangement::Arrangement(SchematicDocument &document)
    : document(document)
    , parts(document.parts)
    , partCount(int(document.parts.size()))
    , netCount(int(document.nets.size()))
    , pinNet(partCount)
    , nets(netCount)
    , layer(partCount, -1)
    , placed(partCount, false)
    , alone(partCount, false)
    , clusterBottomOf(partCount, 0)
{}

void Arrangement::run()
{
    indexPins();
    classifyNets();
    orderSignalParts();
    formClusters();
    placeClusters();
    placeOthers();
    collectDenseNets();
    for (int p = 0; p < partCount; ++p)
        arrangeModulePins(p);
    for (int p = 0; p < partCount; ++p)
        straighten(p);
    compactClusters();
    shiftRowsBelow();
}

// Indexes the pins by key and clears their sides and rows.
void Arrangement::indexPins()
{
    for (int p = 0; p < partCount; ++p) {
        SchematicPart &part = parts[p];
        pinNet[p] = QList<int>(part.pins.size(), -1);
        for (int i = 0; i < part.pins.size(); ++i) {
            index.insert(pinKey(PinRef{part.id, part.pins.at(i).id}), {p, i});
            part.pins[i].side = 0;
            part.pins[i].row = -1;
        }
    }
}

// Each net's kind, by its name and by the pins on it, and its members.
void Arrangement::classifyNets()
{
    for (int n = 0; n < netCount; ++n) {
        const SchematicNet &net = document.nets.at(n);
        NetInfo &info = nets[n];
        const QString &name = net.name;
        if (name.startsWith(QLatin1String("GND")))
            info.kind = NetKind::Ground;
        else if (name == QLatin1String("5V") || name.startsWith(QLatin1String("5V_")) || name == QLatin1String("3V3")
                 || name.startsWith(QLatin1String("3V3_")))
            info.kind = NetKind::Supply;
        for (const PinRef &ref : net.pins) {
            const auto it = index.constFind(pinKey(ref));
            if (it == index.constEnd())
                continue;
            const SchematicPart &part = parts.at(it->part);
            const QString &pinId = part.pins.at(it->pin).id;
            const bool source = isVoltageSource(part);
            if (source && pinId == QLatin1String("n"))
                info.sourceNegative = true;
            if (part.type == QLatin1String("ground") || info.sourceNegative
                || (isBoardPart(part) && pinId.startsWith(QLatin1String("GND"))))
                info.kind = NetKind::Ground;
            else if (source && pinId == QLatin1String("p"))
                info.kind = NetKind::Supply;
            info.members.append(*it);
            pinNet[it->part][it->pin] = n;
        }
    }
}

bool Arrangement::onKind(int p, NetKind kind) const
{
    for (int n : pinNet.at(p))
        if (n >= 0 && nets.at(n).kind == kind)
            return true;
    return false;
}

void Arrangement::orderSignalParts()
{
    for (int p = 0; p < partCount; ++p)
        if (onKind(p, NetKind::Signal))
            collected.append(p);
    std::stable_sort(collected.begin(), collected.end(),
                     [&](int a, int b) { return priority(parts.at(a)) < priority(parts.at(b)); });
}

void Arrangement::formClusters()
{
    QList<bool> visited(netCount, false);
    for (int s : std::as_const(collected))
        if (layer.at(s) == -1)
            clusters.append(clusterFrom(s, visited));
}

// The columns of the parts reached from `start` along signal nets, breadth
// first: a part's column is its distance from the start.
QList<QList<int>> Arrangement::clusterFrom(int start, QList<bool> &visited)
{
    QList<QList<int>> cluster;
    QList<int> queue{start};
    layer[start] = 0;
    for (int k = 0; k < queue.size(); ++k) {
        const int q = queue.at(k);
        const int l = layer.at(q);
        while (cluster.size() <= l)
            cluster.append(QList<int>());
        cluster[l].append(q);
        for (int n : pinNet.at(q)) {
            if (n < 0 || nets.at(n).kind != NetKind::Signal || visited.at(n))
                continue;
            visited[n] = true;
            for (const Member &m : nets.at(n).members)
                if (layer.at(m.part) == -1) {
                    layer[m.part] = l + 1;
                    queue.append(m.part);
                }
        }
    }
    return cluster;
}

// The clusters one below the other, each in columns from the left.
void Arrangement::placeClusters()
{
    double clusterTop = 216;
    for (const QList<QList<int>> &cluster : std::as_const(clusters)) {
        double x = 96;
        double clusterBottom = clusterTop;
        for (const QList<int> &members : cluster) {
            const double columnWidth = placeColumn(members, x, clusterTop, clusterBottom);
            recordColumnPins(members);
            x += columnWidth + 140;
        }
        for (const QList<int> &members : cluster)
            for (int p : members)
                clusterBottomOf[p] = clusterBottom;
        maxRight = std::max(maxRight, x);
        maxBottom = std::max(maxBottom, clusterBottom);
        clusterTop = snapUp(clusterBottom + 144);
    }
}

// Places a column's parts top down, each as near as it may be to the height
// its nets want; answers the column's width.
double Arrangement::placeColumn(const QList<int> &members, double x, double top, double &clusterBottom)
{
    double cursor = top;
    double columnWidth = 0;
    for (int p : members) {
        SchematicPart &part = parts[p];
        const double target = wantedTop(p, cursor);
        const QSizeF box = partBodySize(part);
        const double f = isModule(part) ? 25.0 : box.height() / 2.0;
        const double y = snapUp(std::max(cursor, target) + f) - f;
        part.position = QPointF(x, y);
        placed[p] = true;
        alone[p] = members.size() == 1;
        columnWidth = std::max(columnWidth, box.width());
        clusterBottom = std::max(clusterBottom, y + box.height());
        cursor = y + box.height() + 76;
    }
    return columnWidth;
}

// The median of the tops that would put the part's signal pins level with
// those already placed on their nets (a dense net counts once, at its
// median); `cursor` where none are.
double Arrangement::wantedTop(int p, double cursor) const
{
    const SchematicPart &part = parts.at(p);
    QList<double> wanted;
    for (int i = 0; i < part.pins.size(); ++i) {
        const int n = pinNet.at(p).at(i);
        if (n < 0 || nets.at(n).kind != NetKind::Signal)
            continue;
        const double off = pinOffset(part, i);
        const QList<double> values = recorded.value(n);
        if (values.size() > 16)
            wanted.append(values.at(values.size() / 2) - off);
        else
            for (double v : values)
                wanted.append(v - off);
    }
    std::sort(wanted.begin(), wanted.end());
    return wanted.isEmpty() ? cursor : wanted.at(wanted.size() / 2);
}

// Records the heights of a placed column's signal pins; a dense net's are
// kept sorted for their median.
void Arrangement::recordColumnPins(const QList<int> &members)
{
    QSet<int> grown;
    for (int p : members) {
        const SchematicPart &part = parts.at(p);
        for (int i = 0; i < part.pins.size(); ++i) {
            const int n = pinNet.at(p).at(i);
            if (n < 0 || nets.at(n).kind != NetKind::Signal)
                continue;
            recorded[n].append(part.position.y() + pinOffset(part, i));
            grown.insert(n);
        }
    }
    for (int n : std::as_const(grown))
        if (recorded.value(n).size() > 16)
            std::sort(recorded[n].begin(), recorded[n].end());
}

// One cluster of at most three parts, one per column.
bool Arrangement::simpleChain() const
{
    bool simple = clusters.size() == 1 && collected.size() <= 3;
    if (simple)
        for (const QList<int> &members : clusters.first())
            simple = simple && members.size() == 1;
    return simple;
}

// The parts outside clusters in rows: grounds below on the right, supplies
// above, the rest below the clusters.
void Arrangement::placeOthers()
{
    double supplyX = 96;
    double groundX = std::max(96.0, maxRight - 148);
    double otherX = 96;
    const bool chain = simpleChain();
    for (int p = 0; p < partCount; ++p) {
        if (placed.at(p))
            continue;
        SchematicPart &part = parts[p];
        const QSizeF box = partBodySize(part);
        const double w = box.width();
        const double h = box.height();
        const double off0 = pinOffset(part, 0);
        if (part.type == QLatin1String("ground")) {
            part.position = QPointF(groundX, snapUp(h / 2 + maxBottom + 120) - h / 2);
            groundX += w + 120;
            continue;
        }
        if (onKind(p, NetKind::Supply)) {
            bool negativeShared = false;
            for (int n : pinNet.at(p))
                if (n >= 0 && nets.at(n).sourceNegative && nets.at(n).members.size() > 2)
                    negativeShared = true;
            if (chain && negativeShared && isVoltageSource(part)) {
                part.position = QPointF(maxRight, snapUp(off0 + 144) - off0);
                maxRight += 140 + w;
            } else {
                part.position = QPointF(supplyX, snapUp(off0 + 64) - off0);
                supplyX += w + 120;
            }
            continue;
        }
        const double y0 = clusters.isEmpty() ? 216 : 216 + maxBottom;
        part.position = QPointF(otherX, snapUp(h / 2 + y0) - h / 2);
        otherX += w + 120;
    }
}

// The sorted member columns and pin heights of each net of more than 16 pins.
void Arrangement::collectDenseNets()
{
    for (int n = 0; n < netCount; ++n) {
        if (nets.at(n).members.size() <= 16)
            continue;
        QList<double> xs;
        QList<double> ys;
        for (const Member &m : nets.at(n).members) {
            xs.append(parts.at(m.part).position.x());
            ys.append(parts.at(m.part).position.y() + pinOffset(parts.at(m.part), m.pin));
        }
        std::sort(xs.begin(), xs.end());
        std::sort(ys.begin(), ys.end());
        denseX.insert(n, xs);
        denseY.insert(n, ys);
    }
}

// A module's pins on the side where most of their nets' other members lie,
// then in rows by category and wanted height.
void Arrangement::arrangeModulePins(int p)
{
    SchematicPart &part = parts[p];
    if (!isModule(part) || part.pins.isEmpty())
        return;
    const bool board = isBoardPart(part);
    bool pairedSource = false;
    for (int n : pinNet.at(p))
        if (n >= 0 && nets.at(n).sourceNegative && nets.at(n).members.size() == 2)
            pairedSource = true;
    QList<PinEntry> lists[2];
    for (int i = 0; i < part.pins.size(); ++i) {
        int side = 0;
        const PinEntry entry = pinEntry(p, i, pairedSource, side);
        part.pins[i].side = side;
        lists[side <= 0 ? 0 : 1].append(entry);
    }
    for (QList<PinEntry> &list : lists)
        std::stable_sort(list.begin(), list.end(), [board](const PinEntry &a, const PinEntry &b) {
            if (board && a.category == 1 && b.category == 1)
                return a.pin < b.pin;
            if (a.category != b.category)
                return a.category < b.category;
            return a.wanted < b.wanted;
        });
    const bool lone = alone.at(p) && (board || lists[0].isEmpty() || lists[1].isEmpty());
    for (const QList<PinEntry> &list : lists)
        assignRows(part, list, lone);
}

// Pin i's side, category and wanted height: the median height of the other
// pins on its net, the module's top for a supply, below the cluster for a
// shared ground.
Arrangement::PinEntry Arrangement::pinEntry(int p, int i, bool pairedSource, int &side) const
{
    const SchematicPart &part = parts.at(p);
    const bool board = isBoardPart(part);
    const double x = part.position.x();
    const double y = part.position.y();
    const int count = int(part.pins.size());
    side = part.type.isEmpty() ? -1 : board ? 1 : (i < (count + 1) / 2 ? -1 : 1);
    PinEntry entry{i, 1, y + pinOffset(part, i)};
    const int n = pinNet.at(p).at(i);
    if (n < 0) {
        entry.category = 3;
        return entry;
    }
    const NetInfo &info = nets.at(n);
    int left = 0;
    int right = 0;
    if (info.members.size() > 16) {
        const QList<double> &xs = denseX[n];
        const QList<double> &ys = denseY[n];
        left = countBelow(xs, x - 1);
        right = countAbove(xs, x + 1);
        entry.wanted = ys.at(ys.size() / 2);
    } else {
        QList<double> ys;
        for (const Member &m : info.members) {
            if (m.part == p)
                continue;
            const double dx = parts.at(m.part).position.x() - x;
            left += dx < -1 ? 1 : 0;
            right += dx > 1 ? 1 : 0;
            ys.append(parts.at(m.part).position.y() + pinOffset(parts.at(m.part), m.pin));
        }
        std::sort(ys.begin(), ys.end());
        if (!ys.isEmpty())
            entry.wanted = ys.at(ys.size() / 2);
    }
    if (!board && left != right)
        side = right < left ? -1 : 1;
    if (info.kind == NetKind::Supply) {
        entry.category = 0;
        if (!pairedSource)
            entry.wanted = y + 25;
    } else if (info.kind == NetKind::Ground) {
        if (info.sourceNegative && info.members.size() == 2) {
            entry.category = 0;
        } else {
            entry.category = 2;
            entry.wanted = (placed.at(p) ? clusterBottomOf.at(p) : maxBottom) + 72;
        }
    }
    return entry;
}

// Rows down one side in the list's order; a lone module's connected pins
// go to the row nearest their wanted height where there is room.
void Arrangement::assignRows(SchematicPart &part, const QList<PinEntry> &list, bool lone) const
{
    const double y = part.position.y();
    const int n = int(list.size());
    const int base = std::max(0, kSchematicPinLimit - n);
    int prev = -1;
    for (int k = 0; k < n; ++k) {
        const PinEntry &e = list.at(k);
        long r = 0;
        if (lone && e.category != 3)
            r = std::clamp(std::lround((e.wanted - y - 25) / 24.0), 0L, long(std::min(8 * n, base + k)));
        const int row = std::max(prev + 1, int(r));
        part.pins[e.pin].row = row;
        prev = row;
    }
}

Member Arrangement::otherMember(int n, int p) const
{
    const QList<Member> &m = nets.at(n).members;
    return m.at(0).part == p ? m.at(1) : m.at(0);
}

// Moves a placed module level with the one part to its left that all its
// signal pins are wired to, one to one, when two or more pins line up by
// the same shift.
void Arrangement::straighten(int p)
{
    SchematicPart &part = parts[p];
    if (!placed.at(p) || !isModule(part))
        return;
    int partner = -1;
    double shift = 0;
    int count = 0;
    for (int i = 0; i < part.pins.size(); ++i) {
        const int n = pinNet.at(p).at(i);
        if (n < 0 || nets.at(n).kind != NetKind::Signal)
            continue;
        if (nets.at(n).members.size() != 2)
            return;
        const Member q = otherMember(n, p);
        const SchematicPart &other = parts.at(q.part);
        if (other.position.x() >= part.position.x() || other.pins.at(q.pin).row == -1
            || (partner != -1 && q.part != partner))
            return;
        const double s =
            24.0 * (other.pins.at(q.pin).row - part.pins.at(i).row) + (other.position.y() - part.position.y());
        if (count > 0 && std::abs(s - shift) > 0.1)
            return;
        partner = q.part;
        shift = s;
        ++count;
    }
    if (count > 1)
        part.position.ry() += shift;
}

// Packs each cluster's columns again and the clusters up below each other.
void Arrangement::compactClusters()
{
    double nextTop = 0;
    for (const QList<QList<int>> &cluster : std::as_const(clusters)) {
        double top = DBL_MAX;
        double bottom = 0;
        for (const QList<int> &members : cluster)
            compactColumn(members, top, bottom);
        const double shift = snapUp(std::max(0.0, nextTop - top));
        if (shift > 0)
            for (const QList<int> &members : cluster)
                for (int p : members)
                    parts[p].position.ry() += shift;
        lastBottom = bottom + shift;
        nextTop = lastBottom + 144;
    }
}

// Places a column's parts top down again, each at its aligned height where
// there is room, widening the cluster's [top, bottom].
void Arrangement::compactColumn(const QList<int> &members, double &top, double &bottom)
{
    double cursor = 0;
    for (int p : members) {
        SchematicPart &part = parts[p];
        const double off0 = pinOffset(part, 0);
        const double h = partBodySize(part).height();
        const double y = snapUp(std::max(alignedTop(p), cursor) + off0) - off0;
        part.position.setY(y);
        top = std::min(top, y);
        bottom = std::max(bottom, y + h);
        cursor = y + h + 76;
    }
}

// A two-pin part's top that puts its first pin level with the pin it is
// wired to alone in an earlier column; else where it is.
double Arrangement::alignedTop(int p) const
{
    const SchematicPart &part = parts.at(p);
    if (isModule(part) || part.pins.size() != 2)
        return part.position.y();
    const int n = pinNet.at(p).at(0);
    if (n < 0 || nets.at(n).kind != NetKind::Signal || nets.at(n).members.size() != 2)
        return part.position.y();
    const Member q = otherMember(n, p);
    if (layer.at(q.part) < 0 || layer.at(q.part) >= layer.at(p))
        return part.position.y();
    const SchematicPart &other = parts.at(q.part);
    const int row = other.pins.at(q.pin).row;
    const double g = row >= 0 ? 25.0 + 24.0 * row : pinOffset(other, q.pin);
    return other.position.y() + g - pinOffset(part, 0);
}

// Moves the rows below the clusters down where the clusters grew past them.
void Arrangement::shiftRowsBelow()
{
    if (lastBottom <= maxBottom)
        return;
    const double delta = snapUp(lastBottom - maxBottom);
    for (int p = 0; p < partCount; ++p)
        if (!placed.at(p) && parts.at(p).position.y() > maxBottom)
            parts[p].position.ry() += delta;
}

} // namespace

void arrangeSchematic(SchematicDocument &document)
{
    if (document.parts.isEmpty())
        return;
    Arrangement(document).run();
}

} // namespace studio::arduino
