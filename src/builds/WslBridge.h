#pragma once

// The studio's side of an EV3 toolchain inside WSL (Windows hosts): the
// probe script and its arguments, the reading of its answers, the
// distribution list, output decoding and the setup command. On Linux the
// bridge never starts; these are plain functions.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace studio {

// 'text' with every ' doubled.
QString powershellQuote(const QString &text);

// The PowerShell command that sets up the EV3 toolchain under WSL.
QString wslSetupCommand();

// UTF-8 when the bytes hold no zero byte, else UTF-16LE without BOMs.
QString decodeWslOutput(const QByteArray &bytes);

// The POSIX sh script the probe runs (arguments: g++, gcc, cmake, ninja,
// "auto" or "custom", then the Windows paths to translate).
QString wslProbeScript();

QStringList wslProbeArguments(const QString &distribution, const QString &arm, const QString &armC,
                              const QString &cmake, const QString &ninja, bool custom, const QStringList &paths);

struct WslProbeResult
{
    QString distribution;        // the probed name, or the one the probe reported
    QStringList translatedPaths; // PELLAMY_PATH lines in index order
    bool toolchainLine = false;  // the output holds a PELLAMY_TOOLCHAIN line start
    QStringList toolchain;       // g++, gcc, cmake, ninja, distribution of the first full line
};

WslProbeResult parseWslProbeOutput(const QByteArray &standardOutput, const QString &probedDistribution);

// The Ubuntu distribution to probe next, or empty.
QString wslDistributionCandidate(const QByteArray &listOutput, const QStringList &tried);

} // namespace studio
