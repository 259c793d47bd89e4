// The record through which the solver hands one part to a behaviour model.
#pragma once

#include "arduino/circuit/CircuitSolution.h"
#include "arduino/circuit/Damage.h"
#include "arduino/components/CircuitDocument.h"

#include <QJsonObject>
#include <QString>

#include <bit>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace studio::arduino {

struct ComponentDefinition;

// The state values a part's stamps read, each with what it held then, for a
// solver that gives a converged system back while they hold.
class StampReads
{
public:
    double value(const CircuitModelState &state, StateKey key, double fallback)
    {
        const auto it = state.values.constFind(key);
        const bool present = it != state.values.constEnd();
        const double v = present ? *it : 0.0;
        bool known = false;
        for (const Read &r : m_reads)
            known = known || r.key == key;
        if (!known)
            m_reads.push_back({key, present, v, present ? state.values.placeOf(it) : -1});
        return present ? v : fallback;
    }
    double value(const CircuitModelState &state, const QString &key, double fallback)
    {
        return value(state, StateKey(key), fallback);
    }
    // Whether every value read holds the same bits in state.
    bool holdIn(const CircuitModelState &state) const
    {
        for (const Read &r : m_reads) {
            const auto it = state.values.constFind(r.key, r.place);
            const bool present = it != state.values.constEnd();
            if (present)
                r.place = state.values.placeOf(it);
            if (present != r.present || (present && std::bit_cast<quint64>(*it) != std::bit_cast<quint64>(r.value)))
                return false;
        }
        return true;
    }
    void clear() { m_reads.clear(); }

private:
    struct Read
    {
        StateKey key;
        bool present = false;
        double value = 0;
        // Where the key was found last (-1: not yet), looked at first.
        mutable qsizetype place = -1;
    };
    std::vector<Read> m_reads;
};

// The model time a context hands out. Reading it tells the solve that its
// result depends on time (the solver then never repeats it unsolved).
// touched, when given, is set by every look at it, comparisons included.
class ContextTime
{
public:
    ContextTime(double value = 0, bool *read = nullptr, bool *touched = nullptr)
        : m_value(value)
        , m_read(read)
        , m_touched(touched)
    {}
    operator double() const
    {
        if (m_read)
            *m_read = true;
        touch();
        return m_value;
    }

    // Comparisons whose answer can only flip at a later time mark the read;
    // one that holds for every later time (time never runs back) does not.
    bool reached(double at) const { return answer(m_value >= at, false); }                      // time >= at
    bool before(double at) const { return answer(m_value < at, true); }                         // time < at
    bool since(double from, double span) const { return answer(m_value - from > span, false); } // time - from > span

private:
    bool answer(bool value, bool readWhen) const
    {
        if (m_read && value == readWhen)
            *m_read = true;
        touch();
        return value;
    }
    void touch() const
    {
        if (m_touched)
            *m_touched = true;
    }
    double m_value;
    bool *m_read;
    bool *m_touched;
};

// The step length a context hands out. Reading it tells the solve that its
// result may depend on the length (the solver then gives it back for no
// other length). A record given back across lengths is one of a solve of
// positive length, so that comparison reads nothing. touched, when given,
// is set by every look at it: a settle that never looked at its length of 0
// would have done the same with any length.
class ContextStep
{
public:
    ContextStep(double value = 0, bool *read = nullptr, bool *touched = nullptr)
        : m_value(value)
        , m_read(read)
        , m_touched(touched)
    {}
    operator double() const
    {
        mark();
        return m_value;
    }
    bool positive() const
    {
        touch();
        return m_value > 0;
    }
    // The length for an expression `rate * f(length)` with f finite, whose
    // bits no length can change while rate is exactly zero (NaN reads).
    double scaling(double rate) const
    {
        touch();
        if (rate != 0)
            mark();
        return m_value;
    }

private:
    void mark() const
    {
        if (m_read)
            *m_read = true;
        touch();
    }
    void touch() const
    {
        if (m_touched)
            *m_touched = true;
    }
    double m_value;
    bool *m_read;
    bool *m_touched;
};

// A pin of the part by its place in the definition's pins, looked up once
// by name (CircuitModelContext::pinHandle) and kept while the definition is.
// A name the definition lacks has no handle: such pins go by name.
struct PinHandle
{
    int place = -1;
    bool valid() const { return place >= 0; }
    bool operator==(const PinHandle &) const = default;
};

