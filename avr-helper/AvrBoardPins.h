// Board pin names (D13, A0, ...) against ports and bits; studio voltages into
// levels and millivolts, port states into the "outputs" and "pullups" objects.
#pragma once

#include "AvrPowerController.h"
#include "AvrProtocol.h"
#include "sim/avr_acomp.h"
#include "sim/avr_core.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace studio::arduino {

struct avr_t;
struct avr_irq_t;
struct avr_ioport_unit_t;

struct AvrBoardPin
{
    QString name;
    QByteArray key;   // the name as a JSON object key: "D13":
    int nameRank = 0; // place of the name among the list's names in ascending order
    char port = 0;
    int bit = 0;
    int adcChannel = -1;
    int comparatorInput = -1;
    avr_ioport_unit_t *ioport = nullptr;
    uint8_t mask = 0;
    // the analog lines the pin's voltage goes to
    avr_irq_t *adcInput = nullptr;
    avr_irq_t *comparatorAdcInput = nullptr;
    avr_irq_t *comparatorPin = nullptr;
    // change counts of the units behind those lines; `tracked` when every
    // line the pin has is followed by one
    const uint32_t *adcChanges = nullptr;
    const uint32_t *comparatorChanges = nullptr;
    bool tracked = false;
};

// The pins the MCU drives ("outputs", at the low or high level) or pulls up
// ("pullups", at the high level), per pin of the board list.
struct IoSnapshot
{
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

// The text `,"outputs":{..},"pullups":{..}` of a snapshot as the io and
// step events carry it, kept for the last few snapshots written: a bus
// toggles between a handful of them, and a kept one is written again
// without looking at its pins.
class IoObjectsText
{
public:
    static constexpr int kKept = 16;
    const QByteArray &of(const IoSnapshot &snapshot);
    // The kept place of the last text given, and whether it was made anew.
    int lastPlace() const { return m_last; }
    bool lastMade() const { return m_made; }

private:
    struct Kept
    {
        IoSnapshot snapshot;
        uint64_t key = 0; // of the snapshot's states: unequal keys, unequal snapshots
        QByteArray text;  // empty: unused
        uint64_t used = 0;
    };
    std::array<Kept, kKept> m_kept;
    std::array<uint64_t, kKept> m_keys{}; // each entry's key, in a row
    uint64_t m_uses = 0;
    int m_last = 0;
    bool m_made = false;
};

// The board's pin list, resolved against the core (fuses as loaded).
QList<AvrBoardPin> buildAvrBoardPins(const QString &board, avr_t *core);

// Where each pin's value sits in inputs of the names kept here, each pin's
// analog lines as stored inputs (found again whenever a hook is added or
// removed anywhere), and each pin's last value as millivolts and level.
// With them a line is looked at by what its unit holds, so a pin whose
// every line holds the value costs a few compares.
struct AvrInputPlaces
{
    AvrInputs names;
    bool valid = false;
    // stamps of inputs lately found to have these names
    std::array<uint64_t, 16> namedAlike{};
    int namedNext = 0;
    std::array<int16_t, IoSnapshot::maxPins> at{};
    AvrPowerController::InputPlaces supply{};
    struct Lines
    {
        avr_stored_input_t adc, comparatorAdc, comparatorPin;
        avr_acomp_unit_t *comparatorAdcUnit = nullptr, *comparatorPinUnit = nullptr;
    };
    const QList<AvrBoardPin> *linesOf = nullptr; // the pins `lines` were found for
    uint32_t linesHooks = 0;                     // avr_irq_hook_changes as they were found
    std::array<Lines, IoSnapshot::maxPins> lines{};
    // a pin's last value, valid where `known` is set, at the supply seen last
    std::array<bool, IoSnapshot::maxPins> known{};
    std::array<double, IoSnapshot::maxPins> lastValue{};
    std::array<uint32_t, IoSnapshot::maxPins> lastMillivolts{};
    std::array<bool, IoSnapshot::maxPins> lastHigh{};
    double seenGround = 0.0, seenSpan = 0.0;
    uint64_t heldSkips = 0; // pins whose every line held the value
    // The pins with a value by port (bit → pin), and those with analog
    // lines: looked at together first, up to the first pin that may act.
    struct Port
    {
        avr_ioport_unit_t *unit = nullptr;
        uint8_t given = 0;
        std::array<int16_t, 8> pinOf{};
    };
    static constexpr int maxPorts = 16;
    bool grouped = false; // false: pin by pin from the first
    std::array<Port, maxPorts> ports{};
    int portCount = 0;
    std::array<int16_t, IoSnapshot::maxPins> analog{};
    int analogCount = 0;
    std::array<int16_t, IoSnapshot::maxPins + 1> givenBefore{}; // pins with a value before each pin
    // millivolts and levels of the last few inputs by their stamps, at the supply seen last
    struct Decoded
    {
        uint64_t stamp = 0; // 0: unused
        uint64_t used = 0;
        std::array<uint8_t, maxPorts> high{};
        std::array<uint32_t, IoSnapshot::maxPins> millivolts{};
        std::array<bool, IoSnapshot::maxPins> highOf{};
    };
    std::array<Decoded, 16> decoded{};
    uint64_t decodedUses = 0;
};

// Applies already-checked inputs. supplyChanged is set when ground or span
// moved. A line raised to the value it holds, where that changes nothing, is
// left alone. `places`, where given, keeps the pins' places for inputs of the
// same names and looks at each line by what its unit holds.
void applyAvrInputs(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power, const AvrInputs &inputs,
                    bool *supplyChanged, AvrInputPlaces *places = nullptr);
void applyAvrInputs(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power, const QJsonObject &inputs,
                    bool *supplyChanged);
IoSnapshot avrIoSnapshot(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power);

// The pins a snapshot reads and their ports, found once for a pin list (found
// again when the list is another one); each port's word is then read once.
struct AvrSnapshotPlaces
{
    const QList<AvrBoardPin> *pinsOf = nullptr;
    const AvrBoardPin *dataOf = nullptr;
    qsizetype sizeOf = -1;
    static constexpr int maxPorts = 16;
    std::array<avr_ioport_unit_t *, maxPorts> units{};
    int unitCount = 0;
    struct Pin
    {
        int16_t index = 0;
        uint8_t unit = 0;
        uint8_t mask = 0;
    };
    std::array<Pin, IoSnapshot::maxPins> read{}; // by unit
    int readCount = 0;
    std::array<uint8_t, maxPorts + 1> unitBegin{}; // each unit's pins in `read`
    bool usable = false;                           // false: more ports than kept, pin by pin
    // The states of the pins of the last snapshot made, and each unit's
    // driven, pull-up and level bits they were made from: the pins of a unit
    // whose bits stay keep their states.
    std::array<uint8_t, IoSnapshot::maxPins> states{};
    std::array<uint32_t, maxPorts> bitsOf{};
    bool statesMade = false;
};
IoSnapshot avrIoSnapshot(avr_t *core, const QList<AvrBoardPin> &pins, AvrPowerController *power,
                         AvrSnapshotPlaces *places);

} // namespace studio::arduino
