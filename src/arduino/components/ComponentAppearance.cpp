/*
 * Answers how a component kind looks by finding its type string in one process-wide library, which
 * the first query loads from disk. Bounds and pins come from the kind's manifest entry, or from
 * the built-in tables when it has none. Shapes are in model units: traceImageOutline and
 * foundLeads scale picture pixels into the rectangle from componentBounds, which ties picture,
 * pins and paths together. Results that need a pixel scan are kept, outlines in the library
 * records and leads in caches. Those caches rely on an unchanging library, so a replacement folder
 * list must be set before the first query.
 */
#include "arduino/components/ComponentAppearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainterPathStroker>
#include <QTransform>

#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

namespace studio::arduino {

namespace {

// Must stay relative: QDir::filePath returns an absolute argument unchanged, which would drop the
// search root it is joined to.
const QString kSubfolder = QStringLiteral("resources/arduino/components");

// An empty optional means the default folders. An optional holding an empty list is still an
// override, and then no manifest is found and only the built-in shapes remain.
std::optional<QStringList> &searchOverride()
{
    static std::optional<QStringList> folders;
    return folders;
}

// Raised as loadLibrary starts, before a folder is read, so the test hook can tell that a new
// folder list would come too late.
std::atomic<bool> libraryTouched{false};

// Tolerates bad input: a value that is no array, a missing element or a non-number reads as 0, so
// callers that must tell a real point from (0, 0) check isPairArray first.
QPointF pointFromJson(const QJsonValue &v)
{
    const QJsonArray a = v.toArray();
    return QPointF(a.at(0).toDouble(0), a.at(1).toDouble(0));
}

// Checks the element count only. ["x", 3] passes and pointFromJson then reads it as (0, 3).
bool isPairArray(const QJsonValue &v)
{
    return v.isArray() && v.toArray().size() == 2;
}

// A regular file no larger than `limit` bytes whose real path lies inside
// `folder` (links resolved), or an empty text.
QString containedFile(const QString &folder, const QString &relative, qint64 limit)
{
    // The textual test refuses any name containing two dots in a row, so "a..b.png" is refused
    // along with "../b.png".
    if (relative.isEmpty() || !QDir::isRelativePath(relative) || relative.contains(QLatin1String(".."))
        || relative.contains(QLatin1Char('\\')))
        return QString();
    const QFileInfo info(QDir(folder).filePath(relative));
    if (!info.isFile() || info.size() > limit)
        return QString();
    const QString real = info.canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist. The added slash makes the prefix
    // end at a folder boundary: with root "/x/parts", the file "/x/parts-old/a.png" does not
    // match.
    if (real.isEmpty() || root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return QString();
    return real;
}

// Every failure gives a null image: a name that is no string becomes empty text, which
// containedFile refuses, and a file that cannot be decoded yields null from read().
QImage loadImage(const QString &folder, const QJsonValue &name)
{
    const QString path = containedFile(folder, name.toString(), kAppearanceImageSizeLimit);
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    // The dimensions are asked for before read(), so an oversized picture is turned down before
    // its pixels are decoded. A format that cannot report its size in advance gives an invalid
    // size and is refused too.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kAppearanceImageSideLimit || size.height() > kAppearanceImageSideLimit)
        return QImage();
    return reader.read();
}

// Takes the first folder with a usable manifest and never merges two. A missing, unreadable or
// malformed manifest, or one with another schemaVersion, passes the search on; with none left the
// library is empty. Must not call record() or appearanceLibrary(), since it runs inside the
// initialisation of that function's static.
QMap<QString, AppearanceRecord> loadLibrary()
{
    libraryTouched = true;
    QMap<QString, AppearanceRecord> library;
    for (const QString &folder : appearanceSearchFolders()) {
        const QString manifest = containedFile(folder, QStringLiteral("manifest.json"), kManifestSizeLimit);
        if (manifest.isEmpty())
            continue;
        QFile file(manifest);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Malformed text parses to a null document, whose object is empty, so it fails the version
        // test below just as a missing schemaVersion does.
        const QJsonObject root = QJsonDocument::fromJson(file.read(kManifestSizeLimit + 1)).object();
        if (root.value(QLatin1String("schemaVersion")).toInt(0) != 1)
            continue;
        const QJsonObject components = root.value(QLatin1String("components")).toObject();
        for (auto it = components.begin(); it != components.end(); ++it) {
            AppearanceRecord record;
            record.entry = it.value().toObject();
            record.directory = folder;
            // The record is stored even when its picture fails to load. Its rectangle, pins and
            // topology then still apply, while hasComponentImage answers false.
            record.image = loadImage(folder, record.entry.value(QLatin1String("file")));
            library.insert(it.key(), record);
        }
        // Reached once a version 1 manifest has been read, even if it lists no components, so
        // later folders cannot fill its gaps.
        break;
    }
    return library;
}

// The pointer leads into the static library map, which is never modified after loading, so it
// stays valid across later calls.
const AppearanceRecord *record(const QString &type)
{
    const QMap<QString, AppearanceRecord> &library = appearanceLibrary();
    const auto it = library.constFind(type);
    return it == library.constEnd() ? nullptr : &it.value();
}

// An unknown kind gives an empty object, which lets callers chain value() lookups and get defaults
// without a null check.
QJsonObject entryOf(const QString &type)
{
    const AppearanceRecord *r = record(type);
    return r ? r->entry : QJsonObject();
}

// Turns bare lines into a fillable area. A line reaches 1.6 units to each side and, through the
// round caps, 1.6 past its ends: a lead from (0, 0) to (14, 0) covers about x -1.6 to 15.6.
QPainterPath strokedLeads(const QList<QLineF> &lines)
{
    QPainterPath leads;
    for (const QLineF &l : lines) {
        leads.moveTo(l.p1());
        leads.lineTo(l.p2());
    }
    QPainterPathStroker stroker;
    stroker.setWidth(3.2);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(leads);
}

QPainterPath roundedRect(const QRectF &r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// A lead's metal: an opaque pixel of little colour (channels within 38 of
// each other), neither dark nor white.
bool isFoundLeadCandidate(QRgb px)
{
    if (qAlpha(px) < 181)
        return false;
    const int mn = std::min({qRed(px), qGreen(px), qBlue(px)});
    const int mx = std::max({qRed(px), qGreen(px), qBlue(px)});
    // RGB (200, 190, 180) passes with a spread of 20. (200, 180, 150) fails on its spread of 50,
    // (60, 60, 60) is too dark, and (240, 240, 240) is too near white.
    return mx - mn <= 38 && mx >= 65 && mn <= 230;
}

// Decides whether foundLeads may scan the picture at all. Up to 4 pins is the general limit, and
// the two wide packages may have up to 16. Kinds excluded by prefix, by containing "motor" or by
// exact name get no searched lead, so renaming a type can change its answer here.
bool searchesLeadsInImage(const QString &type, qsizetype pinCount)
{
    if (pinCount > 16)
        return false;
    const bool widePackage = type == QLatin1String("attiny-unspecified") || type == QLatin1String("gas-sensor");
    if (!widePackage && pinCount > 4)
        return false;
    for (const char *prefix : {"arduino-", "breadboard-", "battery-", "stepper-"}) {
        if (type.startsWith(QLatin1String(prefix)))
            return false;
    }
    if (type.contains(QLatin1String("motor")))
        return false;
    for (const char *t : {"solar-cell", "multimeter", "ammeter", "voltage-source", "signal-generator", "oscilloscope",
                          "micro-servo", "piezo", "ultrasonic-three-pin"}) {
        if (type == QLatin1String(t))
            return false;
    }
    return true;
}

// Short lines from each pin that lies off the part's picture to the nearest
// lead-coloured pixel within kLeadReach model units, so the pin is seen joined.
QPainterPath foundLeads(const QString &type, const QList<PinDefinition> &pins)
{
    constexpr double kLeadReach = 12; // model units searched around a pin
    constexpr double kReachSquared = kLeadReach * kLeadReach;
    constexpr int kOpaqueAlpha = 100; // a pixel above it is the picture's own
    constexpr double kTouching = 0.4; // squared distance at which no line is needed
    QPainterPath path;
    const QImage image = componentImage(type);
    const QRectF r = componentBounds(type);
    if (image.isNull() || r.width() <= 0 || r.height() <= 0)
        return path;
    const int w = image.width();
    const int h = image.height();
    // Model units per pixel. A 400 pixel picture across 100 units gives sx = 0.25, so the 12 unit
    // reach becomes a window of wx = 48 pixels to each side.
    const double sx = r.width() / w;
    const double sy = r.height() / h;
    const int wx = int(std::ceil(kLeadReach / sx));
    const int wy = int(std::ceil(kLeadReach / sy));
    constexpr double kFar = 1e6; // pixel coordinates beyond this are off any image
    for (const PinDefinition &pin : pins) {
        const double fx = std::round((pin.offset.x() - r.left()) / sx);
        const double fy = std::round((pin.offset.y() - r.top()) / sy);
        // Checked before the casts below, because converting a NaN or a double outside the range
        // of int is undefined behaviour.
        if (!std::isfinite(fx) || !std::isfinite(fy) || std::abs(fx) > kFar || std::abs(fy) > kFar)
            continue;
        const int px = int(fx);
        const int py = int(fy);
        // The pin already sits on the picture, so it needs no joining line.
        if (px >= 0 && py >= 0 && px < w && py < h && qAlpha(image.pixel(px, py)) > kOpaqueAlpha)
            continue;
        // Starting at the squared reach makes the square pixel window act as a circle: a pixel in
        // its corner, farther than 12 units away, can never beat this value.
        double best = kReachSquared;
        QPointF bestPoint;
        // The window is cut to the picture. For a pin far outside, the start passes the end, the
        // loops do not run, and best keeps its start value, so no line is added.
        const int y0 = std::max(0, py - wy), y1 = std::min(h - 1, py + wy);
        const int x0 = std::max(0, px - wx), x1 = std::min(w - 1, px + wx);
        for (int y = y0; y <= y1; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = x0; x <= x1; ++x) {
                if (!isFoundLeadCandidate(line[x]))
                    continue;
                // The half pixel moves from the pixel's corner to its centre, so distances are
                // measured from the middle of the metal.
                const QPointF p(r.left() + (x + 0.5) * sx, r.top() + (y + 0.5) * sy);
                const QPointF d = p - pin.offset;
                const double d2 = d.x() * d.x() + d.y() * d.y();
                if (d2 < best) {
                    best = d2;
                    bestPoint = p;
                }
            }
        }
        // Fails when nothing was found, and also when the nearest metal is within about 0.63 units
        // (the root of 0.4) of the pin.
        if (best > kTouching && best < kReachSquared) {
            path.moveTo(bestPoint);
            path.lineTo(pin.offset);
        }
    }
    return path;
}

// The servo's moving picture is traced once, in its unturned pose and over the body's rectangle,
// so it shares the body's coordinates. movingPartPath turns a mapped copy; the kept path itself
// must stay unturned.
QPainterPath &hornOutline()
{
    static QPainterPath outline = [] {
        const QImage moving = componentMovingImage(QStringLiteral("micro-servo"));
        return moving.isNull() ? QPainterPath()
                               : traceImageOutline(moving, componentBounds(QStringLiteral("micro-servo")));
    }();
    return outline;
}

} // namespace

QStringList appearanceSearchFolders()
{
    if (searchOverride())
        return *searchOverride();
    QStringList folders;
    // applicationDirPath needs an application object. Without one this folder is left out and the
    // search begins at the working folder.
    if (QCoreApplication::instance())
        folders << QDir(QCoreApplication::applicationDirPath()).filePath(kSubfolder);
    // Read when the list is built, so it is the working folder at the moment of the first query
    // that decides what the library loads.
    folders << QDir::current().filePath(kSubfolder);
#ifdef KV_APPEARANCE_SOURCE_ROOT
    folders << QDir(QStringLiteral(KV_APPEARANCE_SOURCE_ROOT)).filePath(kSubfolder);
    // Climbs three levels, which from src/arduino/components reaches the folder that holds
    // resources. The dots are no obstacle to containedFile: it refuses them only in the relative
    // name and resolves the folder itself. A build that defines the first macro must define this
    // one as well.
    folders << QDir(QStringLiteral(KV_APPEARANCE_SOURCE_FILE_DIR))
                   .filePath(QStringLiteral("../../../resources/arduino/components"));
#endif
    return folders;
}

void setAppearanceSearchFoldersForTesting(const QStringList &folders)
{
    // Q_ASSERT_X is compiled out of release builds. There a late call changes what
    // appearanceSearchFolders returns but not the library already loaded.
    Q_ASSERT_X(!libraryTouched, "setAppearanceSearchFoldersForTesting", "the library is already loaded");
    searchOverride() = folders;
}

const QMap<QString, AppearanceRecord> &appearanceLibrary()
{
    // Initialising a function-local static runs once even if several threads arrive together, so
    // the manifest and pictures are read a single time.
    static const QMap<QString, AppearanceRecord> library = loadLibrary();
    return library;
}

const ServoImages &servoImages()
{
    static const ServoImages images = [] {
        ServoImages s;
        const AppearanceRecord *r = record(QStringLiteral("micro-servo"));
        if (!r)
            return s;
        s.stationary = loadImage(r->directory, r->entry.value(QLatin1String("stationaryFile")));
        // Without a separate stationary picture the servo's general one serves as its body.
        if (s.stationary.isNull())
            s.stationary = r->image;
        s.moving = loadImage(r->directory, r->entry.value(QLatin1String("movingFile")));
        // Both pictures are stretched over the same rectangle, so the moving one is dropped unless
        // its pixel size matches. It is also dropped when no stationary picture exists, as a null
        // image has size 0 by 0.
        if (!s.moving.isNull() && s.moving.size() != s.stationary.size())
            s.moving = QImage();
        return s;
    }();
    return images;
}

bool hasComponentImage(const QString &type)
{
    const AppearanceRecord *r = record(type);
    return r && !r->image.isNull();
}

QImage componentImage(const QString &type)
{
    const AppearanceRecord *r = record(type);
    return r ? r->image : QImage();
}

QImage componentBodyImage(const QString &type)
{
    return type == QLatin1String("micro-servo") ? servoImages().stationary : componentImage(type);
}

QImage componentMovingImage(const QString &type)
{
    return type == QLatin1String("micro-servo") ? servoImages().moving : QImage();
}

// Reads x, y, width and height in that order. Anything but an array of four gives a null
// rectangle, and a negative size is passed through, so callers test for a width and height above
// 0.
QRectF rectFromJson(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 4)
        return QRectF();
    return QRectF(a.at(0).toDouble(0), a.at(1).toDouble(0), a.at(2).toDouble(0), a.at(3).toDouble(0));
}

QRectF componentBounds(const QString &type)
{
    if (const AppearanceRecord *r = record(type))
        return rectFromJson(r->entry.value(QLatin1String("rect")));
    return builtInOutline(type).boundingRect().adjusted(-1, -1, 1, 1);
}

QRectF componentPaintBounds(const QString &type)
{
    const QRectF body = componentBounds(type);
    QRectF result = body;
    // Null rectangles are skipped, so a missing readoutRect leaves the result as it is.
    auto unite = [&result](const QRectF &r) {
        if (!r.isNull())
            result = result.isNull() ? r : result.united(r);
    };
    if (type == QLatin1String("micro-servo")) {
        const QPointF c = shaftCenter(type);
        const double radius = entryOf(type).value(QLatin1String("shaftRadius")).toDouble(0);
        if (radius > 0)
            unite(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius));
    }
    if (type == QLatin1String("stepper-28byj48") || type == QLatin1String("stepper-nema17"))
        unite(componentReadoutRect(type));
    static const QStringList banded{QStringLiteral("micro-servo"),     QStringLiteral("dc-motor"),
                                    QStringLiteral("gearmotor"),       QStringLiteral("encoder-motor"),
                                    QStringLiteral("vibration-motor"), QStringLiteral("piezo")};
    if (banded.contains(type)) {
        // A strip 3 units above the body, 13 percent of its height but held between 8 and 13. A
        // body 40 high gives 5.2, raised to 8, so the strip starts 11 units above the body's top.
        const double h = std::clamp(0.13 * body.height(), 8.0, 13.0);
        const double w = type == QLatin1String("micro-servo") ? body.width() : std::max(65.0, body.width());
        unite(QRectF(body.center().x() - w / 2, body.top() - h - 3, w, h));
    }
    return result;
}

