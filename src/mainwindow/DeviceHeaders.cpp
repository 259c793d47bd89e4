/*
 * Works out which tabs need their device header rewritten, without changing the tabs. VEX tabs not
 * in Python are recorded with their robot, while other eligible tabs go through the write callback
 * and yield replacement text. The plan's lists run in parallel pairs, a tab index beside its
 * configuration or text. The first writer failure discards everything gathered, so the caller gets
 * an error instead of a partial plan.
 */
#include "mainwindow/DeviceHeaders.h"

#include "core/DeviceConfiguration.h"
#include "core/PlatformCatalog.h"
#include "projects/ProgramKinds.h"

#include <QFileInfo>

namespace studio {

HeaderPlan planDeviceHeaders(const QList<HeaderTab> &tabs, const HeaderWriterFunction &write)
{
    HeaderPlan plan;
    for (int i = 0; i < tabs.size(); ++i) {
        const HeaderTab &tab = tabs.at(i);
        if (isBasicSource(tab.path))
            continue;
        if (tab.kind.isVisual() || tab.kind == ProgramLanguage::Ino)
            continue;
        const bool python = tab.language == ProgramLanguage::Python;
        QJsonObject robot = tab.robot;
        // A tab without a robot gets one built from its own text if that names a VEX controller;
        // non-VEX ones are skipped further down.
        if (tab.robotId < 0) {
            const DeviceConfiguration own = readSourceDeviceConfiguration(tab.text, python);
            const QString controller = own.value(QStringLiteral("controller")).toString();
            if (isVexController(controller))
                robot = applyDeviceConfiguration(QJsonObject{{QStringLiteral("platform"), QStringLiteral("vex")},
                                                             {QStringLiteral("controller"), controller}},
                                                 own);
        }
        if (isVexRobot(robot) && !python) {
            // Recorded only when the source already holds a configuration; the writer is not
            // called for these tabs.
            if (tab.robotId >= 0 && !readSourceDeviceConfiguration(tab.text, false).isEmpty()) {
                plan.vexConfigurationTabs.append(i);
                plan.vexConfigurations.append(robot);
            }
            continue;
        }
        QString out;
        bool changed = false;
        QString error;
        if (isVexRobot(robot)) {
            // With neither key present the tab is passed over and its text stays as it is.
            if (!robot.contains(QStringLiteral("motorTypes")) && !robot.contains(QStringLiteral("sensors")))
                continue;
            if (!write(HeaderWriter::VexSection, tab.text, robot, python, &out, &changed, &error)) {
                plan = HeaderPlan();
                plan.ok = false;
                plan.vexError = true;
                plan.error = error;
                return plan;
            }
            // The texts are compared here, while the non-VEX branch relies on the writer's changed
            // flag.
            if (out != tab.text) {
                plan.editTabs.append(i);
                plan.editTexts.append(out);
            }
            continue;
        }
        if (tab.robotId < 0)
            continue;
        const ProgramLanguage fileLanguage = languageForPath(tab.path);
        // A Python file gets a header only if its robot uses Python by default.
        if (fileLanguage == ProgramLanguage::Python && !usesPythonByDefault(robot))
            continue;
        if (isQlNativeProgram(robot.value(QStringLiteral("controller")).toString(), fileLanguage))
            continue;
        const std::optional<ProgramLanguage> suffix = programLanguageOfSuffix(QFileInfo(tab.path).suffix());
        // An unrecognised suffix ends at the Ev3Cpp writer, since an empty optional equals neither
        // language.
        const HeaderWriter writer = suffix == ProgramLanguage::Python ? HeaderWriter::Python
                                    : suffix == ProgramLanguage::Nxc  ? HeaderWriter::Nxc
                                                                      : HeaderWriter::Ev3Cpp;
        if (!write(writer, tab.text, robot, python, &out, &changed, &error)) {
            plan = HeaderPlan();
            plan.ok = false;
            plan.error = error;
            return plan;
        }
        if (changed) {
            plan.editTabs.append(i);
            plan.editTexts.append(out);
        }
    }
    return plan;
}

} // namespace studio
