#pragma once

// The world services the robot command sets use: sensor lookup, the motor
// connection rule, button and touch input, and the MotorState fields under the
// names the command sets speak (brakeAtStop is `ramped`). Sensor readings come
// from the world's sensor models (Services::sensorModels).

#include <QJsonObject>
#include <QPointF>
#include <QString>

namespace studio {

class World;
struct RobotRuntime;
struct MotorState;
struct SensorDesc;

namespace worldaccess {

// The typed sensor record on a 1-based port, checked against an expected type
// ("" any); null and the error text otherwise. Its JSON is `source`.
const SensorDesc *requireSensor(const World &world, const RobotRuntime &runtime, int port, const QString &type,
                                QString *error);
QPointF sensorPosition(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor);
void setButtonState(World &world, int robotId, int mask, bool pressed);
bool touchContact(const World &world, const RobotRuntime &runtime, const SensorDesc &sensor);
void updateTouchDebounce(World &world, RobotRuntime &runtime);

// The platform facts every command asks, from the robot's typed record (read
// once for its description, no lookup or allocation a command); a record
// built by hand without one is read from its JSON.
bool isQueltaRuntime(const RobotRuntime &runtime);
int motorPorts(const RobotRuntime &runtime);                // motorPortCount
bool motorConnected(const RobotRuntime &runtime, int port); // isMotorConnected, 0-based

// MotorState fields known to the command sets by other names.
bool brakeAtStop(const MotorState &motor);
void setBrakeAtStop(MotorState &motor, bool brake);
void setSpeedControl(MotorState &motor, bool on);

} // namespace worldaccess
} // namespace studio