QPainterPath componentOutline(const QString &type)
{
    const AppearanceRecord *r = record(type);
    if (!r || r->image.isNull())
        return builtInOutline(type);
    // A separate flag marks the work as done, so a picture with no opaque pixel, whose outline is
    // empty, is not traced again on each call.
    if (!r->outlineReady) {
        r->outline = traceImageOutline(componentBodyImage(type), componentBounds(type));
        r->outlineReady = true;
    }
    return r->outline;
}

// A kind with an entry never falls back to the built-in pins, even if its list is missing. Pins
// without a two-element position are dropped, and the rest keep the manifest's order.
QList<PinDefinition> componentPins(const QString &type)
{
    const AppearanceRecord *r = record(type);
    if (!r)
        return builtInPins(type);
    QList<PinDefinition> pins;
    for (const QJsonValue &v : r->entry.value(QLatin1String("pins")).toArray()) {
        const QJsonObject o = v.toObject();
        const QJsonValue position = o.value(QLatin1String("position"));
        if (!isPairArray(position))
            continue;
        pins.append({o.value(QLatin1String("id")).toString(), o.value(QLatin1String("label")).toString(),
                     pointFromJson(position)});
    }
    return pins;
}

namespace {

// Tries three sources in turn: leads listed in the manifest, straight stubs for two families of
// packages, then the search in the picture. A non-empty terminalLeads list settles the matter even
// if none of its leads can be drawn.
QPainterPath leadsPathOf(const QString &type, const QList<PinDefinition> &pins)
{
    QPainterPath path;
    if (!hasComponentImage(type))
        return path;
    const QJsonObject entry = entryOf(type);
    const QJsonArray leads = entry.value(QLatin1String("terminalLeads")).toArray();
    if (!leads.isEmpty()) {
        for (const QJsonValue &v : leads) {
            const QJsonObject lead = v.toObject();
            const QJsonArray points = lead.value(QLatin1String("points")).toArray();
            if (points.isEmpty())
                continue;
            const QString name = lead.value(QLatin1String("pin")).toString();
            const auto pin =
                std::find_if(pins.begin(), pins.end(), [&](const PinDefinition &p) { return p.name == name; });
            if (pin == pins.end())
                continue;
            // Unusable points are skipped, so the first usable one, not the first listed, must
            // open the line. Points (10, 5) and (10, 0) for a pin at (10, -8) give a line from
            // (10, 5) through (10, 0) to (10, -8).
            bool started = false;
            for (const QJsonValue &p : points) {
                if (!isPairArray(p))
                    continue;
                if (started)
                    path.lineTo(pointFromJson(p));
                else
                    path.moveTo(pointFromJson(p));
                started = true;
            }
            if (started)
                path.lineTo(pin->offset);
        }
        return path;
    }
    if (type == QLatin1String("seven-segment") || type.startsWith(QLatin1String("dip-switch-"))) {
        const QRectF r = componentBounds(type);
        for (const PinDefinition &pin : pins) {
            // Keeps the stub 0.7 inside the sides: on a body from 0 to 60, a pin at x = 70 starts
            // its stub at 59.3. The max covers a body narrower than 1.4, since std::clamp requires
            // its lower bound not to exceed the upper.
            const double x = std::clamp(pin.offset.x(), r.left() + 0.7, std::max(r.left() + 0.7, r.right() - 0.7));
            const double y = pin.offset.y() < r.center().y() ? r.top() + 0.5 : r.bottom() - 0.5;
            path.moveTo(x, y);
            path.lineTo(pin.offset);
        }
        return path;
    }
    if (!searchesLeadsInImage(type, pins.size()))
        return path;
    static QHash<QString, QPainterPath> cache;
    // The key spells out type, pin names and positions, such as "pir/a:0,15", so moved pins get a
    // fresh search. The picture and bounds need no place in it because the library is fixed.
    QString key = type;
    for (const PinDefinition &pin : pins)
        key += QLatin1Char('/') + pin.name + QLatin1Char(':') + QString::number(pin.offset.x(), 'g', 12)
               + QLatin1Char(',') + QString::number(pin.offset.y(), 'g', 12);
    const auto hit = cache.constFind(key);
    if (hit != cache.constEnd())
        return hit.value();
    path = foundLeads(type, pins);
    cache.insert(key, path);
    return path;
}

} // namespace

