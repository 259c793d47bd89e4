#pragma once

// studio::World owns one 2D simulation: the scene (field document with its
// robots and items), one RobotRuntime per robot, the movable course items,
// the obstacle outlines, the floor images, the model time and the judging
// state. Everything runs on the GUI thread; signals are delivered directly.
//
// Names. The world's members and run-time records keep the names below. Code
// of the physics step, the command sets and the judge that knows a thing under
// another name uses the member in the first column.
//
//   member here                     also known as
//   ------------------------------  ---------------------------------------------
//   simulationTime (time())         time
//   relayTimeOffset                 timeOffset
//   items (CourseItemState)         movableItems (MovableItem), PropRuntime;
//                                   friction = damping, bounce = restitution,
//                                   travelObstacle = courseObstacle
//   obstaclePaths                   obstacles
//   judgeMemory                     judgeState
//   taskEngineState (typed)         taskState, TaskEngineState
//   courseState                     relayState, CourseState
//   visitedZones (zone id keys)     zoneEntries
//   previousPositions               startPositions (filled with the start
//                                   positions by every reset)
//   routeProgress                   routeMarks
//   outsideSince                    lineLoss
//   mazeForwardCells, mazeReturnCells,
//   slalomPassed, slalomWrong,
//   slalomKnocked                   judgeSets
//   courseLinePath                  centerlinePath
//   finishSinceMs (model ms)        — ; firstFinisher is a robot id, kept apart
//
//   RobotRuntime                    also known as
//   gyroZero (12 per-port zeros)    gyroOffsets
//   gyroResetAngle (one heading)    gyroZero (the single double)
//   screen (drawing commands)       screenItems
//   screenImage (picture)           screen (the image)
//   angularRate                     angularVelocity
//   steering                        steeringAngle
//   carYaw (radians)                yawRate
//   slip                            wheelSlip
//   liftAngle                       unoLiftAngle
//   motorSync                       sync
//   touchPressed / touchHeld        touchStable / touchLatched
//   touchChangedAt / touchBumps     touchChangeTime / bumpCounts
//   buttonPressCounts / ...Release  pressCounts / releaseCounts
//   leftButtonSince/rightButtonSince spikeButtonPressTimes
//   cells                           memoryCells
//   led                             ledMode
//   powerOn                         nxtPowerOn
//   powerDownTimer                  powerTimer
//   variables                       watchValues
//   soundPath / soundSerial         tonePath / toneSerial
//   bluetoothPeer                   mailPartner
//   yawZero                         yawOffset
//   devices (Quelta device state)   programState (Quelta keys)
//   deviceStates                    deviceSettings (VEX per-port settings)
//   visionObjects                   cameraSnapshots
//   hubAcceleration                 imuAcceleration (VEX, g, robot frame),
//                                   spikeAcceleration and queltaAcceleration
//                                   (m/s², field axes)
//   screenImage + screenCursors     the VEX brain screen and its text cursor
//   MotorState::speed (actual)      speed; the commanded speed is commandedSpeed
//   MotorState::encoder             position
//   MotorState::targetPosition      target
//   MotorState::until               deadline
//   MotorState::ramped              brakeAtStop
//   MotorState::relativeZero        positionOffset
//   MotorState::commandState        commandCount
//   MotorSync first*/second*        left*/right* (Motor, Ratio, Start)
//   MotorSync::extra / flag         speed / byEncoder
//   CourseItemState::holdOffset     heldOffset
//
// Functions known elsewhere by other names: collectWheelDirt = updateWheelDirt
// (new pose given here), screenColor = rgb565Colour, sharesMotorAndSensorPorts
// = sharesMotorSensorPorts.

#include "world/JudgeMembers.h"
#include "world/FieldEdit.h"
#include "world/KeptJson.h"
#include "world/RobotRuntime.h"
#include "world/Services.h"
#include "world/TaskEngineState.h"
#include "world/model/FieldModel.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <vector>

