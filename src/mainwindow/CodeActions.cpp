#include "mainwindow/CodeActions.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace studio {

CodeActionsPlan planCodeActions(const CodeActionsInput &in)
{
    CodeActionsPlan plan;
    const bool visualKind = in.programKind.isVisual();
    const bool quelta = in.platform == QLatin1String("quelta");
    const bool sketch = in.language == ProgramLanguage::Ino;
    const bool python = in.language == ProgramLanguage::Python;
    const QString controllerOrEv3 = in.robotController.isEmpty() ? QStringLiteral("EV3") : in.robotController;
    const bool flowchart3D = in.tab3D && in.diagramEditor;

    plan.blocksActive = !in.loading && in.workspaceShown && visualKind;

    const bool runnable = in.programKind != VisualKind::Field && !visualKind && in.programMatches
                          && !(sketch && in.robotProgramIsCircuit);
    bool canCompile = false;
    if (!in.tab3D && !in.busy) {
        if (in.queltaBlocks)
            canCompile = in.queltaBlocksReady;
        else if (in.flowchartTab)
            canCompile = in.diagramEditorReady;
        else
            canCompile = in.programMatches
                         && ((!in.path.isEmpty() && !visualKind) || runnable || (sketch && in.robotHasProgramPath)
                             || (visualKind && in.visualEditorReady));
    }

    if (flowchart3D) {
        plan.compileText = Localization::tr("Проверить блок-схему");
        plan.compileIconText = Localization::tr("Проверить");
    } else if (python && !in.ev3Python) {
        plan.compileText = Localization::tr("Проверить программу");
        plan.compileIconText = Localization::tr("Проверить");
    } else {
        plan.compileText = Localization::tr("Скомпилировать программу");
        plan.compileIconText = Localization::tr("Компилировать");
    }
    plan.compileEnabled = flowchart3D ? in.diagramEditorReady && !in.busy : canCompile;

    plan.qlVisible = quelta;
    plan.spikeVisible = in.spikeProject;
    plan.ev3Visible = !quelta && controllerOrEv3 == QLatin1String("EV3");
    plan.elfEnabled = !in.busy;
    plan.sourceFileEnabled = !in.tab3D && in.language != ProgramLanguage::Basic;
    if (python)
        plan.sourceFileText = Localization::tr("Добавить файл Python…");
    else if (in.language == ProgramLanguage::Nxc)
        plan.sourceFileText = Localization::tr("Добавить файл NXC…");
    else if (sketch)
        plan.sourceFileText = Localization::tr("Добавить файл скетча…");
    else
        plan.sourceFileText = Localization::tr("Добавить файл C++…");
    plan.toolSettingsText = python ? Localization::tr("Средства Python…") : Localization::tr("Компиляторы и пути…");

    if (isVexController(in.robotController))
        plan.connectText = Localization::tr("Подключить VEX IQ…");
    else if (quelta)
        plan.connectText = Localization::tr("Подключить QUELTA…");
    else if (in.robotController == QLatin1String("NXT") || in.robotController == QLatin1String("SPIKE"))
        plan.connectText = Localization::tr("Подключить %1…").arg(in.robotController);
    else
        plan.connectText = Localization::tr("Подключить EV3…");
    plan.connectEnabled = !sketch && !in.ev3Connecting;

    plan.programMenuEnabled = !(in.tab3D && !in.diagramEditor);
    plan.saveText = in.workingFolderOpen && !in.projectFileOpen ? Localization::tr("Сохранить программу")
                                                                : Localization::tr("Сохранить проект");
    if (!in.flowchartTab || (in.draftProject && !in.tab3D))
        plan.saveAsText = in.workingFolderOpen && !in.path.isEmpty() ? Localization::tr("Сохранить копию программы…")
                                                                     : Localization::tr("Сохранить проект как…");
    else
        plan.saveAsText = Localization::tr("Сохранить копию программы…");
    plan.saveCopyEnabled = !in.path.isEmpty() && (in.codeEditorCurrent || in.diagramEditor);

    if (!in.programName.isEmpty())
        plan.uploadTooltip = Localization::tr("Загрузить «%1»").arg(in.programName);
    else if (quelta)
        plan.uploadTooltip = Localization::tr("Загрузка программы");
    else
        plan.uploadTooltip = Localization::tr("Загрузить на робота");
    plan.uploadText = QString(plan.uploadTooltip).replace(QLatin1Char('&'), QLatin1String("&&"));
    const bool visualUpload =
        (in.ev3Blocks && in.ev3BlocksReady && !in.busy && in.ev3UploadLanguage != ProgramLanguage::Cpp)
        || (in.queltaBlocks && in.queltaBlocksReady && !in.busy && in.queltaUploadLanguage != ProgramLanguage::Python);
    plan.uploadEnabled =
        visualUpload
        || (canCompile
            && (in.platform == QLatin1String("vex") || in.ev3Python || quelta || in.spikeProject
                || controllerOrEv3 == QLatin1String("EV3") || controllerOrEv3 == QLatin1String("NXT")));

    if (in.ev3Connecting)
        plan.busyText = Localization::tr("Подключение EV3…");
    else if (in.busy)
        plan.busyText = Localization::tr("Компиляция…");
    else if (in.simulationRunning)
        plan.busyText = Localization::tr("Выполнение в 2D");
    plan.robotEditingAllowed = !in.busy && !in.simulationRunning;
    plan.speedSelectorEnabled = !in.arduinoRobotRun;
    return plan;
}

QString runtimeErrorSummary(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString candidate = parts.isEmpty() ? QString() : parts.last().trimmed();
    static const QRegularExpression errorLine(QStringLiteral("^\\s*(?:[\\w.]*Error|[\\w.]*Exception):"));
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        if (errorLine.match(parts.at(i)).hasMatch()) {
            candidate = parts.at(i).trimmed();
            break;
        }
    }
    if (candidate.isEmpty())
        candidate = Localization::tr("Ошибка выполнения программы.");
    if (candidate.size() > 200)
        candidate = candidate.left(199) + QChar(0x2026);
    return candidate;
}

QString modelTimeText(double seconds)
{
    return Localization::tr("Время модели · %1 с")
        .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(seconds, 'f', 2));
}

} // namespace studio
