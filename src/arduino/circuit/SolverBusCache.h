// The kept bus tables of the last I2C transfer (CircuitSolver::BusCache).
// Private to the circuit folder.
#pragma once

#include "arduino/circuit/SolverTopology.h"

namespace studio::arduino {

struct CircuitSolver::BusCache
{
    bool valid = false;
    CircuitDocument document;
    QSet<QString> failedParts;
    QSet<QString> failedWires;
    PinAdjacency adjacency;
    QHash<QString, QSet<QString>> nets; // board pin key -> its bus net
    // A part with SDA and SCL on a board's bus nets: its place in the
    // document and what transferI2c hands it.
    struct Device
    {
        qsizetype index = 0;
        const ComponentDefinition *definition = nullptr;
        QJsonObject parameters;
        mutable ModelSlot slot;
        QStringList pinKeys; // by place in the definition's pins
        // The potentials by handle, read through pinKeys from the last
        // committed voltages; a bus event stamps nothing.
        struct Sink final : CircuitStampSink
        {
            const QMap<QString, double> *voltages = nullptr;
            const QStringList *keys = nullptr;
            // Potentials found by place, per map of voltages they were read
            // from (see BusCache::voltagesRead); read is the event's one.
            mutable std::vector<double> values;
            mutable std::vector<unsigned char> known;
            mutable size_t read = 0;
            double potential(PinHandle pin) const override
            {
                if (!pin.valid() || pin.place >= keys->size())
                    return 0.0;
                const size_t at = read + size_t(pin.place);
                if (!known[at]) {
                    values[at] = voltages->value(keys->at(pin.place), 0.0);
                    known[at] = 1;
                }
                return values[at];
            }
            void forget(int read) const
            {
                const size_t from = size_t(read) * size_t(keys->size());
                std::fill(known.begin() + qsizetype(from), known.begin() + qsizetype(from + size_t(keys->size())), 0);
            }
            void conductance(PinHandle, PinHandle, double) override {}
            void current(PinHandle, PinHandle, double) override {}
            void controlledCurrent(PinHandle, PinHandle, PinHandle, PinHandle, double) override {}
        };
        // The context handed out, its callbacks made once: each event sets
        // what changes (component, time, state, solution, document).
        mutable Sink sink;
        mutable CircuitModelContext context;
        template <typename AsJson>
        I2cAnswer answer(CircuitSolver &solver, const CircuitDocument &document, const I2cRequest &request,
                         const AsJson &asJson) const;
    };
    std::map<QString, std::vector<Device>> devices; // board pin key of SDA -> its devices in document order
    // What an event on a board's bus reads of the tables, found once per
    // board: whether SDA reaches SCL and the devices on the bus. Nodes of
    // a std::map stay put, so the devices are held by pointer.
    struct Board
    {
        bool refused = false; // no such board, not a board, or a failed one
        bool shorted = false;
        const std::vector<Device> *devices = nullptr;
    };
    std::map<QString, Board> boards;
    // The voltages the devices' potentials were read from (a run goes
    // round a few kept maps), replaced in turn. Taken only from voltages
    // something else holds too (a kept solve's, the tables'): a map held by
    // this alone could not be refilled in place. The last place is for
    // voltages held by nothing else: read at one event only.
    static constexpr int kReads = 32;
    QMap<QString, double> voltagesRead[kReads];
    int nextRead = 0;
    // The steps of CircuitSolver::transferI2c.
    Board board(CircuitSolver &solver, const CircuitDocument &document, const QString &boardId);
    const std::vector<Device> &devicesOn(CircuitSolver &solver, const CircuitDocument &document, const QString &sdaKey,
                                         const QSet<QString> &sda, const QSet<QString> &scl);
    static std::vector<Device> findDevices(const CircuitDocument &document, const QSet<QString> &sda,
                                           const QSet<QString> &scl);
    static void bindDevice(Device &device, CircuitSolver &solver, const CircuitDocument &document);
    int readFor(const QMap<QString, double> &voltages);
    void forgetRead(int read) const
    {
        for (const auto &[key, listed] : devices) {
            for (const Device &device : listed)
                device.sink.forget(read);
        }
    }
};

} // namespace studio::arduino
