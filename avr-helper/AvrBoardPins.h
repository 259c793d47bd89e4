// Board pin names (D13, A0, ...) against ports and bits; studio voltages into
// levels and millivolts, port states into the "outputs" and "pullups" objects.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace studio::arduino {

struct avr_t;
struct avr_ioport_unit_t;
class AvrPowerController;

struct AvrBoardPin {
    QString name;
    char port = 0;
    int bit = 0;
    int adcChannel = -1;
    int comparatorInput = -1;
    avr_ioport_unit_t *ioport = nullptr;
    uint8_t mask = 0;
};

struct IoSnapshot {
    QJsonObject outputs;
    QJsonObject pullups;
    bool operator==(const IoSnapshot &o) const { return outputs == o.outputs && pullups == o.pullups; }
};

// The board's pin list, resolved against the core (fuses as loaded).
QList<AvrBoardPin> buildAvrBoardPins(const QString &board, avr_t *core);

// Applies already-checked inputs. supplyChanged is set when ground or span moved.
void applyAvrInputs(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power, const QJsonObject &inputs,
                    bool *supplyChanged);
IoSnapshot avrIoSnapshot(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power);

} // namespace studio::arduino
