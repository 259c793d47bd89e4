// The EV3 brick menu: upload a ready ELF, stop, read the output, battery.
#include "mainwindow/Ev3BrickCommands.h"

#include "core/DefaultFolders.h"
#include "core/Localization.h"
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

// The EV3 link stops the brick's program once it exists; without a link
// there is nothing running to stop.
void MainWindow::stopEv3Program()
{
}

// Without a connected brick (no EV3 link in this build yet) both commands
// ask the pupil to connect it first.
void MainWindow::readEv3Output()
{
    prompts->information(this, QStringLiteral("EV3"), Localization::tr("Подключи кирпич."));
}

void MainWindow::showEv3BatteryVoltage()
{
    prompts->information(this, QStringLiteral("EV3"), Localization::tr("Подключи кирпич."));
}

} // namespace studio
