// NEC infrared frames: which frame a remote sends at a given time and
// whether a receiver sees light then. Every receiver follows every remote of
// the document on its own copy of the transmitter state.
#pragma once

#include "arduino/circuit/ModelContext.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace studio::arduino {

struct IrFrame
{
    int address = 0; // 0..255
    int command = 0; // 0..255
    double time = 0; // when the press was seen
};

struct IrTransmitter
{
    bool down = false;
    int inputAddress = 0;
    int inputCommand = 0;
    int address = 0;
    int command = 0;
    bool repeat = false;
    double start = -1; // -1: no frame yet
    QList<IrFrame> pending;
};

inline constexpr int kIrQueueLimit = 16;
inline constexpr double kIrFullFrame = 0.0680625;
inline constexpr double kIrRepeatFrame = 0.0118125;
inline constexpr double kIrFrameSpacing = 0.11;

IrTransmitter advanceIrRemote(const CircuitModelState &state, const QString &prefix,
                              const QJsonObject &remoteParameters, double now);
void storeIrRemote(CircuitModelState &state, const QString &prefix, const IrTransmitter &record);
// Whether the frame in flight is lit `x` seconds after its start.
bool irFrameLit(const IrTransmitter &record, double x);
bool irReceiverLit(const CircuitModelContext &context, bool commit);

} // namespace studio::arduino