namespace studio {

class CommandSet;
class SensorModels;
struct PhysicsCache;
struct BeamOrigin;
struct FloorRepaint;

// One beam of a distance sensor: the nearest surface within the range.
struct BeamHit
{
    double distance = 0;
    QColor color;
    double incidence = 0;
    bool hit = false;
};

// The judging members (JudgeMembers) are the world's own, named as members.
class World : public QObject, public JudgeMembers
{
    Q_OBJECT

public:
    // The providers come from the studio's services (Services.h); the world
    // keeps a copy and makes its own judge from the judge factory.
    explicit World(const Services &services, QObject *parent = nullptr);
    ~World() override;
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    // Scene. The field is held as a typed model (model/FieldModel.h); scene()
    // is its document, made again only after the model's revision changed.
    QJsonObject scene() const;
    // The last document's items array (`after`) when scene() made it from
    // the one before (`before`) by writing again only the element at
    // `index`: what caches of the items may read again alone.
    struct SceneItemsEdit
    {
        QJsonArray before;
        QJsonArray after;
        qsizetype index = -1;
    };
    const SceneItemsEdit &sceneItemsEdit() const { return m_sceneItemsEdit; }
    const FieldModel &model() const { return m_model; }
    bool loadScene(const QJsonObject &scene, QString *error = nullptr);
    bool updateScene(const QJsonObject &scene, QString *error = nullptr, int editedRobotId = -1);
    bool applyScene(const QJsonObject &scene, QString *error, bool keepRuntime, int editedRobotId);
    // --- Typed edits (WorldFieldEdit.cpp) ---
    // One change of the field document, checked as updateScene checks a
    // whole one and leaving the world as updateScene of the edited document
    // would; the floor is painted again only when a painted item changed.
    // Emits sceneChanged, advanced and fieldEdited on a change.
    FieldEditResult apply(const FieldEdit &edit);
    // --- end of typed edits ---
    static QJsonObject builtInScene(const QString &kind);
    static QJsonObject defaultEv3Robot(int id);

    // Model time in seconds since the last reset.
    double time() const;

    // Robot lookups: first record in scene order whose description "id" matches.
    // Pointers are valid until the next reset or load.
    RobotRuntime *mutableRobot(int id);
    const RobotRuntime *findRobot(int id) const;
    QJsonObject robot(int id) const;
    // The typed description of a record: its own, or for a record built by
    // hand one read from its `robot` (valid until the next such call).
    const RobotSpec &descOf(const RobotRuntime &runtime) const;
    QImage robotScreen(int id) const;
    // One drawing step ("clear", "text", "dot", "line") on a Quelta robot's
    // colour display; emits nothing.
    void drawScreen(int id, const QJsonObject &command);

    // Views of the state.
    QJsonObject telemetry(const RobotRuntime &runtime) const;
    QJsonObject robotTelemetry(int robotId) const;
    QJsonObject snapshot() const;

    // Run control: a reset for the start of a run (start poses, overlap test).
    void reset();
    // End of a run: motors, sounds, line following and servo targets stop;
    // poses, encoders and the judge's result stay (WorldRunControl.cpp).
    void stopRobots();
    // Scene options and robot edits (WorldEdits.cpp).
    void setRealistic(bool on);
    void setFieldLocked(bool on);
    void setWear(double percent);
    void setFieldDirt(double percent);
    void setRobotWear(int robotId, double percent);
    void setButtonState(int robotId, int mask, bool pressed);
    void updateTouchDebounce(RobotRuntime &runtime);
    int addRobot(const QJsonObject &description);
    bool removeRobot(int robotId);
    bool applyRobotConstruction(int robotId, const QJsonObject &construction, QString *error);
    bool placeRobot(int robotId, const QPointF &position, double angle);
    void setMemoryCells(int robotId, const QJsonObject &cells, bool applyToRunning);
    // The seven readings 0..100 of a Quelta line module on a port (channel 1
    // on the robot's left), or an empty array, through the services' line
    // reader. The line follower of the physics step reads through it.
    QJsonArray queltaLineReadings(const RobotRuntime &runtime, int port) const;
    // Arduino Uno robots (WorldArduino.cpp): frame outputs in, sensor inputs out.
    void applyArduinoFrame(int robotId, const QJsonArray &motors, const QJsonArray &servos);
    void stepUnoServos(RobotRuntime &runtime, double dt);
    QJsonObject arduinoInputs(int robotId) const;
    // Relay courses of rule version "5.3".
    bool restartRequired() const;
    bool relayFinished() const;
    bool stopRelayByOperator();
    void restartRelay();
    // Advances the model time by dt seconds in sub-steps of at most 0.01 s
    // (at most 1 s a call), judges once and emits advanced().
    void advance(double dt);

