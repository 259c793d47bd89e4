#pragma once

// The referee of competition courses (travel, relay, rescue, car rally) and
// of the tennis match. evaluateCourse is the entry that TaskJudge calls; the
// free functions of studio::course::detail are its parts, each tested on its
// own. Lengths are centimetres, times seconds, stored headings radians.

#include "tasks/RefereeSnapshot.h"
#include "world/CollisionGeometry.h" // sameBits
#include "world/WorldHelpers.h"      // dotProduct
#include "core/JsonRead.h"           // numberOr

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QHash>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace studio {

class CourseCaches;
namespace course::detail {
struct RulesMemo;
}

// Scene, snapshot (its `time` in milliseconds) and the world's course state;
// the course result, or {} when no course applies. `caches`, when given,
// belong to one world and keep what a call computes from unchanged inputs.
QJsonObject evaluateCourse(const QJsonObject &scene, const RefereeSnapshot &snapshot, QJsonObject &courseState,
                           CourseCaches *caches = nullptr);
// The same over a JSON snapshot, its robots read from their records.
QJsonObject evaluateCourse(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &courseState,
                           CourseCaches *caches = nullptr);

namespace course::detail {

// A zone's rectangle (centimetres) and its outline as the coverage measures it.
struct ZoneShape
{
    QRectF rect;
    QPainterPath path;
};
ZoneShape zoneShape(const QJsonObject &zone);

// A robot's footprint in its own frame and its radius (largest distance of
// an outline point from the robot's centre).
struct LocalFootprint
{
    QPainterPath path;
    double radius = 0;
};

// What the referee reads of a robot record's pose and identity: robotKey,
// coursePoint, the stored angle (degrees) and angleRadians.
RobotPose robotPose(const QJsonObject &robot);

// The footprints of one call's robots, each computed once. An entry answers
// only for the very robot it was made from (RefereeRobot::sameAs), so it
// never differs from a fresh computation. Local footprints come from the
// world's caches when there are some.
class FootprintMemo
{
public:
    explicit FootprintMemo(CourseCaches *caches = nullptr)
        : m_caches(caches)
    {}
    const QPainterPath &local(const RefereeRobot &robot) const;
    const QPainterPath &placed(const RefereeRobot &robot) const;
    double radius(const RefereeRobot &robot) const;
    const RobotPose &pose(const RefereeRobot &robot) const;
    const QString &key(const RefereeRobot &robot) const { return pose(robot).key; }
    QPointF point(const RefereeRobot &robot) const { return pose(robot).point; }
    // poseArray of the robot's record.
    QJsonArray poseArray(const RefereeRobot &robot) const;

private:
    struct Entry
    {
        RefereeRobot robot;
        std::shared_ptr<const LocalFootprint> local;
        std::optional<QPainterPath> placed;
    };
    const LocalFootprint &localOf(Entry &entry) const;
    Entry &entry(const RefereeRobot &robot) const;
    CourseCaches *m_caches = nullptr;
    mutable std::list<Entry> m_entries; // stable: callers hold references
};

} // namespace course::detail

// What the referee keeps between the calls of one world. Every entry is a
// pure function of its inputs and is keyed on all of them, compared bit for
// bit, so a cached answer never differs from a fresh one.
class CourseCaches
{
public:
    // The footprint of a robot, keyed on all it is made of but the pose
    // (RefereeRobot::sameShape), since the local footprint does not read it.
    std::shared_ptr<const course::detail::LocalFootprint> footprint(const RefereeRobot &robot);

    // One check of a course result, kept with what it was made from.
    struct Check
    {
        QString id, title, unit;
        double value = 0, target = 0;
        QJsonObject object;
    };
    Check &check(qsizetype index);

    // What a scene and the zones of its snapshot give every call: the course
    // rules with their zone bindings applied, the zones by id and their shapes.
    struct SceneData
    {
        QJsonObject scene;
        QList<QJsonObject> zoneItems; // the snapshot's zone records, in order
        QJsonObject rules;
        QMap<QString, QJsonObject> zones;
        QMap<QString, course::detail::ZoneShape> shapes;
        // The snapshot's items these came from, and the props found in them.
        QJsonArray items;
        QMap<QString, QJsonObject> props;
        // Each prop's place in the items and its name, in item order; `shown`
        // when it is the last of its name (the one `props` holds).
        struct PropSlot
        {
            qsizetype index = -1;
            QString name;
            bool shown = false;
        };
        std::vector<PropSlot> propSlots;
        // The place of each of `zoneItems` in the items.
        std::vector<qsizetype> zoneIndices;
    };
    SceneData *sceneData(const QJsonObject &scene, const QList<QJsonObject> &zoneItems);
    // The same, when the snapshot's items are the very array of the last call.
    const SceneData *sameItems(const QJsonObject &scene, const QJsonArray &items) const;
    // The same, brought up to date, when the snapshot's items equal those of
    // the last call but for props that are still props of the same name (a
    // prop that moved); null otherwise. Reads only the items the snapshot
    // names as changed when its hint starts from the last call's items.
    const SceneData *movedProps(const QJsonObject &scene, const RefereeSnapshot &snapshot);
    // The same, brought up to date, when the scene differs from the last
    // call's in its items only and the snapshot's hint starts from the last
    // call's items: where they changed, a prop stays a prop of the same name
    // or a zone stays a zone (`zonesChanged` then, its zone item replaced);
    // null for any other change.
    SceneData *editedItems(const QJsonObject &scene, const RefereeSnapshot &snapshot, bool &zonesChanged);
    void setSceneData(SceneData data) { m_scene = std::move(data); }

    // The objects of the last result by name ("result", "zones", ...) with
    // the members they were written from (course::detail::ObjectWriter).
    struct WrittenMember
    {
        QString key;
        QJsonValue value;
        std::optional<QString> text; // the value's text when it was written as one
        // The value's numbers when it was written as a number (1) or a
        // point [x, y] (2); 0 otherwise.
        int numbers = 0;
        double first = 0;
        double second = 0;
    };
    struct WrittenObject
    {
        QJsonObject object;
        QList<WrittenMember> members;
    };
    WrittenObject &writtenObject(const QString &name) { return m_objects[name]; }

    // What the rules give, for the very rules of the last call.
    std::shared_ptr<const course::detail::RulesMemo> rulesMemo(const QJsonObject &rules);

    // What a tennis match reads of its scene (the tennis rules and the
    // field) and of the snapshot's items (the balls and their centres),
    // kept with the very scene and items they were read from.
    struct MatchSetup
    {
        QJsonObject scene;
        QJsonObject tennis;
        QRectF field;
        QJsonArray items;
        QJsonArray balls;
        QList<QPointF> points;
        QList<double> radii;
        bool sceneRead = false;
        bool itemsRead = false;
    };
    std::optional<MatchSetup> &matchSetup() { return m_match; }
    // The players' identifiers and names, with the robot descriptions they
    // were read from.
    struct MatchPlayers
    {
        QList<QJsonObject> descriptions;
        QJsonArray players;
        QJsonArray names;
    };
    std::optional<MatchPlayers> &matchPlayers() { return m_players; }

    // The rescue result's variables (the course variables with the line
    // points and the multiplied score), with the variables and the score
    // they were made from.
    struct RescueVariables
    {
        QJsonObject source;
        QJsonObject variables;
        double score = 0;
    };
    std::optional<RescueVariables> &rescueVariables() { return m_rescue; }

private:
    struct FootprintEntry
    {
        RefereeRobot robot;
        std::shared_ptr<const course::detail::LocalFootprint> footprint;
    };
    QList<Check> m_checks;
    std::array<std::optional<FootprintEntry>, 8> m_footprints;
    size_t m_next = 0;
    std::optional<SceneData> m_scene;
    QHash<QString, WrittenObject> m_objects;
    std::shared_ptr<const course::detail::RulesMemo> m_rules;
    std::optional<MatchSetup> m_match;
    std::optional<MatchPlayers> m_players;
    std::optional<RescueVariables> m_rescue;
};

namespace course::detail {

// Builds an object from its members in order. With caches, the object of
// the same name built by the last call is kept with its members; when this
// call writes the same keys, only the members whose values differ (numbers
// bit for bit, nested arrays and objects by shared data) are written into
// it, so the object always equals one built afresh.
class ObjectWriter
{
public:
    ObjectWriter(CourseCaches *caches, const QString &name);
    void insert(const QString &key, const QJsonValue &value);
    // A text member: compared as text with the last call's, so an unchanged
    // text costs no JSON value.
    void insert(const QString &key, const QString &value);
    // A number, and a point written as [x, y]: compared by their bits with
    // the last call's, so an unchanged one costs no JSON value.
    void insertNumber(const QString &key, double value);
    void insertPoint(const QString &key, double x, double y);
    QJsonObject take();

private:
    void put(const QString &key, const QJsonValue &value, std::optional<QString> text, int numbers = 0,
             double first = 0, double second = 0);
    bool keeps(const QString &key, int numbers, double first, double second);
    CourseCaches::WrittenObject *m_last = nullptr;
    qsizetype m_matched = 0; // leading members that match the last call's keys
    bool m_sameKeys = true;
    QList<CourseCaches::WrittenMember> m_members; // once the keys differ
};

// ---- Frame -----------------------------------------------------------------

// What a call reads of the course rules, read at once and kept with a copy
// of the rules it was read from: a change of the rules (which detaches
// them) reads them anew. Absent values are undefined.
struct RulesMemo
{
    QJsonObject rules;
    bool travel = false;
    bool rescue = false;
    bool relay = false;
    bool car = false;
    bool line = false;
    bool relay53 = false;
    QRectF transfer;          // transfer.rect
    double boundaryWidth = 3; // relayBoundaryWidth
    double limit = 180;       // limit as a number
    double maxSize = 40;
    double runningMaxSize = 40;
    double runningMaxWidth = 40;
    QJsonValue limitValue;
    QJsonValue title;
    QJsonValue relayVersion;
    QJsonValue seed;
};
RulesMemo readRules(const QJsonObject &rules);

struct CourseContext
{
    const QJsonObject &scene;
    QJsonObject &state;
    QJsonObject rules;
    QString type;
    double time = 0;
    QList<RefereeRobot> robots;
    QMap<QString, QJsonObject> zones;
    QMap<QString, QJsonObject> props;
    FootprintMemo footprints;
    QMap<QString, ZoneShape> zoneShapes;
    CourseCaches *caches = nullptr;
    mutable std::shared_ptr<const RulesMemo> rulesMemo;
};

// The rules memo of this call's rules (from the world's caches when they
// hold one for the same rules).
const RulesMemo &rulesOf(const CourseContext &context);

// The object under `key` ({} when it is none).
QJsonObject objectAt(const QJsonObject &object, const QString &key);
// Writes one entry of the object held under `key` of the state.
void setStateEntry(QJsonObject &state, const QString &key, const QString &entry, const QJsonValue &value);
// A JSON text, empty when the value is not one.
QString text(const QJsonValue &value);
// A JSON number as an int, truncated; values outside the int range (or not finite) give `fallback`.
int intOr(const QJsonValue &value, int fallback);

// Names of the course variables the frame and the result share.
inline const QString kPoints = QStringLiteral("Баллы");
inline const QString kPenalty = QStringLiteral("Штраф, с");
inline const QString kStage = QStringLiteral("Этап");
inline const QString kLaps = QStringLiteral("Круги");
inline const QString kResult = QStringLiteral("Результат, с");

// A prop's name in the context: its id when that is a string, else "prop"
// and its number (from 1) among the scene's balls and cans.
QString propName(const QJsonObject &item, int number);
CourseContext loadCourseContext(const QJsonObject &scene, const RefereeSnapshot &snapshot, QJsonObject &state,
                                CourseCaches *caches = nullptr);
CourseContext loadCourseContext(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state,
                                CourseCaches *caches = nullptr);
QJsonObject judgeCourse(CourseContext &context);
bool isCourseType(const QString &type);
void setCourseStatus(CourseContext &context, const QString &status, const QString &reason);
void failCourse(CourseContext &context, const QString &reason);
QJsonObject courseVariables(const CourseContext &context);
double courseVariable(const CourseContext &context, const QString &name, double fallback);
void setCourseVariable(CourseContext &context, const QString &name, const QJsonValue &value);
bool isCourseEventDone(const CourseContext &context, const QString &id);
void markCourseEventDone(CourseContext &context, const QString &id);
void addCourseMessage(CourseContext &context, const QString &text);
bool awardCourseEvent(CourseContext &context, const QString &id, const QString &text, double points, double penalty);

// ---- Geometry --------------------------------------------------------------

QJsonValue arrayValueAt(const QJsonArray &array, qsizetype index);
QPointF pointFromPair(const QJsonArray &pair);
QPointF coursePoint(const QJsonObject &object);
double vectorLength(double x, double y);
double crossProduct(const QPointF &a, const QPointF &b);
double angleRadians(const QJsonObject &object);
QString robotKey(const QJsonObject &robot);
QRectF rectFromArray(const QJsonArray &array);
QRectF zoneRect(const QJsonObject &zone);
QJsonArray rectToArray(const QRectF &rect);
QJsonArray poseArray(const QJsonObject &robot);
QPainterPath robotFootprint(const QJsonObject &robot);
QPainterPath placedFootprint(const QJsonObject &robot);
QList<QPointF> pathPoints(const QPainterPath &path);
double pathArea(const QPainterPath &path);
double polylineDistance(const QJsonArray &points, const QPointF &p);
double footprintRadius(const QJsonObject &robot);
bool insideCircle(const QJsonObject &object, const QJsonArray &circle);
bool insideCircle(const QPointF &point, const QJsonArray &circle);
bool inDetour(const CourseContext &context, const RefereeRobot &robot);
QJsonArray zoneCircle(const CourseContext &context, const QString &zoneKey);
double zoneCoverage(const CourseContext &context, const QString &zoneKey, const RefereeRobot &robot);
// The share of a placed footprint (with its bounding box) inside a zone.
double shapeCoverage(const ZoneShape &shape, const QPainterPath &robotPath, const QRectF &box);
std::shared_ptr<const LocalFootprint> makeLocalFootprint(const QJsonObject &robot);

// ---- Start and tick --------------------------------------------------------

void applyZoneBindings(CourseContext &context);
// The course rules, with their zone bindings applied, the zones by id and
// their shapes, from the context's scene and these zone items.
void readCourseZones(CourseContext &context, const QList<QJsonObject> &zoneItems);
void startCourseAttempt(CourseContext &context);
void stepCourse(CourseContext &context);
bool isRobotStationary(const CourseContext &context, const RefereeRobot &robot, double dt);
double stationarySeconds(const CourseContext &context, const QString &robotKey);
int courseStage(const CourseContext &context);
void advanceRoute(CourseContext &context, const RefereeRobot &robot, const QJsonArray &route);
void checkLineDeparture(CourseContext &context, const RefereeRobot &robot, double dt);

// ---- Result ----------------------------------------------------------------

QJsonObject buildCourseResult(const CourseContext &context);
void appendCourseCheck(QJsonArray &checks, const QString &id, const QString &title, const QString &unit, double value,
                       double target);

// ---- Course kinds ----------------------------------------------------------

void judgeTravelCourse(CourseContext &context, const RefereeRobot &robot);

bool isRelay53(const CourseContext &context);
QRectF transferRect(const CourseContext &context);
QRectF transferBand(const CourseContext &context);
double relayElapsed(const CourseContext &context);
void relayDeparture(CourseContext &context, const QString &reason, bool final);
bool checkRelayLine(CourseContext &context, const QJsonArray &centerline);
bool batonTouchesRobot(const CourseContext &context, const QJsonObject &baton, const QString &robotKey);
// Whether no point of a placed footprint lies in the rectangle.
bool footprintOutsideRect(const QPainterPath &placed, const QRectF &rect);
void judgeRelay(CourseContext &context, double dt);

void creditVisitedTiles(CourseContext &context);
void judgeRescueCourse(CourseContext &context, const RefereeRobot &robot);

void judgeCarRally(CourseContext &context, const RefereeRobot &robot, double dt);

// ---- Tennis match ----------------------------------------------------------

struct MatchContext
{
    const QJsonObject &scene;
    QJsonObject &state;
    QList<RefereeRobot> robots;
    QJsonArray balls;
    QJsonObject tennis;
    QRectF field;
    double now = 0;
    double neutralLeft = 0;
    double leftLineEnd = 0;
    double rightLineStart = 0;
    double neutralRight = 0;
    FootprintMemo footprints;
    CourseCaches *caches = nullptr;
    // The balls' centres (centimetres), with a copy of the balls they were
    // read from: a change of the balls (which detaches them) reads them anew.
    struct BallPoints
    {
        QJsonArray balls;
        QList<QPointF> points;
        QList<double> radii; // when known, the balls' radii (centimetres)
    };
    mutable BallPoints ballPoints;
};

// The centre of ball `index` of the match (centimetres).
QPointF ballPoint(const MatchContext &context, qsizetype index);

MatchContext loadMatchContext(const QJsonObject &scene, const RefereeSnapshot &snapshot, QJsonObject &state,
                              CourseCaches *caches = nullptr);
MatchContext loadMatchContext(const QJsonObject &scene, const QJsonObject &snapshot, QJsonObject &state,
                              CourseCaches *caches = nullptr);
QJsonObject judgeMatch(MatchContext &context);
void startMatch(MatchContext &context);
void stepMatch(MatchContext &context);
void trackBalls(MatchContext &context);
void finishMatch(MatchContext &context, const QString &reason, const QString &result, const QJsonValue &winner);
void addMatchMessage(MatchContext &context, const QString &text);
QString matchPlayerName(const MatchContext &context, int side);
QJsonValue matchZone(const MatchContext &context, const QPointF &point);
bool isSideIndex(const QJsonValue &value);
void incrementSideCount(MatchContext &context, const QString &key, int side);
QJsonArray matchCounts(const MatchContext &context);
QJsonValue decideMatchWinner(const MatchContext &context);
QJsonObject matchResult(const MatchContext &context);
bool ballYOrder(const QJsonObject &a, const QJsonObject &b);

} // namespace course::detail
} // namespace studio
