// The voltage sources of one solve, each owning one branch-current unknown,
// with the rules for a source shorted on itself and for conflicting sources.
#pragma once

#include <QList>
#include <QString>

namespace studio::arduino {

// Node indices: >= 0 an unknown, -1 the reference, -2 not connected.
struct SourceBranch
{
    int positiveNode = -2;
    int negativeNode = -2;
    double voltage = 0;
    QString name;
    double seriesResistance = 0;
    QString componentId;
    QString positivePin;
    QString negativePin;
    double currentLimit = 0;
    // The pins' places in the solver's pin record, where it found them
    // beforehand: a contact (>= 0), outside the parts' pins (-1), or not
    // looked up (-2: found by name).
    int positiveContact = -2;
    int negativeContact = -2;
};

struct SourceRegistration
{
    double dt = 0;
    bool settling = false;
    QString message; // set on a shorted source in an operating-point solve
    QList<SourceBranch> sources;

    void registerSource(const QString &name, const QString &componentId, const QString &positivePin,
                        const QString &negativePin, int positiveNode, int negativeNode, double voltage,
                        double seriesResistance, double currentLimit);
};

} // namespace studio::arduino