    // --- Robot command vocabularies (WorldCommands.cpp) ---
    // Forwarded to this world's command set (made from the services'
    // factory); without one each call fails with "Команда не поддерживается
    // моделью: " and the name. Errors as the vocabularies report them.
    CommandSet *commandSet() const;
    QVariant callCommand(int robotId, const QString &name, const QStringList &arguments, QString *error = nullptr);
    QJsonValue callVexCommand(int robotId, const QString &name, const QJsonArray &arguments, QString *error = nullptr);
    QJsonValue callSpikeCommand(int robotId, const QString &name, const QJsonArray &arguments,
                                QString *error = nullptr);
    QJsonValue callQueltaCommand(int robotId, const QString &name, const QJsonArray &arguments,
                                 QString *error = nullptr);
    QJsonValue callQueltaSensorCommand(RobotRuntime &runtime, const QString &name, const QJsonArray &arguments,
                                       QString *error = nullptr);
    QJsonObject spikeRobotConfig(int robotId) const;
    QJsonObject queltaRobotConfig(int robotId) const;
    // The SPIKE (hub port index from 0) and Quelta (port from 1) readings of
    // the sensor models.
    QJsonValue readSpikeSensor(const RobotRuntime &runtime, int port, const QString &kind, const QString &mode,
                               QString *error) const;
    QJsonValue queltaSensorValue(const RobotRuntime &runtime, int port, const QString &kind, const QJsonValue &mode,
                                 QString *error) const;
    // --- end of command vocabularies ---

    // Judging: runs this world's judge (made from the services' factory).
    void evaluateTask();

    // The providers this world was made with; the sensor readings of the
    // telemetry and the command sets (see SensorModels.h).
    const Services &services() const;
    const SensorModels &sensorModels() const;

    // Folder against which relative picture paths of image items resolve
    // (the field's or the project's folder); none by default.
    void setAssetFolder(const QString &folder);
    QString assetFolder() const;

    // Floor.
    void renderFloor();
    // Repaints the floor images where a change of the given field area (mm)
    // shows; a null area, or floor images of another floor, repaint all.
    void renderFloorPart(const QRectF &changedMm);
    double dirtAt(const QPointF &point) const;
    void collectWheelDirt(RobotRuntime &runtime, const QPointF &newPosition, double newAngle);

    // Geometry shared with the physics step and the judge.
    static double gripperJointLimit(const QJsonObject &mechanism);
    // Body, mechanism and (except on Quelta robots) sensor outlines placed at
    // a pose, in field millimetres, with the record's steering and mechanism.
    QList<QPolygonF> robotPolygons(const RobotRuntime &runtime, const QPointF &position, double angle) const;
    QPainterPath robotPath(const RobotRuntime &runtime, const QPointF &position, double angle) const;
    QList<QPolygonF> mechanismOutline(const RobotRuntime &runtime) const;

