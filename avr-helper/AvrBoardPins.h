// Board pin names (D13, A0, ...) against ports and bits; studio voltages into
// levels and millivolts, port states into the "outputs" and "pullups" objects.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace studio::arduino {

struct avr_t;
struct avr_ioport_unit_t;
class AvrPowerController;
class AvrInputs;

struct AvrBoardPin {
    QString name;
    QByteArray key;   // the name as a JSON object key: "D13":
    int nameRank = 0; // place of the name among the list's names in ascending order
    char port = 0;
    int bit = 0;
    int adcChannel = -1;
    int comparatorInput = -1;
    avr_ioport_unit_t *ioport = nullptr;
    uint8_t mask = 0;
};

// The pins the MCU drives ("outputs", at the low or high level) or pulls up
// ("pullups", at the high level), per pin of the board list.
struct IoSnapshot {
    enum : uint8_t { Open, Low, High, Pulled };
    static constexpr int maxPins = 80;
    const QList<AvrBoardPin> *pins = nullptr;
    std::array<uint8_t, maxPins> states{};
    double low = 0.0, high = 5.0;

    QJsonObject outputs() const;
    QJsonObject pullups() const;
    // The two objects as QJsonDocument writes them compactly.
    void appendOutputs(QByteArray &out) const;
    void appendPullups(QByteArray &out) const;
    // Equal when both objects are.
    bool operator==(const IoSnapshot &o) const;
};

// The board's pin list, resolved against the core (fuses as loaded).
QList<AvrBoardPin> buildAvrBoardPins(const QString &board, avr_t *core);

// Applies already-checked inputs. supplyChanged is set when ground or span moved.
void applyAvrInputs(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power, const AvrInputs &inputs,
                    bool *supplyChanged);
void applyAvrInputs(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power, const QJsonObject &inputs,
                    bool *supplyChanged);
IoSnapshot avrIoSnapshot(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power);

} // namespace studio::arduino
