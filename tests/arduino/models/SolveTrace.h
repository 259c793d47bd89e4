// A record of everything a run asked the circuit solver and got from it:
// every solve and settle with its inputs, pull-ups, step and whole solution,
// every I2C request with its reply, the state the solver holds after each of
// them, and every line of pins the AVR helper was sent. Numbers go in as
// their bits, so two runs give the same digest only when they agree bit for
// bit. The `repeated` flag is left out: a solve answered unsolved must equal
// the solve it stands for.
#pragma once

#include "arduino/circuit/CircuitSolver.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstring>

namespace sketchtest {

using namespace studio::arduino;

class SolveTrace
{
public:
    // keepText: the whole record is kept besides its digest (for a dump).
    explicit SolveTrace(bool keepText = false)
        : m_keep(keepText)
    {}

    void solve(const CircuitSolver &solver, char kind, const QMap<QString, double> &inputs, double dt,
               const QMap<QString, double> &pullups, const CircuitSolution &solution)
    {
        m_entry.resize(0);
        m_entry += kind;
        m_entry += " dt=";
        number(dt);
        m_entry += "\n in";
        map(inputs);
        m_entry += "\n up";
        map(pullups);
        m_entry += "\n ok=";
        m_entry += solution.ok ? '1' : '0';
        m_entry += " message=";
        m_entry += solution.message.toUtf8();
        m_entry += "\n warnings=";
        m_entry += solution.warnings.join(QLatin1Char('|')).toUtf8();
        m_entry += "\n v";
        map(solution.voltages);
        m_entry += "\n i";
        map(solution.currents);
        m_entry += "\n pin";
        map(solution.pinCurrents);
        m_entry += "\n val";
        map(solution.values);
        m_entry += "\n txt";
        map(solution.texts);
        state(solver);
        add();
    }

    void i2c(const CircuitSolver &solver, const QJsonObject &request, const QJsonObject &reply)
    {
        m_entry.resize(0);
        m_entry += "I2C ";
        m_entry += QJsonDocument(request).toJson(QJsonDocument::Compact);
        m_entry += " -> ";
        m_entry += QJsonDocument(reply).toJson(QJsonDocument::Compact);
        state(solver);
        add();
    }

    // A line written to the AVR helper with the pins it carries.
    void helperGot(const QByteArray &line)
    {
        m_entry.resize(0);
        m_entry += "PINS ";
        m_entry += line;
        if (!m_entry.endsWith('\n'))
            m_entry += '\n';
        add();
    }

    int entries() const { return m_entries; }
    QByteArray digest() const { return m_hash.result().toHex(); }
    const QByteArray &text() const { return m_text; }

private:
    void number(double v)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        m_entry += QByteArray::number(bits, 16);
    }
    void map(const QMap<QString, double> &m)
    {
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            m_entry += ' ';
            m_entry += it.key().toUtf8();
            m_entry += '=';
            number(it.value());
        }
    }
    void map(const QMap<QString, QString> &m)
    {
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            m_entry += ' ';
            m_entry += it.key().toUtf8();
            m_entry += "=\"";
            m_entry += it.value().toUtf8();
            m_entry += '"';
        }
    }
    void state(const CircuitSolver &solver)
    {
        m_entry += "\n time=";
        number(solver.time);
        m_entry += " settling=";
        m_entry += solver.settling ? '1' : '0';
        m_entry += "\n caps";
        map(solver.capacitorVoltages);
        m_entry += "\n inds";
        map(solver.inductorCurrents);
        m_entry += "\n last";
        map(solver.lastVoltages);
        m_entry += "\n src";
        map(solver.lastSourceCurrents);
        for (const auto *states : {&solver.componentStates, &solver.wireStates}) {
            for (auto it = states->cbegin(); it != states->cend(); ++it) {
                m_entry += "\n [";
                m_entry += it.key().toUtf8();
                m_entry += ']';
                map(it.value().values);
                map(it.value().texts);
                for (auto b = it.value().bytes.cbegin(); b != it.value().bytes.cend(); ++b) {
                    m_entry += ' ';
                    m_entry += b.key().toUtf8();
                    m_entry += '#';
                    m_entry += b.value().toHex();
                }
            }
        }
        m_entry += '\n';
    }
    void add()
    {
        m_hash.addData(m_entry);
        if (m_keep)
            m_text += m_entry;
        ++m_entries;
    }

    bool m_keep = false;
    QByteArray m_entry;
    QByteArray m_text;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    int m_entries = 0;
};

} // namespace sketchtest