    // Collision queries (WorldCollisions.cpp). Obstacle polygons and bounding
    // boxes are cached per reset; robot-local outlines per shaping state.
    bool robotBlockedAt(const RobotRuntime &runtime, const QPointF &position, double angle) const;
    bool itemBlockedAt(const CourseItemState &item, const QPointF &position) const;
    bool itemSweepBlocked(const CourseItemState &item, const QPointF &from, const QPointF &to) const;
    // The share 0..1 of the way from `from` to `to` at which the item first
    // meets what itemSweepBlocked tests (1 when nothing): a first guess,
    // computed from the shapes, that the caller checks by sweeps.
    double itemContactTime(const CourseItemState &item, const QPointF &from, const QPointF &to) const;
    bool touchContact(const RobotRuntime &runtime, const SensorDesc &sensor) const;
    // The same test for a tip already placed in the field.
    bool touchContactAt(const RobotRuntime &runtime, const QPointF &tip) const;
    void moveWithCollisions(RobotRuntime &runtime, double distance, double turn);
    void moveWithWallPivot(RobotRuntime &runtime, double distance, double turn);
    // Pushes one item out of the pusher polygons; false when it cannot give way.
    bool pushItem(CourseItemState &item, const QList<QPolygonF> &pusher, const QPointF &pusherVelocity,
                  const QPointF &pivot, bool kicker, double angularSpeed, double h) const;

    // Motors (MotorModel.cpp).
    static bool isMotorConnected(const QJsonObject &robot, int port);
    static double motorMaxRate(const QJsonObject &robot, int port);

    // Sensors (WorldSensing.cpp).
    QPointF sensorPosition(const RobotRuntime &runtime, const SensorDesc &sensor) const;
    BeamHit traceBeam(const RobotRuntime &runtime, const SensorDesc &sensor, int ignoredRobotId, double heading,
                      double range) const;
    double measureDistance(const RobotRuntime &runtime, const SensorDesc &sensor, double range) const;
    // The same two readings traced ray by ray with no sharing or skipping;
    // the faster paths above must give exactly these.
    BeamHit traceBeamReference(const RobotRuntime &runtime, const SensorDesc &sensor, int ignoredRobotId,
                               double heading, double range) const;
    double measureDistanceReference(const RobotRuntime &runtime, const SensorDesc &sensor, double range) const;
    // How many sensor readings have traced their beams rather than reused
    // the kept hits, since the world was made.
    std::uint64_t beamTraceCount() const { return m_beamTraces; }
    double sensorJitter(const RobotSpec &robot, const SensorDesc &sensor) const;

    // Floor, light and colour sensing (WorldLightSensing.cpp).
    QColor sampleFloorDisc(const QPointF &point, double radius) const;
    QColor sampleFloor(const QPointF &point, bool &fullReflectance) const;
    QColor sampleColorSensor(const RobotRuntime &runtime, const SensorDesc &sensor) const;
    double lightSensorValue(const RobotRuntime &runtime, const SensorDesc &sensor, bool ambient) const;
    QJsonArray colorSensorRgb(const RobotRuntime &runtime, const SensorDesc &sensor, bool rawRgb) const;
    int colorSensorMode(const RobotRuntime &runtime, const SensorDesc &sensor) const;
    static int legoColorId(const QColor &color);
    static QJsonArray rgbToHsv(double red, double green, double blue);
    // The sensor on a port, checked against the type a command expects; null
    // and the error text when there is none or it does not fit. The record
    // lives as long as the robot's description (descOf).
    const SensorDesc *requireSensor(const RobotRuntime &runtime, int port, const QString &expectedType,
                                    QString *error) const;
    QJsonObject sensorView(const RobotRuntime &runtime, const SensorDesc &sensor) const;

    // --- State. Read by the physics step, the command sets and the judge. ---
    QList<RobotRuntime> robots;
    QList<CourseItemState> items;
    QList<QPainterPath> obstaclePaths;
    QList<QColor> obstacleColors;
    QImage floorImage;
    QImage reflectanceImage;
    QImage dirtImage;
    double floorScale = 1.0;
    double simulationTime = 0;