// The library does not change once loaded: the path of a type's leads is
// kept with the pins it was made for (a part paints them on every frame).
QPainterPath terminalLeadsPath(const QString &type, const QList<PinDefinition> &pins)
{
    struct Made
    {
        QList<PinDefinition> pins;
        QPainterPath path;
    };
    // Holds one entry per type and thread. Parts of one type with different pins replace each
    // other's entry here, and the cache in leadsPathOf still spares them a new pixel scan.
    thread_local QHash<QString, Made> made;
    const auto hit = made.constFind(type);
    if (hit != made.constEnd() && hit->pins == pins)
        return hit->path;
    const QPainterPath path = leadsPathOf(type, pins);
    made.insert(type, {pins, path});
    return path;
}

QPointF shaftCenter(const QString &type)
{
    const QJsonValue c = entryOf(type).value(QLatin1String("shaftCenter"));
    return isPairArray(c) ? pointFromJson(c) : componentBounds(type).center();
}

QPainterPath movingPartPath(const QString &type, double angleDegrees)
{
    QPainterPath path;
    // A round shaft looks the same at any angle, so the angle is not used. Without a valid
    // shaftCenter the path stays empty, unlike shaftCenter(), which would answer with the body's
    // middle.
    if (type == QLatin1String("stepper-28byj48") || type == QLatin1String("stepper-nema17")) {
        const QJsonObject entry = entryOf(type);
        const QJsonValue c = entry.value(QLatin1String("shaftCenter"));
        if (isPairArray(c)) {
            const double radius = entry.value(QLatin1String("shaftRadius")).toDouble(0);
            path.addEllipse(pointFromJson(c), radius, radius);
        }
        return path;
    }
    if (type == QLatin1String("micro-servo")) {
        if (componentMovingImage(type).isNull())
            return path;
        const QPointF c = shaftCenter(type);
        // The picture shows the horn at 90 degrees, so the turn is the angle less 90: 0 gives -90
        // and 200 is held to 180, giving 90. A NaN or infinite angle counts as 90, which is no
        // turn.
        const double turn = std::clamp(std::isfinite(angleDegrees) ? angleDegrees : 90.0, 0.0, 180.0) - 90;
        QTransform t;
        // QTransform applies the last call to a point first: the shaft moves to the origin, the
        // horn turns there, and the shaft moves back. Reversing the calls would swing the horn
        // around another point.
        t.translate(c.x(), c.y());
        t.rotate(turn);
        t.translate(-c.x(), -c.y());
        return t.map(hornOutline());
    }
    return path;
}