// The solver's side of a context by pin handle: the name callbacks' work
// without a name to look up. Invalid handles read 0 V and stamp nothing.
class CircuitStampSink
{
public:
    virtual double potential(PinHandle pin) const = 0;
    virtual void conductance(PinHandle a, PinHandle b, double siemens) = 0;
    virtual void current(PinHandle a, PinHandle b, double amperes) = 0;
    virtual void controlledCurrent(PinHandle from, PinHandle to, PinHandle plus, PinHandle minus, double siemens) = 0;

protected:
    ~CircuitStampSink() = default;
};

// What the models keep of one part while the solver's tables for it hold
// (the same definition and parameters object): pin handles and parameters
// read once, each under a tag with static storage. The solver gives one per
// part; a copy starts empty, so that a copied table rebuilds its own.
class ModelSlot
{
public:
    ModelSlot() = default;
    ModelSlot(const ModelSlot &) {}
    ModelSlot &operator=(const ModelSlot &other)
    {
        if (this != &other)
            clear();
        return *this;
    }
    ModelSlot(ModelSlot &&) noexcept = default;
    ModelSlot &operator=(ModelSlot &&) noexcept = default;
    ~ModelSlot() = default;

    // The T kept under tag, or null.
    template <class T> T *find(const void *tag) const
    {
        for (const Entry &e : m_entries) {
            if (e.tag == tag && e.type == &typeTag<T>)
                return &static_cast<Holder<T> *>(e.held.get())->value;
        }
        return nullptr;
    }
    // Keeps value under tag (replacing a T kept there) and returns it.
    template <class T> T &keep(const void *tag, T value)
    {
        if (T *old = find<T>(tag)) {
            *old = std::move(value);
            return *old;
        }
        auto held = std::make_unique<Holder<T>>(std::move(value));
        T &kept = held->value;
        m_entries.push_back({tag, &typeTag<T>, std::move(held)});
        return kept;
    }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

private:
    struct Base
    {
        virtual ~Base() = default;
    };
    template <class T> struct Holder final : Base
    {
        explicit Holder(T v)
            : value(std::move(v))
        {}
        T value;
    };
    template <class T> static inline const char typeTag = 0;
    struct Entry
    {
        const void *tag = nullptr;
        const char *type = nullptr;
        std::unique_ptr<Base> held;
    };
    std::vector<Entry> m_entries;
};

struct CircuitModelContext
{
    const CircuitComponent *component = nullptr;
    const ComponentDefinition *definition = nullptr;
    const QJsonObject *parameters = nullptr; // defaults overlaid by the part's own values
    ContextStep dt;
    ContextTime time;
    CircuitModelState *state = nullptr;
    CircuitSolution *solution = nullptr;
    std::function<double(const QString &pin)> potential;
    std::function<void(const QString &a, const QString &b, double siemens)> stampConductance;
    std::function<void(const QString &a, const QString &b, double amperes)> stampCurrent;
    std::function<void(const QString &from, const QString &to, const QString &plus, const QString &minus,
                       double siemens)>
        stampControlledCurrent;
    const CircuitDocument *document = nullptr;
    // Set in stamp contexts of parts whose stamps read their state only
    // through stampStateValue: where the reads are noted.
    StampReads *stampReads = nullptr;

    // Where the handle entry points below go; without one they call the
    // name callbacks with the pins' names.
    CircuitStampSink *sink = nullptr;

    // The part's kept handles and parameters, held by the solver for as long
    // as its tables for the part are; none: every read looks again.
    ModelSlot *slot = nullptr;

    double voltageBetween(const QString &a, const QString &b) const { return potential(a) - potential(b); }

    // The first of the definition's pins with the name (names are unique
    // within a kind); invalid for a name it lacks.
    PinHandle pinHandle(const QString &name) const;
    double potentialAt(PinHandle pin) const;
    double voltageBetweenAt(PinHandle a, PinHandle b) const { return potentialAt(a) - potentialAt(b); }
    void stampConductanceAt(PinHandle a, PinHandle b, double siemens) const;
    void stampCurrentAt(PinHandle a, PinHandle b, double amperes) const;
    void stampControlledCurrentAt(PinHandle from, PinHandle to, PinHandle plus, PinHandle minus, double siemens) const;

private:
    const QString &pinName(PinHandle pin) const;
};

// A value of the part's state as a stamp reads it (fallback when absent).
inline double stampStateValue(const CircuitModelContext &c, StateKey key, double fallback)
{
    if (c.stampReads)
        return c.stampReads->value(*c.state, key, fallback);
    return c.state->values.value(key, fallback);
}
inline double stampStateValue(const CircuitModelContext &c, const QString &key, double fallback)
{
    if (c.stampReads)
        return c.stampReads->value(*c.state, key, fallback);
    return c.state->values.value(key, fallback);
}

} // namespace studio::arduino