    // The judge's state as one record, and what it keeps besides.
    JudgeMembers &judgeMembers() { return *this; }
    const JudgeMembers &judgeMembers() const { return *this; }
    // A robot id, emptied by every reset.
    int firstFinisher = -1;

signals:
    void sceneChanged();
    void advanced();
    void soundRequested(int robotId, const QString &path, int frequency, int milliseconds, int volume);
    void soundStopped(int robotId);
    // Typed edits: what apply changed.
    void fieldEdited(const studio::FieldChange &change);

private:
    // Rebuilds every run-time record, the course items, the obstacles and the
    // floor from the scene, then judges once. Emits nothing.
    void resetRobots(bool fromStartPose, const QMap<int, QJsonObject> &keptPoses);
    // Forgets the last run: time, judging, course progress, robots and items.
    void clearRunState();
    void resetCourse(bool fromStartPose);
    // One physics sub-step of dt seconds: for every robot the line follower,
    // motor synchronisation and motor model, then its mechanism (or Uno servos)
    // and its drive, the pushes against items (the robot's move is undone when
    // they fail), wheel dirt and hub acceleration; then the free items move and
    // collide, and the model time advances by dt.
    void stepPhysics(double dt);
    // Steps of stepPhysics (WorldStep.cpp).
    void stepRobot(RobotRuntime &runtime, double dt, bool realistic);
    double driveRobot(RobotRuntime &runtime, std::array<double, kMotorSlots> &travel,
                      const std::array<MotorState, kMotorSlots> &before, double ratio, double dt,
                      const struct RobotStepStart &start, bool spike, bool car);
    void dirtAfterMove(RobotRuntime &runtime, const struct RobotStepStart &start);
    QJsonObject sensorValues(const RobotRuntime &runtime) const;
    // The telemetry and readings of each robot (by its place in `robots`) as
    // last built: only what changed is written again.
    struct KeptTelemetry
    {
        KeptObject robot, values, tone;
        std::vector<KeptObject> sensors, optics;
    };
    // Where sensorView() keeps the view it is asked for next, while that
    // robot's readings are built.
    struct OpticsSlot
    {
        const RobotRuntime *runtime = nullptr;
        const SensorDesc *sensor = nullptr;
        KeptObject *kept = nullptr;
    };
    mutable OpticsSlot m_opticsSlot;
    mutable std::vector<KeptTelemetry> m_kept;
    KeptTelemetry &keptAt(size_t index) const;
    QJsonObject keptSensorValues(const RobotRuntime &runtime, KeptTelemetry *kept) const;
    JsonFields telemetryFields(const RobotRuntime &runtime, KeptTelemetry *kept = nullptr) const;
    QJsonObject mechanismState(const RobotRuntime &runtime, const QJsonObject &mechanism) const;
    // The colour one sensor of `runtime` sees, set while that robot's
    // readings are built (nothing moves meanwhile).
    struct SeenColor
    {
        const RobotRuntime *runtime = nullptr;
        const SensorDesc *sensor = nullptr;
        QColor color;
    };
    mutable SeenColor m_seenColor;
    QColor sampleColorSensorNow(const RobotRuntime &runtime, const SensorDesc &sensor) const;
    // Parts of the physics sub-step (WorldStep.cpp, WorldDrives.cpp, WorldItems.cpp).
    // Returns the car drive's target speed (0 for other drives).
    double driveStep(RobotRuntime &runtime, std::array<double, kMotorSlots> &travel,
                     const std::array<MotorState, kMotorSlots> &before, double ratio, double h);
    // Steps of driveStep (WorldDrives.cpp), one per kind of drive.
    double carDriveStep(RobotRuntime &runtime, const RobotSpec &profile, std::array<double, kMotorSlots> &travel,
                        const std::array<MotorState, kMotorSlots> &before, double ratio, double h);
    void queltaDriveStep(RobotRuntime &runtime, const RobotSpec &profile, const std::array<double, kMotorSlots> &travel,
                         double ratio, double h);
    // Moves by the wheels' travel; when blocked, turns and slides along one
    // axis where that is free.
    void differentialDriveStep(RobotRuntime &runtime, const RobotSpec &profile,
                               const std::array<double, kMotorSlots> &travel, double h);
    double mechanismMove(RobotRuntime &runtime, double travel, double h);
    // Steps of mechanismMove (WorldDrives.cpp).
    bool moveMechanismPart(RobotRuntime &runtime, struct MechanismPart &part);
    bool mechanismProbeFree(RobotRuntime &runtime, struct MechanismPart &part, double f);
    double steeringMove(RobotRuntime &runtime, double travel);
    bool gripTest(const RobotRuntime &runtime, const CourseItemState &item, double margin) const;
    bool robotAgainstItems(RobotRuntime &runtime, const QList<QPolygonF> &outline, double h);
    // Steps of robotAgainstItems (WorldItems.cpp).
    const QList<QPolygonF> &placedOutline(const RobotRuntime &runtime, struct RobotOutline &outline) const;
    double outlineReach(const RobotRuntime &runtime, struct RobotOutline &outline) const;
    bool robotMeetsDisc(const RobotRuntime &runtime, struct RobotOutline &outline, int id, const QPointF &c,
                        double radius, bool includeSelf) const;
    bool carryHeldItem(RobotRuntime &runtime, struct RobotOutline &outline, int id, int index, double w);
    void moveFreeItems(double h);
    // Steps of moveFreeItems.
    void shuttleItem(const struct ItemStage &stage, CourseItemState &item, double h);
    void flyFreeItem(struct ItemStage &stage, CourseItemState &item, double h, bool &robotsPlaced);
    QPointF contactNormal(struct ItemStage &stage, const CourseItemState &item, const QPointF &q,
                          bool &robotsPlaced) const;
    void lineFollowStage(RobotRuntime &runtime);
    void itemPairContacts();
    bool itemPairContact(struct PairScratch &scratch, size_t li, size_t lj);
    // The free items' stage (WorldCollisions.cpp): the robots and stopping
    // items gathered once, and the sweep and contact time over them.
    void gatherItemStage(struct ItemStage &stage) const;
    bool itemSweepBlockedIn(const ItemStage &stage, const CourseItemState &item, const QPointF &from,
                            const QPointF &to) const;
    double itemContactTimeIn(const ItemStage &stage, const CourseItemState &item, const QPointF &from,
                             const QPointF &to) const;
    PhysicsCache &physicsCache() const;
    // The cached outline at a pose, in the order robotPolygons gives; the
    // mechanism part may be handed in when the caller has it already.
    QList<QPolygonF> cachedRobotPolygons(const RobotRuntime &runtime, const QPointF &position, double angle) const;
    // --- Edits and the step's fast paths (WorldFieldEdit.cpp, WorldCollisions.cpp) ---
    // The outline of cachedRobotPolygons at the record's pose, with each
    // polygon's box, index for index.
    const struct RobotShape &placedRobotShape(const RobotRuntime &runtime) const;
    // The rebuild after an edit of the model: runtime poses kept as
    // updateScene keeps them, the floor painted only when asked.
    void commitEdit(const QList<RobotRuntime> &before, int editedRobotId, bool paintFloor);
    // Steps of apply (WorldFieldEdit.cpp).
    bool applyItemEdit(const FieldEdit &edit, FieldEditResult &result, bool &paintFloor);
    bool applyAddItem(const FieldEdit &edit, int count, FieldEditResult &result, bool &paintFloor);
    bool applyItemChange(const FieldEdit &edit, const QJsonObject &old, FieldEditResult &result, bool &paintFloor);
    bool applyRobotEdit(const FieldEdit &edit, FieldEditResult &result);
    bool applyAddRobot(const FieldEdit &edit, std::vector<std::shared_ptr<const RobotSpec>> &list,
                       FieldEditResult &result);
    bool applyRobotChange(const FieldEdit &edit, const QJsonObject &old,
                          std::vector<std::shared_ptr<const RobotSpec>> &list, int index, FieldEditResult &result);
    bool m_keepFloor = false;               // resetCourse leaves the floor images as they are
    QRectF m_floorChange;                   // the field area a typed edit changed, for the next floor repaint
    int m_floorChangeIndex = -1;            // the item that edit changed in place
    std::vector<QRectF> m_floorExtents;     // each item's floor extent (mm) as last painted
    std::vector<std::uint8_t> m_floorRoles; // each item's part in the floor (WorldFloor.cpp), as last read
    // Steps of renderFloorPart (WorldFloor.cpp).
    void readFloorRoles(bool oneChanged);
    bool floorImagesFit(const FloorRepaint &pass) const;
    QRect changedFloorRegion(const FloorRepaint &pass, const QRectF &changedMm) const;
    void startFloorImages(const FloorRepaint &pass);
    void keepFloorExtents(const FloorRepaint &pass);
    void paintFloorImage(const FloorRepaint &pass);
    void paintReflectanceImage(const FloorRepaint &pass);
    // Per-item course entries and the item an edit changed (CourseCache.h).
    std::shared_ptr<struct CourseCache> m_courseCache;
    void noteCourseEdit(int kind, int index);
    // The judging of the last reset, with what it judged. The next reset
    // takes it instead of judging again when an edit touched nothing the
    // judge reads (m_judgeUnaffected) and the robots stand as then.
    std::shared_ptr<struct JudgedReset> m_judgedReset;
    bool m_judgeUnaffected = false;
    void judgeReset(bool fromStartPose);
    // --- end of edits and fast paths ---
    // robotPolygons in the robot's frame, and those polygons placed at a pose.
    QList<QPolygonF> robotLocalPolygons(const RobotRuntime &runtime) const;
    static QList<QPolygonF> placedPolygons(const QList<QPolygonF> &local, const QPointF &position, double angle);
    // Whether the outline without its mechanism is blocked at the current pose.
    bool robotBodyBlocked(const RobotRuntime &runtime) const;
    // Whether placed mechanism polygons leave the field or meet an obstacle or
    // another robot; with an unblocked body this is robotBlockedAt at the pose.
    bool mechanismBlocked(const RobotRuntime &runtime, const QList<QPolygonF> &placed) const;
    // The same for placedMechanism(runtime), with only the polygons that may
    // meet something placed.
    bool mechanismBlockedNow(const RobotRuntime &runtime) const;
    // mechanismPolygons of the record at its current angles, remembered per robot.
    QList<QPolygonF> mechanismLocal(const RobotRuntime &runtime) const;
    // The same placed at the record's pose (mechanismOutline, remembered).
    QList<QPolygonF> placedMechanism(const RobotRuntime &runtime) const;
    void primeRobotShape(const RobotRuntime &runtime, const QList<QPolygonF> &mechanismLocal) const;
    bool gripTestWith(const RobotRuntime &runtime, const CourseItemState &item, double margin,
                      const QList<QPolygonF> &mechanism) const;
    void invalidatePhysicsCache();
    // Distance beams sharing one sensor origin (WorldSensing.cpp).
    // Rays from the origin are traced up to range at most.
    void prepareBeams(BeamOrigin &origin, const RobotRuntime &runtime, const SensorDesc &sensor, int ignoredRobotId,
                      double range) const;
    void buildTarget(BeamOrigin &origin, size_t index) const;
    BeamHit traceFrom(BeamOrigin &origin, double heading, double range) const;
    double measureDistanceWith(const RobotRuntime &runtime, const SensorDesc &sensor, double range,
                               const std::function<BeamHit(double)> &trace) const;
    // Largest distance of a robot's outline point from its origin (cached).
    double robotOutlineRadius(const RobotRuntime &runtime) const;