QRectF componentReadoutRect(const QString &type)
{
    return rectFromJson(entryOf(type).value(QLatin1String("readoutRect")));
}

QJsonObject componentTopology(const QString &type)
{
    return entryOf(type).value(QLatin1String("topology")).toObject();
}

QPixmap componentPixmap(const QString &type, const QSize &size)
{
    const QImage image = componentImage(type);
    if (image.isNull())
        return QPixmap();
    // Fits inside the size without distortion, so the result can be smaller on one side: a 400 by
    // 200 picture asked for at 64 by 64 comes out 64 by 32.
    return QPixmap::fromImage(image).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Lead ends repeat the pin positions of builtInPins, as with the resistor's 0 and 50, so a change
// in one needs the same change in the other. An unknown kind gives an empty path.
QPainterPath builtInOutline(const QString &type)
{
    QPainterPath body;
    QList<QLineF> leads;
    if (type == QLatin1String("resistor")) {
        body = roundedRect(QRectF(14, -5, 22, 10), 3);
        leads = {{0, 0, 14, 0}, {36, 0, 50, 0}};
    } else if (type == QLatin1String("potentiometer")) {
        body.addEllipse(QPointF(10, -20), 12, 12);
        // The outer leads stop about 12.2 units from the centre of a circle of radius 12; their
        // round caps of 1.6 close that gap.
        leads = {{0, 0, 0, -13}, {10, 0, 10, -9}, {20, 0, 20, -13}};
    } else if (type == QLatin1String("switch")) {
        body = roundedRect(QRectF(4, -5, 22, 10), 2);
        leads = {{0, 0, 4, 0}, {26, 0, 30, 0}};
    } else if (type == QLatin1String("ground")) {
        leads = {{0, 0, 0, 12}, {-9, 12, 9, 12}, {-6, 16, 6, 16}, {-3, 20, 3, 20}};
    } else if (type.startsWith(QLatin1String("logic-"))) {
        body = roundedRect(QRectF(8, 6, 28, 28), 3);
        leads = {{0, 10, 8, 10}};
        if (type != QLatin1String("logic-not"))
            leads.append({0, 30, 8, 30});
        leads.append({{36, 20, 44, 20}, {14, 0, 14, 6}, {30, 34, 30, 40}});
    } else {
        return QPainterPath();
    }
    QPainterPath outline = body.united(strokedLeads(leads));
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

// Used for kinds without a manifest entry. The names agree with those the catalogue table gives
// the same kinds, while the positions belong to the built-in drawings.
QList<PinDefinition> builtInPins(const QString &type)
{
    auto pin = [](const char *name, const char *label, double x, double y) {
        return PinDefinition{QString::fromUtf8(name), QString::fromUtf8(label), QPointF(x, y)};
    };
    if (type == QLatin1String("resistor"))
        return {pin("a", "1", 0, 0), pin("b", "2", 50, 0)};
    if (type == QLatin1String("ground"))
        return {pin("gnd", "GND", 0, 0)};
    if (type == QLatin1String("switch"))
        return {pin("a", "1", 0, 0), pin("b", "2", 30, 0)};
    if (type == QLatin1String("potentiometer"))
        return {pin("a", "1", 0, 0), pin("w", "Движок", 10, 0), pin("b", "3", 20, 0)};
    if (type.startsWith(QLatin1String("logic-"))) {
        QList<PinDefinition> pins{pin("A", "A", 0, 10)};
        if (type != QLatin1String("logic-not"))
            pins.append(pin("B", "B", 0, 30));
        pins.append({pin("Y", "Y", 44, 20), pin("VCC", "VCC", 14, 0), pin("GND", "GND", 30, 40)});
        return pins;
    }
    return {};
}

namespace {

// The boundary of an image's opaque pixels as outgoing directions per pixel
// corner (right 1, down 2, left 4, up 8), and how many are left to trace.
struct CornerEdges
{
    // One entry per pixel corner, row by row, so a picture of w by h pixels needs (w + 1) by (h +
    // 1) entries.
    std::vector<quint8> edges;
    int stride = 0;
    // Must equal the number of direction bits still set: traceImageOutline advances its cursor
    // without a bounds check while this is above 0.
    qsizetype remaining = 0;
};

// Sets an edge wherever an opaque pixel meets a clear one, running clockwise with the opaque side
// on the right. A lone pixel gives 1, 2, 4 and 8 at its four corners and a count of 4. The image
// must have 32-bit pixels, as its rows are read as QRgb.
CornerEdges boundaryEdges(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    auto opaque = [&](int x, int y) {
        // Positions outside the picture count as clear, so a shape that touches the border still
        // gets a closed boundary.
        return x >= 0 && y >= 0 && x < w && y < h
               && qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]) > 40;
    };
    CornerEdges e;
    const int stride = w + 1;
    e.stride = stride;
    e.edges.assign(size_t(stride) * size_t(h + 1), 0);
    std::vector<quint8> &edges = e.edges;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!opaque(x, y))
                continue;
            if (!opaque(x, y - 1)) {
                edges[size_t(y) * stride + x] |= 1;
                ++e.remaining;
            }
            if (!opaque(x + 1, y)) {
                edges[size_t(y) * stride + x + 1] |= 2;
                ++e.remaining;
            }
            if (!opaque(x, y + 1)) {
                edges[size_t(y + 1) * stride + x + 1] |= 4;
                ++e.remaining;
            }
            if (!opaque(x - 1, y)) {
                edges[size_t(y + 1) * stride + x] |= 8;
                ++e.remaining;
            }
        }
    }
    return e;
}

