// The helper program's own state and the functions its files call in one
// another: pipe I/O (AvrHelperPipe.cpp), the serial bridge
// (AvrHelperSerial.cpp), the bus table (AvrHelperBusTable.cpp), the I2C
// bridge (AvrHelperI2c.cpp), the GPIO bridge (AvrHelperGpio.cpp), board
// set-up (AvrHelperBoard.cpp) and the request loop (AvrHelper.cpp).
// Private to the program: nothing outside these files includes it.
#pragma once

#include "AvrBoardPins.h"
#include "AvrClockPrescaler.h"
#include "AvrFirmwareImage.h"
#include "AvrPowerController.h"
#include "AvrProtocol.h"
#include "arduino/toolchain/AvrSharedExchange.h"
#include "sim/avr_core.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Hidden, so that position-independent code reaches the state directly, as
// it did while each of these was static in one file.
#pragma GCC visibility push(hidden)

namespace studio::arduino::helper {

// ---------------------------------------------------------------- pipe I/O

// The studio's shared-memory exchange, once the ready event took its offer:
// from then on it carries every line both ways and the pipes carry none.
extern AvrSharedExchange shared;
extern bool sharedOn;

// Microseconds a wait for the peer's reply polls before it sleeps: a reply
// that comes within them costs no wake-up (on a virtual machine the wake-up
// of a sleeping reader is the larger part of a round trip).
constexpr int kReplySpinMicroseconds = 200;

// The fault that ends the bridge exchanges, empty while there is none.
extern QString bridgeError;
extern uint64_t bridgeRequestId;
// Steps that came while a reply was awaited, run after the step in hand.
extern QList<QJsonObject> deferredCommands;

void writeOut(const char *data, size_t size);
void writeOut(const QByteArray &bytes);
void emitJson(const QJsonObject &object);
void error(const QString &text);

bool readLine(QByteArray **out, QString *text, int spin = 0);
QString opOf(const QJsonObject &request);

bool takeBridgeLine(const QJsonObject &request, const QString &expected, uint64_t id, bool *done);

// ---------------------------------------------------------------- serial bridge

extern QByteArray serial;
extern bool serialOverflow;

bool enqueueSerial(const QJsonObject &request, QString *text);
void connectUart(avr_t *core);

// ---------------------------------------------------------------- GPIO bridge

extern bool gpioDirty;

struct GpioBridge
{
    avr_t *core = nullptr;
    const QList<AvrBoardPin> *pins = nullptr;
    AvrClockPrescaler *prescaler = nullptr;
    AvrPowerController *power = nullptr;
    IoSnapshot last;
    AvrInputPlaces places;
    AvrSnapshotPlaces snapshotPlaces;
    uint64_t lastCycle = 0;
    int exchanges = 0;
    bool reactive = false;
    bool busy = false;
    // ioLog steps: the step's inputs answer every exchange; requests wait in `log`
    bool logging = false;
    AvrInputs heldPairs;
    AvrRequestLog log{"io-log"};

    void publish(uint64_t cycle, bool force);
    static void timedEdge(void *bridge, uint64_t cpuCycle, int force);
    static void sampledEdge(void *bridge, uint64_t cpuCycle, int force);
};

extern GpioBridge *theBridge;

// The pin objects of the snapshots the io and step events carry.
extern IoObjectsText ioObjects;

bool applyInputs(GpioBridge *bridge, const AvrInputs &inputs);

inline void flushIoLog(GpioBridge *bridge)
{
    if (!bridge->log.isEmpty())
        writeOut(bridge->log.line());
}

// ---------------------------------------------------------------- bus table

// The bus table, when the studio offered it on the command line: at a bus
// word the studio may certify the inputs for each drive of SDA and SCL; io
// exchanges that differ from the last one only there are then answered from
// it, and their requests go to the studio in bus-log events, before any
// other line, for the studio to run in order.
extern bool busTableOn;
extern int busSdaPin, busSclPin; // places in the board pin list
struct BusTable
{
    bool valid = false;
    IoSnapshot base; // the exchange the table was certified after
    using Entry = AvrBusDrive;
    std::vector<Entry> entries;
};
extern BusTable busTable;
extern AvrRequestLog busLog;

bool takeBusTable(const QJsonValue &table, const IoSnapshot &base);

inline void flushBusLog()
{
    if (!busLog.isEmpty())
        writeOut(busLog.line());
}

// The entry that answers an exchange of this snapshot, or null: every pin
// but SDA and SCL as in the table's base, at the same levels.
inline const BusTable::Entry *busEntryFor(const IoSnapshot &snap)
{
    if (!busTable.valid || snap.low != busTable.base.low || snap.high != busTable.base.high)
        return nullptr;
    for (int i = 0; i < IoSnapshot::maxPins; ++i) {
        if (i != busSdaPin && i != busSclPin && snap.states[size_t(i)] != busTable.base.states[size_t(i)])
            return nullptr;
    }
    for (const BusTable::Entry &e : busTable.entries) {
        if (e.sda == snap.states[size_t(busSdaPin)] && e.scl == snap.states[size_t(busSclPin)])
            return &e;
    }
    return nullptr;
}

// ---------------------------------------------------------------- I2C bridge

extern avr_t *twiCpu;
extern std::string twiSda, twiScl;
extern int twiRequestsThisStep;

// ---------------------------------------------------------------- board set-up

struct BoardInfo
{
    const char *name;
    const char *core;
    uint32_t maxFrequency;
    bool powerModel;
};

// What the command line asks for.
struct HelperOptions
{
    QString elf, boardName;
    const BoardInfo *board = nullptr;
    uint64_t frequency = 16000000;
};

bool connectTwi(avr_t *core, const HelperOptions &options, AvrClockPrescaler *prescaler);
void watchPins(avr_t *core, const QList<AvrBoardPin> &pins);
void hookEdges(avr_t *core, const BoardInfo &board, GpioBridge *bridge);

bool readOptions(const QStringList &args, HelperOptions *options);
avr_t *createCore(const HelperOptions &options);
int finishCore(avr_t *core, int code, const QString &text);
uint64_t applyClockFuses(avr_t *core, const BoardInfo &board, const AvrFirmwareConfiguration &config,
                         uint64_t frequency);
void announceReady(const QStringList &args, const HelperOptions &options, const QList<AvrBoardPin> &pins,
                   uint64_t effective);

} // namespace studio::arduino::helper

#pragma GCC visibility pop
