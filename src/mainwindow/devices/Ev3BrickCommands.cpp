// The EV3 brick menu: upload a ready ELF, stop, read the output, battery.
#include "mainwindow/devices/Ev3BrickCommands.h"
#include "mainwindow/devices/DeviceLinks.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "connections/EV3Connection.h"
#include "core/Prompts.h"

#include <QApplication>
#include <QFileInfo>

namespace studio {

// Serves the EV3 brick menu: sends a chosen ELF, stops the program, fetches its output and shows
// the battery voltage. The free functions turn replies into texts without touching the link; the
// DeviceLinks members ask the brick and choose between a box and the output pane. Uploading goes
// through continueWithEv3, while the two readers test the connection themselves. Reading output
// also needs the folder of a native program, so it is refused before one has been uploaded.
QString ev3OutputFolderProblem(const QString &nativeProgramFolder, const QString &lastProgramPath)
{
    if (!nativeProgramFolder.isEmpty())
        return QString();
    return lastProgramPath.isEmpty()
               ? Localization::tr("Сначала загрузи программу из этой среды.")
               : Localization::tr(
                   "У программы в байткоде EV3 нет файла вывода. Результат виден на экране контроллера.");
}

Ev3OutputReport ev3OutputReport(bool readOk, const QByteArray &bytes, const QString &error)
{
    if (!readOk)
        return {error.isEmpty() ? Localization::tr("Не удалось прочитать вывод EV3.") : error, QString()};
    // Bytes that are not valid UTF-8 become replacement characters, so a log cut in the middle of
    // a letter can still be shown.
    return {QString(), Localization::tr("[Вывод EV3]") + QLatin1Char('\n') + QString::fromUtf8(bytes)};
}

QString ev3VoltageText(double volts)
{
    if (volts < 0)
        return QString();
    // Two decimals and a point in any locale: 7.846 gives "7.85" and 0 gives "0.00", each followed
    // by the unit. Zero counts as a reading, not as a failure.
    return QString::number(volts, 'f', 2) + Localization::tr(" В");
}

void DeviceLinks::uploadEv3ElfFile()
{
    if (window.isBusy())
        return;
    const QString path = prompts.openFile(dialogParent, Localization::tr("Программа для EV3"), newFilesFolder(),
                                          Localization::tr("ARM ELF (*.elf)"));
    if (path.isEmpty())
        return;
    // The path is captured by value, so the step stays valid even if it runs after this method has
    // returned.
    continueWithEv3([this, path] {
        // Slots connected directly run inside the emit, so the wait cursor covers their work. Qt
        // stacks override cursors, so each one set needs its own restore.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        emit ev3UploadRequested(path, QFileInfo(path).completeBaseName());
        QApplication::restoreOverrideCursor();
    });
}

void DeviceLinks::stopEv3Program()
{
    // Without a link the connection records its own "not connected" text.
    if (linkState.ev3Connection)
        linkState.ev3Connection->stopProgram();
}

void DeviceLinks::readEv3Output()
{
    if (!linkState.ev3Connection || !linkState.ev3Connection->isConnected()) {
        prompts.information(dialogParent, QStringLiteral("EV3"), Localization::tr("Подключи кирпич."));
        return;
    }
    // Both values are asked for before reading, because an empty folder would turn the file name
    // below into "/output.log".
    const QString folder = linkState.ev3Connection->nativeProgramFolder();
    const QString problem = ev3OutputFolderProblem(folder, linkState.ev3Connection->lastProgramPath());
    if (!problem.isEmpty()) {
        prompts.information(dialogParent, QStringLiteral("EV3"), problem);
        return;
    }
    const QByteArray bytes = linkState.ev3Connection->readFile(folder + QStringLiteral("/output.log"), 1048576);
    // Every brick command clears the link's error first, so an error now
    // belongs to this read.
    const QString error = linkState.ev3Connection->lastError();
    // Empty bytes alone do not mean failure. No bytes and no error is an empty log, shown as the
    // heading; no bytes with an error is a failed read; bytes that did arrive are shown whatever
    // the error says.
    const Ev3OutputReport report = ev3OutputReport(!bytes.isEmpty() || error.isEmpty(), bytes, error);
    if (!report.warning.isEmpty())
        prompts.warning(dialogParent, QStringLiteral("EV3"), report.warning);
    else
        emit outputRequested(report.output);
}

void DeviceLinks::showEv3BatteryVoltage()
{
    if (!linkState.ev3Connection || !linkState.ev3Connection->isConnected()) {
        prompts.information(dialogParent, QStringLiteral("EV3"), Localization::tr("Подключи кирпич."));
        return;
    }
    const double volts = linkState.ev3Connection->batteryVoltage();
    // A negative value stands for a failed reading, so the link's error is shown and
    // ev3VoltageText is not given a value it would turn into an empty text.
    if (volts < 0) {
        prompts.warning(dialogParent, QStringLiteral("EV3"), linkState.ev3Connection->lastError());
        return;
    }
    prompts.information(dialogParent, Localization::tr("Аккумулятор EV3"), ev3VoltageText(volts));
}

} // namespace studio
