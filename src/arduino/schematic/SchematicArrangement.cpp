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

void arrangeSchematic(SchematicDocument &document)
{
    QList<SchematicPart> &parts = document.parts;
    const int partCount = int(parts.size());
    if (partCount == 0)
        return;

    // 1. Index and reset.
    QHash<QString, Member> index;
    QList<QList<int>> pinNet(partCount);
    for (int p = 0; p < partCount; ++p) {
        SchematicPart &part = parts[p];
        pinNet[p] = QList<int>(part.pins.size(), -1);
        for (int i = 0; i < part.pins.size(); ++i) {
            index.insert(pinKey(PinRef{part.id, part.pins.at(i).id}), {p, i});
            part.pins[i].side = 0;
            part.pins[i].row = -1;
        }
    }

    // 2. Net kinds and members.
    const int netCount = int(document.nets.size());
    QList<NetInfo> nets(netCount);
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
    const auto onKind = [&](int p, NetKind kind) {
        for (int n : pinNet.at(p))
            if (n >= 0 && nets.at(n).kind == kind)
                return true;
        return false;
    };

    // 3. Order of signal parts.
    QList<int> collected;
    for (int p = 0; p < partCount; ++p)
        if (onKind(p, NetKind::Signal))
            collected.append(p);
    std::stable_sort(collected.begin(), collected.end(),
                     [&](int a, int b) { return priority(parts.at(a)) < priority(parts.at(b)); });

    // 4. Clusters.
    QList<int> layer(partCount, -1);
    QList<bool> visited(netCount, false);
    QList<QList<QList<int>>> clusters;
    for (int s : collected) {
        if (layer.at(s) != -1)
            continue;
        QList<QList<int>> cluster;
        QList<int> queue{s};
        layer[s] = 0;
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
        clusters.append(cluster);
    }

    // 5. Placing the clusters.
    QList<bool> placed(partCount, false);
    QList<bool> alone(partCount, false);
    QList<double> clusterBottomOf(partCount, 0);
    QHash<int, QList<double>> recorded;
    double clusterTop = 216;
    double maxRight = 96;
    double maxBottom = 216;
    for (const QList<QList<int>> &cluster : std::as_const(clusters)) {
        double x = 96;
        double clusterBottom = clusterTop;
        for (const QList<int> &members : cluster) {
            double cursor = clusterTop;
            double columnWidth = 0;
            for (int p : members) {
                SchematicPart &part = parts[p];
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
                const double target = wanted.isEmpty() ? cursor : wanted.at(wanted.size() / 2);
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
            x += columnWidth + 140;
        }
        for (const QList<int> &members : cluster)
            for (int p : members)
                clusterBottomOf[p] = clusterBottom;
        maxRight = std::max(maxRight, x);
        maxBottom = std::max(maxBottom, clusterBottom);
        clusterTop = snapUp(clusterBottom + 144);
    }

    // 6. Parts outside clusters.
    double supplyX = 96;
    double groundX = std::max(96.0, maxRight - 148);
    double otherX = 96;
    bool simpleChain = clusters.size() == 1 && collected.size() <= 3;
    if (simpleChain)
        for (const QList<int> &members : clusters.first())
            simpleChain = simpleChain && members.size() == 1;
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
            if (simpleChain && negativeShared && isVoltageSource(part)) {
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

    // 7. Dense nets.
    QHash<int, QList<double>> denseX;
    QHash<int, QList<double>> denseY;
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

    // 8. Sides and rows of module pins.
    struct Entry
    {
        int pin;
        int category;
        double wanted;
    };
    for (int p = 0; p < partCount; ++p) {
        SchematicPart &part = parts[p];
        if (!isModule(part) || part.pins.isEmpty())
            continue;
        const bool board = isBoardPart(part);
        const double x = part.position.x();
        const double y = part.position.y();
        bool pairedSource = false;
        for (int n : pinNet.at(p))
            if (n >= 0 && nets.at(n).sourceNegative && nets.at(n).members.size() == 2)
                pairedSource = true;
        const int count = int(part.pins.size());
        QList<Entry> lists[2];
        for (int i = 0; i < count; ++i) {
            int side = part.type.isEmpty() ? -1 : board ? 1 : (i < (count + 1) / 2 ? -1 : 1);
            int category = 1;
            double wanted = y + pinOffset(part, i);
            const int n = pinNet.at(p).at(i);
            if (n < 0) {
                category = 3;
            } else {
                const NetInfo &info = nets.at(n);
                int left = 0;
                int right = 0;
                if (info.members.size() > 16) {
                    const QList<double> &xs = denseX[n];
                    const QList<double> &ys = denseY[n];
                    left = countBelow(xs, x - 1);
                    right = countAbove(xs, x + 1);
                    wanted = ys.at(ys.size() / 2);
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
                        wanted = ys.at(ys.size() / 2);
                }
                if (!board && left != right)
                    side = right < left ? -1 : 1;
                if (info.kind == NetKind::Supply) {
                    category = 0;
                    if (!pairedSource)
                        wanted = y + 25;
                } else if (info.kind == NetKind::Ground) {
                    if (info.sourceNegative && info.members.size() == 2) {
                        category = 0;
                    } else {
                        category = 2;
                        wanted = (placed.at(p) ? clusterBottomOf.at(p) : maxBottom) + 72;
                    }
                }
            }
            part.pins[i].side = side;
            lists[side <= 0 ? 0 : 1].append({i, category, wanted});
        }
        for (QList<Entry> &list : lists)
            std::stable_sort(list.begin(), list.end(), [board](const Entry &a, const Entry &b) {
                if (board && a.category == 1 && b.category == 1)
                    return a.pin < b.pin;
                if (a.category != b.category)
                    return a.category < b.category;
                return a.wanted < b.wanted;
            });
        const bool lone = alone.at(p) && (board || lists[0].isEmpty() || lists[1].isEmpty());
        for (const QList<Entry> &list : lists) {
            const int n = int(list.size());
            const int base = std::max(0, kSchematicPinLimit - n);
            int prev = -1;
            for (int k = 0; k < n; ++k) {
                const Entry &e = list.at(k);
                long r = 0;
                if (lone && e.category != 3)
                    r = std::clamp(std::lround((e.wanted - y - 25) / 24.0), 0L, long(std::min(8 * n, base + k)));
                const int row = std::max(prev + 1, int(r));
                part.pins[e.pin].row = row;
                prev = row;
            }
        }
    }

    const auto otherMember = [&](int n, int p) {
        const QList<Member> &m = nets.at(n).members;
        return m.at(0).part == p ? m.at(1) : m.at(0);
    };

    // 9. Straightening.
    for (int p = 0; p < partCount; ++p) {
        SchematicPart &part = parts[p];
        if (!placed.at(p) || !isModule(part))
            continue;
        int partner = -1;
        double shift = 0;
        int count = 0;
        for (int i = 0; i < part.pins.size(); ++i) {
            const int n = pinNet.at(p).at(i);
            if (n < 0 || nets.at(n).kind != NetKind::Signal)
                continue;
            if (nets.at(n).members.size() != 2) {
                count = 0;
                break;
            }
            const Member q = otherMember(n, p);
            const SchematicPart &other = parts.at(q.part);
            if (other.position.x() >= part.position.x() || other.pins.at(q.pin).row == -1
                || (partner != -1 && q.part != partner)) {
                count = 0;
                break;
            }
            const double s =
                24.0 * (other.pins.at(q.pin).row - part.pins.at(i).row) + (other.position.y() - part.position.y());
            if (count > 0 && std::abs(s - shift) > 0.1) {
                count = 0;
                break;
            }
            partner = q.part;
            shift = s;
            ++count;
        }
        if (count > 1)
            part.position.ry() += shift;
    }

    // 10. Compaction.
    double nextTop = 0;
    double lastBottom = 0;
    for (const QList<QList<int>> &cluster : std::as_const(clusters)) {
        double top = DBL_MAX;
        double bottom = 0;
        for (const QList<int> &members : cluster) {
            double cursor = 0;
            for (int p : members) {
                SchematicPart &part = parts[p];
                const double off0 = pinOffset(part, 0);
                double target = part.position.y();
                if (!isModule(part) && part.pins.size() == 2) {
                    const int n = pinNet.at(p).at(0);
                    if (n >= 0 && nets.at(n).kind == NetKind::Signal && nets.at(n).members.size() == 2) {
                        const Member q = otherMember(n, p);
                        if (layer.at(q.part) >= 0 && layer.at(q.part) < layer.at(p)) {
                            const SchematicPart &other = parts.at(q.part);
                            const int row = other.pins.at(q.pin).row;
                            const double g = row >= 0 ? 25.0 + 24.0 * row : pinOffset(other, q.pin);
                            target = other.position.y() + g - off0;
                        }
                    }
                }
                const double h = partBodySize(part).height();
                const double y = snapUp(std::max(target, cursor) + off0) - off0;
                part.position.setY(y);
                top = std::min(top, y);
                bottom = std::max(bottom, y + h);
                cursor = y + h + 76;
            }
        }
        const double shift = snapUp(std::max(0.0, nextTop - top));
        if (shift > 0)
            for (const QList<int> &members : cluster)
                for (int p : members)
                    parts[p].position.ry() += shift;
        lastBottom = bottom + shift;
        nextTop = lastBottom + 144;
    }

    // 11. Rows below the clusters.
    if (lastBottom > maxBottom) {
        const double delta = snapUp(lastBottom - maxBottom);
        for (int p = 0; p < partCount; ++p)
            if (!placed.at(p) && parts.at(p).position.y() > maxBottom)
                parts[p].position.ry() += delta;
    }
}

} // namespace studio::arduino
