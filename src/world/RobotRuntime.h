#pragma once

// Run-time records of one robot and one movable course item. They are plain
// values: the world rebuilds them at every reset and copies them whole.

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

namespace studio {

struct RobotSpec;

// One motor port. `speed` is the speed the motor actually turns at;
// `commandedSpeed` is the speed a running command asks for.
struct MotorState
{
    double power = 0;
    double speed = 0;
    double encoder = 0;
    double targetPosition = 0;
    double commandedPower = 0;
    bool dutyCycle = false;
    bool busy = false;
    bool ramped = true;
    bool brake = true;
    bool reversed = false;
    double until = -1;
    double relativeZero = 0;
    double acceleration = 0;
    double deceleration = 0;
    QString stopAction = QStringLiteral("brake");
    std::int64_t commandState = 0;
    double commandedSpeed = 0;
    // The command gave a speed in degrees per second (commandedSpeed) rather
    // than a percentage (power).
    bool speedControl = false;
};

// A synchronised run of two motors started by a program.
struct MotorSync
{
    bool active = false;
    int firstMotor = 0;
    int secondMotor = 1;
    double firstRatio = 1.0;
    double secondRatio = 1.0;
    double firstStart = 0;
    double secondStart = 0;
    double extra = 0;
    bool flag = false;
};

constexpr int kMotorSlots = 12;
constexpr int kSensorSlots = 12;

struct RobotRuntime
{
    // The description the record was built from, as JSON and as the typed
    // record the physics step, sensing and collisions read (shared with the
    // world's field model; null only for records built by hand).
    QJsonObject robot;
    std::shared_ptr<const RobotSpec> desc;
    QPointF position;
    double angle = 0;
    double gyroResetAngle = 0;
    double angularRate = 0;
    double headingZero = 0;
    QPointF previousPosition;
    QMap<int, QJsonObject> deviceStates;
    // VEX approach speed per port: the last sample (model time s, distance
    // mm) and the speed last computed from it (m/s).
    QMap<int, QPointF> distanceHistory;
    QMap<int, double> distanceVelocity;
    QMap<int, QJsonArray> visionObjects;
    std::array<MotorState, kMotorSlots> motors{};
    std::array<double, kSensorSlots> gyroZero{};
    std::array<int, kSensorSlots> colorModes{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int buttons = 0;
    int led = 0;
    int bluetoothPeer = -1;
    bool blocked = false;
    bool powerOn = true;
    QMap<int, QMap<int, int>> i2cRegisters; // port -> register -> byte
    QMap<int, int> i2cAddresses;            // port -> address
    QJsonArray screen;                      // drawing commands since the last clear
    QString screenFrame;
    QImage screenImage;
    QColor screenBackground = Qt::black;
    QMap<int, QRect> screenTextRows; // row number -> area its last text painted
    QJsonObject vexScreen;
    // Text cursors by screen: left = column, top = row (VEX brain: key -1);
    // a missing key reads as column 0, row 0.
    QMap<int, QRect> screenCursors;
    std::array<int, 6> buttonPressCounts{};
    std::array<int, 6> buttonReleaseCounts{};
    QMap<int, QString> sensorModes;
    std::array<int, kSensorSlots> touchBumps{};
    std::array<bool, kSensorSlots> touchRaw{};
    std::array<bool, kSensorSlots> touchPressed{};
    std::array<bool, kSensorSlots> touchHeld{};
    std::array<double, kSensorSlots> touchChangedAt{};
    int soundVolume = 50;
    int powerDownTimer = 0;
    int soundSerial = 0;
    QString soundPath;
    MotorSync motorSync;
    QJsonObject variables;
    QStringList ownSeries; // keys of variables the studio writes itself
    QJsonObject cells;
    QJsonObject devices;
    QJsonValue bluetoothSent = QJsonValue::Null;
    QJsonValue bluetoothReceived = 0;
    QPointF hubVelocity;
    QPointF hubAcceleration;
    double yawZero = 0;
    int displayOrientation = 0;
    int statusLightColor = 0xFFFFFF;
    int statusLightBrightness = 100;
    int lightIndex = 0;
    QJsonArray display;
    QJsonObject sensorOutputs;
    QString displayText;
    int yawFace = 0;
    double leftButtonSince = -1;
    double rightButtonSince = -1;
    QMap<QString, QJsonArray> mailboxes;
    double mechanismAngle = 0;
    double ultrasonicTrigger = -1;
    double ultrasonicEcho = -1;
    double liftAngle = 0;
    // Arduino Uno servo targets in degrees; negative = none.
    double unoClawTarget = -1;
    double unoLiftTarget = -1;
    double steering = 0;
    double carSpeed = 0;
    double carYaw = 0; // radians
    std::array<double, 2> wheelSpeeds{};
    std::array<double, 2> slip{};
    std::array<double, 2> wheelDirt{};
    QPointF velocity;
    bool mechanismBlocked = false;
    bool steeringBlocked = false;
    double toneUntil = 0;
    int toneFrequency = 0;
    int toneVolume = 0;
};

// One movable course item ("can" or "ball").
struct CourseItemState
{
    int index = -1;
    int heldBy = -1;
    QPointF position;
    QPointF velocity;
    QPointF holdOffset;
    QPointF motionOrigin;
    QPointF motionDirection;
    double motionMin = 0;
    double motionMax = 0;
    double motionSpeed = 0;
    int motionSign = 1;
    double radius = 33;
    double mass = 1.0;
    double friction = 8.0;
    double bounce = 0;
    QColor color = QColor(QStringLiteral("#d9dce2"));
    QString type;
    bool travelObstacle = false;
    bool inactive = false;
};

} // namespace studio