// The direction a loop leaves a corner by: the first there is at the start,
// else turning right first, then straight on, left and back.
int nextDirection(quint8 dirs, int previous)
{
    int dir = -1;
    if (previous < 0) {
        for (int d = 0; d < 4 && dir < 0; ++d)
            if (dirs & (1 << d))
                dir = d;
    } else {
        // Where two opaque pixels touch only at a corner, turning right first keeps the loop on
        // its own pixel. Coming down (1) with left and right both open, it tries 1 + 1 = 2, left,
        // and so the two pixels get separate loops.
        for (int turn : {1, 0, 3, 2}) {
            const int d = (previous + turn) % 4;
            if (dirs & (1 << d)) {
                dir = d;
                break;
            }
        }
    }
    return dir;
}

// One closed loop of edges from the corner at `cursor`, taken out of `e`;
// its corners where it turns, scaled into the rectangle.
QPolygonF traceLoop(CornerEdges &e, size_t cursor, const QRectF &rect, double sx, double sy)
{
    const int dx[4] = {1, 0, -1, 0};
    const int dy[4] = {0, 1, 0, -1};
    std::vector<quint8> &edges = e.edges;
    const int stride = e.stride;
    const int startX = int(cursor % stride);
    const int startY = int(cursor / stride);
    int x = startX, y = startY, previous = -1;
    QPolygonF polygon;
    while (true) {
        const quint8 dirs = edges[size_t(y) * stride + x];
        if (dirs == 0)
            break;
        const int dir = nextDirection(dirs, previous);
        // Only the start and the turns become points, so a solid rectangle of any size gives four.
        if (previous < 0 || dir != previous)
            polygon.append(QPointF(rect.x() + x * sx, rect.y() + y * sy));
        // Taking the edge out as it is walked, together with the count, ensures that it belongs to
        // one loop only.
        edges[size_t(y) * stride + x] &= quint8(~(1 << dir));
        --e.remaining;
        x += dx[dir];
        y += dy[dir];
        previous = dir;
        if (x == startX && y == startY)
            break;
    }
    return polygon;
}

} // namespace

QPainterPath traceImageOutline(const QImage &source, const QRectF &rect)
{
    QPainterPath path;
    // Outer loops run clockwise and the loops around holes the other way, so their windings cancel
    // and holes stay unfilled under this rule.
    path.setFillRule(Qt::WindingFill);
    // Written as negated comparisons so that a NaN width or height is refused too.
    if (source.isNull() || !(rect.width() > 0) || !(rect.height() > 0))
        return path;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    CornerEdges e = boundaryEdges(image);
    const double sx = rect.width() / image.width();
    const double sy = rect.height() / image.height();
    // Never moves back: tracing only clears bits, so a corner found empty stays empty.
    size_t cursor = 0;
    while (e.remaining > 0) {
        while (e.edges[cursor] == 0)
            ++cursor;
        const QPolygonF polygon = traceLoop(e, cursor, rect, sx, sy);
        if (polygon.size() > 2) {
            path.addPolygon(polygon);
            path.closeSubpath();
        }
    }
    return path;
}

} // namespace studio::arduino