    FieldModel m_model;
    mutable QJsonObject m_sceneCache;
    mutable std::uint64_t m_sceneRevision = 0;
    mutable SceneItemsEdit m_sceneItemsEdit;
    QString m_assetFolder;
    // The dirt texture depends only on the field size and the dirt setting;
    // kept so that edits of other keys do not compute it again.
    QImage m_dirtCache;
    // The dirt scaled once to the floor's size: every repaint, whole or of a
    // part, blends the same pixels.
    QImage m_dirtScaled;
    double m_dirtKey[3] = {-1, -1, -1};
    Services m_services;
    Services::Judge m_judge;
    mutable std::shared_ptr<PhysicsCache> m_physicsCache;

    // Sensor readings shared by the telemetry and the snapshot until the
    // world's state changes: every mutator bumps the serial, and the key also
    // holds the model time, every item's pose and every robot's state that a
    // sensor model may read (numbers bit for bit, containers by value), so
    // that records changed in place are read anew.
    std::uint64_t m_stateSerial = 0;
    struct ReadingInputs
    {
        QJsonObject robot, devices, cells, variables, sensorOutputs;
        QMap<int, QJsonObject> deviceStates;
        QMap<int, QPointF> distanceHistory;
        QMap<int, double> distanceVelocity;
        QMap<int, QJsonArray> visionObjects;
        QMap<int, QMap<int, int>> i2cRegisters;
        QMap<int, int> i2cAddresses;
        QMap<int, QString> sensorModes;
        bool operator==(const ReadingInputs &) const = default;
    };
    struct SharedReadings
    {
        std::vector<std::uint64_t> key;
        std::vector<ReadingInputs> inputs;
        std::vector<QJsonObject> values;
        std::vector<char> valid;
    };
    mutable SharedReadings m_readings;
    std::vector<std::uint64_t> readingsKey() const;
    // The beams' hits kept per robot and sensor while nothing its beams can
    // meet has moved: an obstacle changed (moved, added, removed or
    // recoloured) drops the entries whose rays may meet its old or new box;
    // the field, the ground profile or the robot count drop them all. An
    // entry holds while the robot's own pose and description and every robot
    // and course item within the beams' reach stay as they were. Only the
    // hits are kept: a reading weighs them anew (model time, realism, wear),
    // so it answers as a fresh trace.
    struct KeptBeams
    {
        size_t robot = 0;
        std::uint64_t bits[6] = {}; // port, range, mount x, y, angle, cone
        BeamHit hits[5];
        // The rays as traced: origin, unit directions and range.
        QPointF origin;
        QPointF dirs[5];
        int rays = 0;
        double range = 0;
        // The robot's pose and the robots and items within reach, in order.
        std::vector<std::uint64_t> sight;
        std::shared_ptr<const RobotSpec> desc;
        QJsonObject record;
        std::vector<std::shared_ptr<const RobotSpec>> nearDescs;
        std::vector<QJsonObject> nearRecords;
    };
    struct BeamSight
    {
        std::uint64_t obstacles = 0;
        QList<QColor> colors;
        std::uint64_t field[4] = {};
        qsizetype robotCount = -1;
        QString profileMode;
        std::vector<KeptBeams> kept;
        // The obstacle paths the kept hits were traced among, with each
        // one's box (x0, y0, x1, y1; empty when x1 < x0).
        QList<QPainterPath> paths;
        std::vector<std::array<double, 4>> boxes;
    };
    mutable BeamSight m_beams;
    // Drops the kept beams that the obstacles changed since they were traced
    // can reach; false when the change cannot be told apart (keep none).
    bool dropBeamsMeetingChanges() const;
    mutable KeptBeams m_beamProbe;
    mutable std::uint64_t m_beamTraces = 0;
    void checkBeamSight() const;
    void beamSightOf(KeptBeams &probe, const RobotRuntime &runtime, const SensorDesc &sensor, double range) const;
    QJsonObject sharedSensorValues(const RobotRuntime &runtime) const;
    // Drops the shared readings when their key or inputs changed.
    void checkReadings() const;
    mutable bool m_readingsChecked = false; // set while snapshot() reads every robot
    // The snapshot's "items" as last built: kept while the scene's items
    // stay, and written again only where a movable item's state changed.
    struct SnapshotItems
    {
        bool valid = false;
        std::uint64_t itemsRevision = 0;
        std::vector<std::uint64_t> states; // per record: index and state, bit for bit
        QJsonArray items;
    };
    mutable SnapshotItems m_snapshotItems;
    QJsonArray cachedSnapshotItems(const QJsonArray &sceneItems) const;

    // Last, so that it goes first: it watches the world's signals.
    std::unique_ptr<CommandSet> m_commandSet;
};

} // namespace studio
