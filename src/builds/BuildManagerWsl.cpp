// The WSL bridge of the EV3 build: the probe through the launcher, the
// distribution list, accepting a toolchain, and path translation.

#include "builds/BuildManager.h"
#include "builds/ProcessTree.h"
#include "core/Localization.h"

#include "builds/WslBridge.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace studio {

// False means there is no launcher and nothing was started. On true the answer arrives later in
// finishWslProbe. The pending folder must be set before the call, since the wrapper and port
// header paths are built from it. The first probe uses the saved distribution, or an empty name
// when none is saved.
bool BuildManager::startWslDetection(const QString &sourceFile)
{
    if (wslLauncher.isEmpty())
        return false;
    triedDistributions.clear();
    const QString folder = QFileInfo(wslPendingFolder).absoluteFilePath();
    // The order is part of the contract: toLinuxPath pairs entry i here with translated path i.
    // The paths are absolute because toLinuxPath looks them up in that form.
    wslPathsToTranslate = {QFileInfo(sourceFile).absoluteFilePath(), QFileInfo(runtimeDirectory()).absoluteFilePath(),
                           folder, QDir(folder).filePath(QStringLiteral("student_wrapper.cpp")),
                           QDir(folder).filePath(QStringLiteral("studio_ports.h"))};
    for (const QString &extra : std::as_const(extraSources))
        wslPathsToTranslate.append(QFileInfo(extra).absoluteFilePath());
    runWslProbe(QSettings().value(QStringLiteral("compiler/wslDistro")).toString().trimmed());
    return true;
}

// Starts one attempt and returns at once. The name is recorded before the result is known, so the
// length of triedDistributions tells the later steps whether this is the first or the second
// attempt.
void BuildManager::runWslProbe(const QString &distribution)
{
    step = WslProbe;
    probedDistribution = distribution;
    triedDistributions.append(distribution);
    // The process object is reused, so output and the timeout mark of the previous step must go,
    // or they would be read as part of this answer.
    capturedStdout.clear();
    capturedStderr.clear();
    timedOut = false;
    if (triedDistributions.size() > 1)
        emit output(Localization::tr("Проверяю WSL: %1…\n").arg(distribution));
    QSettings settings;
    QStringList paths;
    for (const QString &path : std::as_const(wslPathsToTranslate))
        paths.append(QDir::toNativeSeparators(path));
    wslTranslatedPaths.clear();
    const QStringList arguments =
        wslProbeArguments(distribution, settings.value(QStringLiteral("compiler/arm")).toString(),
                          settings.value(QStringLiteral("compiler/armC")).toString(),
                          settings.value(QStringLiteral("compiler/wslCmake")).toString(),
                          settings.value(QStringLiteral("compiler/wslNinja")).toString(), customToolchain, paths);
    buildProcess.setWorkingDirectory(QDir::tempPath());
    buildProcess.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    buildProcess.start(wslLauncher, arguments, QIODevice::ReadWrite);
    // The script travels through standard input. Closing the channel marks its end, as a program
    // reading to the end of input would otherwise go on waiting.
    buildProcess.write(wslProbeScript().toUtf8());
    buildProcess.closeWriteChannel();
    startStepTimer(25000);
}

// Serves both the probe and the distribution list, told apart by step. Cancelling is checked
// first, so a cancelled run neither starts another attempt nor asks for setup. The handlers return
// true when they have started something or already reported the problem, and only false leads to
// failWslProbe.
void BuildManager::finishWslProbe(int exitCode, QProcess::ExitStatus status)
{
    if (cancelled) {
        step = Idle;
        emit finished(false, QString(), Brick);
        return;
    }
    const bool normal = status == QProcess::NormalExit && exitCode == 0 && !timedOut;
    const bool goesOn = step == WslDistributionList ? probeListedDistribution(normal) : acceptWslProbe(normal);
    if (!goesOn)
        failWslProbe();
}

// After the distribution list: probes the one to try next, if any.
bool BuildManager::probeListedDistribution(bool normal)
{
    if (!normal)
        return false;
    // At most one other distribution is tried. If the saved one fails, the list is 1 long and a
    // candidate is probed. If that fails too, the length is 2 and the search ends, so there is no
    // endless loop.
    const QString candidate = wslDistributionCandidate(capturedStdout, triedDistributions);
    if (candidate.isEmpty() || triedDistributions.size() > 1)
        return false;
    runWslProbe(candidate);
    return true;
}

