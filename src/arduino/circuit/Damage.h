// Overstress turned into a damage dose that decays over time; a part whose
// dose reaches 1 stays failed until the run restarts.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <bit>
#include <cstdint>

namespace studio::arduino {

// A part's or wire's persistent state between steps.
struct CircuitModelState {
    QMap<QString, double> values;
    QMap<QString, QString> texts;
    QMap<QString, QByteArray> bytes;
};

// values[key] = value, leaving a map that holds those bits already as it is:
// a map shared with a copy then stays shared rather than being copied.
inline void setStateValue(QMap<QString, double> &values, const QString &key, double value)
{
    const auto it = values.constFind(key);
    if (it != values.constEnd() && std::bit_cast<std::uint64_t>(*it) == std::bit_cast<std::uint64_t>(value))
        return;
    values.insert(key, value);
}

struct StressEntry {
    double ratio = 0;     // |value| / limit; above 1 is an overstress
    double tolerance = 0; // seconds withstood at a moderate overstress
    QString reason;
};

struct StressRecord {
    QString family;
    QList<StressEntry> entries;
    bool damageable = true;
};

inline const QString kDamageDoseKey = QStringLiteral("damage/dose");
inline const QString kDamageFailedKey = QStringLiteral("damage/failed");
inline const QString kDamageReasonKey = QStringLiteral("damage/reason");

// Skips a limit not above 0 and a value that is not finite.
void addStress(StressRecord &record, const QString &reason, double value, double limit, double tolerance);

// One step of dt seconds; true when the part is failed afterwards. changed,
// when given, is set when the state did not keep every bit it had; dtRead
// when another positive dt could have changed a bit (a dose held that is
// not zero, or an overstress).
bool accumulateDamage(CircuitModelState &state, const StressRecord &record, double dt, bool *changed = nullptr,
                      bool *dtRead = nullptr);
// As accumulateDamage, for a state known not to be failed.
bool addDamageDose(CircuitModelState &state, const StressRecord &record, double dt, bool *changed = nullptr,
                   bool *dtRead = nullptr);

bool isFailedState(const CircuitModelState &state);

// Whether addDamageDose of any positive dt would leave the state as it is
// and read no length: a dose held as +0 and no overstress (or no dose at all).
bool doseStaysStill(const CircuitModelState &state, const StressRecord &record);

} // namespace studio::arduino
