/*
 * Computes the look of the mode buttons, the memory-cells button and the binding label in one
 * function that depends on its input alone. Visibility and check marks come first, then the
 * tooltips, where the first matching reason wins, and last the label. Fields that no branch sets
 * keep their defaults, so a button stays hidden and a label empty unless something here turns it
 * on.
 */
#include "mainwindow/WorkspaceModes.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/RobotKinds.h"

#include <QFileInfo>
#include <QStringList>

namespace studio {

WorkspaceModeControls workspaceModeControls(const WorkspaceModeInput &in)
{
    WorkspaceModeControls out;
    const bool shown = in.workspaceShown;
    out.toolVisible = shown;
    out.codeVisible = shown && in.codeTabVisible;
    out.codeChecked = in.codeCurrent;
    out.visible2D = shown && !in.water;
    out.checked2D = shown && in.tab2DCurrent;
    out.visible3D = shown;
    out.checked3D = shown && in.tab3DCurrent;
    out.text3D = in.tab3DText;
    // An unsupported controller disables 3D only while the code tab is current. With installed3D
    // true and supported3D false, codeCurrent true gives false, while the same program seen from
    // the 2D or 3D tab gives true.
    out.enabled3D = in.installed3D && !(in.codeCurrent && !in.supported3D);

    if (!in.name2D.isEmpty())
        out.toolTip2D = Localization::tr("Обновить программу робота «%1» и открыть 2D").arg(in.name2D);
    else if (in.recognised)
        out.toolTip2D = Localization::tr("Назначить текущую программу роботу и открыть 2D");
    else
        out.toolTip2D = Localization::tr("Открыть 2D");

    // The order ranks the reasons: a missing simulator hides all others, and the hints for
    // unsupported controllers come before the texts that promise to open 3D.
    if (!in.installed3D)
        out.toolTip3D = in.install3DHint;
    else if (in.controller == Controller::Spike)
        out.toolTip3D = Localization::tr("Программы SPIKE запускаются в 2D-модели.");
    else if (in.water && !in.supported3D)
        out.toolTip3D = Localization::tr("На водных полигонах доступны EV3, T2 и Arduino Uno.");
    else if (!in.supported3D)
        out.toolTip3D = in.controllerInstallHint;
    else if (!in.name3D.isEmpty())
        out.toolTip3D = Localization::tr("Обновить программу робота «%1» и открыть 3D").arg(in.name3D);
    else if (in.recognised || in.visualRobotProgram)
        out.toolTip3D = Localization::tr("Назначить текущую программу роботу и открыть 3D");
    else
        out.toolTip3D = Localization::tr("Открыть 3D");

    // The optional controller is tested before it is dereferenced. A Python program whose
    // controller is unset still shows the button when the current platform is Quelta.
    out.memoryVisible = in.recognised
                        && ((in.controller && controllerTraits(*in.controller).platform == RobotPlatform::Quelta)
                            || (programLanguageOfSuffix(QFileInfo(in.programName).suffix()) == ProgramLanguage::Python
                                && in.platform == RobotPlatform::Quelta));

    QStringList parts;
    if (!in.name2D.isEmpty())
        parts << Localization::tr("2D — %1").arg(in.name2D);
    if (!in.name3D.isEmpty())
        parts << Localization::tr("3D — %1").arg(in.name3D);
    if (!parts.isEmpty())
        out.bindingText = Localization::tr("Привязка программы: %1").arg(parts.join(QStringLiteral("  ·  ")));
    return out;
}

} // namespace studio