// The probe's answer: the toolchain to build with, or the distribution list to try another; false when neither.
bool BuildManager::acceptWslProbe(bool normal)
{
    // The output is parsed even after a bad exit, because a found compiler with missing paths
    // deserves its own message.
    const WslProbeResult result = parseWslProbeOutput(capturedStdout, probedDistribution);
    // The name in the result replaces the one asked for, which may have been empty, so the next
    // choice is made against the distribution that answered.
    if (!triedDistributions.isEmpty())
        triedDistributions.last() = result.distribution;
    wslTranslatedPaths = result.translatedPaths;
    // Paths are matched by position, so with 5 sent and 4 returned the pairs can't be relied on
    // and the build must not start. True is returned because the problem has been reported, and
    // false would report it a second time.
    if (result.toolchainLine && wslTranslatedPaths.size() != wslPathsToTranslate.size()) {
        requireBrickToolchainSetup(
            Localization::tr(
                "ARM-компилятор найден, но WSL не смог преобразовать пути проекта.\nОткрой Ubuntu и проверь, что диск "
                "с проектом доступен в Linux, затем повтори загрузку. Путь проекта: %1\n%2")
                .arg(wslPendingSource, decodeWslOutput(capturedStderr).trimmed()));
        return true;
    }
    if (normal && result.toolchain.size() == 5) {
        useWslToolchain(result.toolchain);
        return true;
    }
    // A toolchain the user chose is not exchanged for one from another distribution, so the list
    // is requested only without such a choice and after the first attempt.
    if (!customToolchain && triedDistributions.size() <= 1) {
        listWslDistributions();
        return true;
    }
    return false;
}

// Keeps the toolchain the probe found (g++, gcc, cmake, ninja, distribution) and builds with it.
void BuildManager::useWslToolchain(const QStringList &toolchain)
{
    const QString distribution = toolchain.at(4);
    QSettings settings;
    settings.setValue(QStringLiteral("compiler/armUseWsl"), true);
    settings.setValue(QStringLiteral("compiler/arm"), toolchain.at(0));
    settings.setValue(QStringLiteral("compiler/armC"), toolchain.at(1));
    settings.setValue(QStringLiteral("compiler/wslCmake"), toolchain.at(2));
    settings.setValue(QStringLiteral("compiler/wslNinja"), toolchain.at(3));
    // An empty name leaves the saved distribution as it was.
    if (!distribution.isEmpty())
        settings.setValue(QStringLiteral("compiler/wslDistro"), distribution);
    settings.sync();
    emit output(Localization::tr("Найден локальный комплект EV3: %1%2\n")
                    .arg(toolchain.at(0), distribution.isEmpty() ? QString() : QStringLiteral(" · ") + distribution));
    // The step is set to idle before the build starts again with the pending request. wslProbeDone
    // is true just for the duration of this call, so a later build doesn't inherit it.
    step = Idle;
    wslProbeDone = true;
    build(wslPendingSource, wslPendingFolder, Brick, wslPendingText);
    wslProbeDone = false;
}

// The result comes back through finishWslProbe, where the step set here selects
// probeListedDistribution. The working folder and environment are those left by the probe.
void BuildManager::listWslDistributions()
{
    step = WslDistributionList;
    capturedStdout.clear();
    capturedStderr.clear();
    timedOut = false;
    buildProcess.start(wslLauncher, {QStringLiteral("--list"), QStringLiteral("--quiet")}, QIODevice::ReadWrite);
    buildProcess.closeWriteChannel();
    startStepTimer(10000);
}

// No toolchain: why, what WSL said, and the setup the brick build needs.
void BuildManager::failWslProbe()
{
    QString reason =
        customToolchain
            ? Localization::tr(
                "Не удалось запустить выбранный ARM/Linux-компилятор в WSL.\nПроверь дистрибутив и Linux-пути к g++ "
                "и gcc в настройках. Выбранный комплект не заменён автоматически.")
            : Localization::tr(
                "Локальный комплект сборки EV3 пока не найден или неполон.\nНужны WSL с Ubuntu, ARM/Linux g++ и gcc "
                "для штатной прошивки, CMake и Ninja. Настройка установит их на этом компьютере; GitHub для "
                "сборки не нужен.");
    // The hint about time is added to the main reason. What WSL printed goes to the output
    // instead, cut to 2000 characters, so the setup message stays readable.
    if (timedOut)
        reason += Localization::tr("\nПроверка WSL превысила время ожидания. Открой Ubuntu вручную и повтори попытку.");
    const QString errors = decodeWslOutput(capturedStderr).trimmed();
    if (!errors.isEmpty())
        emit output(errors.left(2000) + QLatin1Char('\n'));
    requireBrickToolchainSetup(reason);
}

// Paths translated by the probe are answered from memory. For others wslpath is run and waited
// for, up to 15 seconds, which blocks the caller. An empty result means failure, already written
// to the output, so callers must check for it.
QString BuildManager::toLinuxPath(const QString &path, const QString &distribution)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The index is tested against the translated list too, since that list is cleared when a probe
    // starts and may be shorter than the list of paths.
    const int index = int(wslPathsToTranslate.indexOf(absolute));
    if (index >= 0 && index < wslTranslatedPaths.size())
        return wslTranslatedPaths.at(index);
    QProcess process;
    useOwnProcessGroup(process);
    process.start(wslLauncher,
                  {QStringLiteral("--distribution"), distribution, QStringLiteral("--exec"), QStringLiteral("wslpath"),
                   QStringLiteral("-a"), QStringLiteral("-u"), QDir::toNativeSeparators(absolute)});
    const bool done = process.waitForFinished(15000);
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (!done)
            endProcessTree(process);
        emit output(Localization::tr("WSL не смог преобразовать путь: %1\n%2\n")
                        .arg(path, QString::fromUtf8(process.readAllStandardError())));
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace studio
