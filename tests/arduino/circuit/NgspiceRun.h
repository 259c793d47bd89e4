// Runs a netlist through `ngspice -b` and reads back what its `wrdata`
// wrote to @OUT@, for the tests that use ngspice as an oracle.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace circuittest {

// Rows of numbers from wrdata; column 0 is the scale (time in a transient).
inline QList<QList<double>> runNgspice(const QString &text, QString *error)
{
    QTemporaryDir dir;
    const QString cir = dir.filePath(QStringLiteral("circuit.cir"));
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    QString body = text;
    body.replace(QStringLiteral("@OUT@"), out);
    QFile f(cir);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write the netlist");
        return {};
    }
    f.write(body.toUtf8());
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ngspice"), {QStringLiteral("-b"), cir});
    // In batch mode with a .control block ngspice exits with 1 even on
    // success: the output file is what counts.
    if (!p.waitForFinished(60000)) {
        *error = QString::fromLocal8Bit(p.readAll());
        return {};
    }
    QFile r(out);
    if (!r.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no output: ") + QString::fromLocal8Bit(p.readAll());
        return {};
    }
    QList<QList<double>> rows;
    for (const QByteArray &line : r.readAll().split('\n')) {
        const QList<QByteArray> cells = line.simplified().split(' ');
        if (line.trimmed().isEmpty())
            continue;
        QList<double> row;
        for (const QByteArray &c : cells)
            row.append(c.toDouble());
        rows.append(row);
    }
    return rows;
}

} // namespace circuittest
