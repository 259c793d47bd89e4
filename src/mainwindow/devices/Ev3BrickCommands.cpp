// The EV3 brick menu: upload a ready ELF, stop, read the output, battery.
#include "mainwindow/Ev3BrickCommands.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
#include "connections/EV3Connection.h"
#include "core/Prompts.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QFileInfo>

namespace studio {

QString ev3OutputFolderProblem(const QString &nativeProgramFolder, const QString &lastProgramPath)
{
    if (!nativeProgramFolder.isEmpty())
        return QString();
    return lastProgramPath.isEmpty()
        ? Localization::tr("Сначала загрузи программу из этой среды.")
        : Localization::tr("У программы в байткоде EV3 нет файла вывода. Результат виден на экране контроллера.");
}

Ev3OutputReport ev3OutputReport(bool readOk, const QByteArray &bytes, const QString &error)
{
    if (!readOk)
        return {error.isEmpty() ? Localization::tr("Не удалось прочитать вывод EV3.") : error, QString()};
    return {QString(), QStringLiteral("[Вывод EV3]\n") + QString::fromUtf8(bytes)};
}

QString ev3VoltageText(double volts)
{
    if (volts < 0)
        return QString();
    return QString::number(volts, 'f', 2) + Localization::tr(" В");
}

void MainWindow::uploadEv3ElfFile()
{
    if (isBusy())
        return;
    const QString path = prompts->openFile(this, Localization::tr("Программа для EV3"), newFilesFolder(),
                                           Localization::tr("ARM ELF (*.elf)"));
    if (path.isEmpty())
        return;
    continueWithEv3([this, path] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        uploadToEv3(path, QFileInfo(path).completeBaseName());
        QApplication::restoreOverrideCursor();
    });
}

void MainWindow::stopEv3Program()
{
    // Without a link the connection records its own "not connected" text.
    if (ev3Connection)
        ev3Connection->stopProgram();
}

void MainWindow::readEv3Output()
{
    if (!ev3Connection || !ev3Connection->isConnected()) {
        prompts->information(this, QStringLiteral("EV3"), Localization::tr("Подключи кирпич."));
        return;
    }
    const QString folder = ev3Connection->nativeProgramFolder();
    const QString problem = ev3OutputFolderProblem(folder, ev3Connection->lastProgramPath());
    if (!problem.isEmpty()) {
        prompts->information(this, QStringLiteral("EV3"), problem);
        return;
    }
    const QByteArray bytes = ev3Connection->readFile(folder + QStringLiteral("/output.log"), 1048576);
    // Every brick command clears the link's error first, so an error now
    // belongs to this read.
    const QString error = ev3Connection->lastError();
    const Ev3OutputReport report = ev3OutputReport(!bytes.isEmpty() || error.isEmpty(), bytes, error);
    if (!report.warning.isEmpty())
        prompts->warning(this, QStringLiteral("EV3"), report.warning);
    else
        appendOutput(report.output);
}

void MainWindow::showEv3BatteryVoltage()
{
    if (!ev3Connection || !ev3Connection->isConnected()) {
        prompts->information(this, QStringLiteral("EV3"), Localization::tr("Подключи кирпич."));
        return;
    }
    const double volts = ev3Connection->batteryVoltage();
    if (volts < 0) {
        prompts->warning(this, QStringLiteral("EV3"), ev3Connection->lastError());
        return;
    }
    prompts->information(this, Localization::tr("Аккумулятор EV3"), ev3VoltageText(volts));
}

} // namespace studio
