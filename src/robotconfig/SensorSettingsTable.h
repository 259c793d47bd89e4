#pragma once
// The settings rows of each sensor kind, per family of controllers, and the
// readers of a sensor record that pick the rows.

#include "core/RobotKinds.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace studio::sensorsettings {

// One row of a settings table.
enum class Field {
    Note,
    Number,
    Check,
    NumberList,
    LineColors,
    EyeColors,
    EyeMode,
    EyeEffectColor,
    InitialColor,
    AiAnswer,
    I2cAddress,
    I2cFormat,
    I2cWrite,
    IrChannel,
    IrNote,
    ManualCheck,   // key: the check box; other: the value it guards
    ManualNumber,  // enabled while the ManualCheck above is checked
    ManualWriter,  // drops other unless checked, always drops key
    LevelOrder,    // whiteLevel > blackLevel
    RgbOrder,      // white > black, channel by channel
    StrengthRange, // simulationStrengths in 0–255
};

enum class When { Any, Spike, NotSpike };

struct SettingRow
{
    QStringList types; // empty: any type no other row names
    When when = When::Any;
    Field field = Field::Note;
    const char *label = "";
    QString key;
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    int decimals = 0;
    QList<double> list;
    int count = 0;
    bool bytes = false;
    QString other;
};

// The brand's controllers: types exactly as stored.
const QList<SettingRow> &brandTable();
const QList<SettingRow> &vexTable();
// EV3, NXT and SPIKE: types normalised.
const QList<SettingRow> &legoTable();

int intOf(const QJsonValue &value, int fallback);
// The sensor's controller; EV3 when it names none.
std::optional<Controller> sensorController(const QJsonObject &sensor);
bool isBrand(const QJsonObject &sensor);
bool isVex(const QJsonObject &sensor);
// The stored type, normalised except on the brand's controllers.
QString typeOf(const QJsonObject &sensor);

} // namespace studio::sensorsettings
