/*
 * Picks the reader or writer of port names by controller and language, testing isQlNativeProgram
 * before the language alone. Reading gives a names object taken from the program text or, failing
 * that, from the robot record. Writing only computes a PortEdit and leaves the editor alone;
 * updateEditorPortNames then puts that edit into the widget, so it has to run second and with the
 * same names. An error in the edit stops the chain at each later step.
 */
#include "sources/PortNamesDispatch.h"

#include "core/DeviceConfiguration.h"
#include "projects/ProgramKinds.h"
#include "sources/CPortBlocks.h"
#include "sources/DeviceSettingsComment.h"
#include "sources/Ev3PortBlock.h"
#include "sources/PythonPortBlock.h"

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

QString controllerText(const QJsonObject &robot)
{
    return robot.value(u"controller"_s).toString();
}

} // namespace

QJsonObject sourcePortNames(const PortNamesEditor &editor, const QJsonObject &robot)
{
    const QString text = editor.plainText();
    const ProgramLanguage language = languageForPath(editor.path());
    if (isQlNativeProgram(controllerText(robot), language))
        return parseCPortBlock(text);
    if (language == ProgramLanguage::Basic) {
        QJsonObject names = configPortNames(robot);
        const QJsonObject comment = parseDeviceHeaderLine(editor.sourceText());
        // A section found in the header line replaces the robot's whole section; ports are not
        // merged one by one. If the line holds just motorNames, the sensor names still come from
        // the robot.
        for (const QString &key : {u"motorNames"_s, u"sensorNames"_s})
            if (comment.contains(key))
                names.insert(key, comment.value(key));
        return names;
    }
    QJsonObject names;
    if (language == ProgramLanguage::Python)
        names = parsePythonPortBlock(text, robot);
    else if (language == ProgramLanguage::Nxc)
        names = parseNxcPortBlock(text, false);
    else
        names = parseEv3PortBlock(text, false);
    // An object with any section in it counts as found, even if that section is empty, and the
    // robot's names are then not mixed in.
    return names.isEmpty() ? configPortNames(robot) : names;
}

PortEdit applyPortNamesToSource(const PortNamesEditor &editor, const QJsonObject &robot, const QJsonObject &names)
{
    const QString text = editor.plainText();
    const ProgramLanguage language = languageForPath(editor.path());
    // The Python, NXC and EV3 writers take the robot with the new names put in, while the C writer
    // and the Basic check take the bare names.
    const QJsonObject view = portNamesToConfig(robot, names);
    if (isQlNativeProgram(controllerText(robot), language))
        return writeCPortBlock(text, names, controllerText(robot));
    if (language == ProgramLanguage::Python)
        return writePythonPortBlock(text, view, true);
    if (language == ProgramLanguage::Nxc)
        return writeNxcPortBlock(text, view, true);
    if (language == ProgramLanguage::Basic)
        return PortEdit{text, checkBasicPortNames(names), false};
    return writeEv3PortBlock(text, view, true);
}

PortEdit sourceWithDeviceSettings(const PortNamesEditor &editor, const QJsonObject &robot, const QJsonObject &names,
                                  bool namesChanged)
{
    const QString before = editor.plainText();
    PortEdit result = namesChanged ? applyPortNamesToSource(editor, robot, names) : PortEdit{before, {}, false};
    if (!result.error.isEmpty())
        return result;
    const ProgramLanguage language = editor.language();
    if (language != ProgramLanguage::Python && language != ProgramLanguage::Basic
        && !isQlNativeProgram(controllerText(robot), language))
        result.text = writeDeviceSettingsComment(result.text, editor.path(), robot);
    // Compared with the text from before both steps, because the writer's own flag knows nothing
    // of the settings comment added after it.
    result.changed = result.text != before;
    return result;
}

void updateEditorPortNames(PortNamesEditor &editor, const PortEdit &edit, const QJsonObject &names,
                           const QJsonObject &robot)
{
    if (!edit.error.isEmpty())
        return;
    // replaceChangedText derives cursor positions from the old text, so that text is read from the
    // widget at this moment.
    if (edit.changed)
        replaceChangedText(editor.textEdit(), editor.plainText(), edit.text);
    const ProgramLanguage language = editor.language();
    if (language == ProgramLanguage::Basic && !robot.isEmpty()) {
        // A Basic edit carries no names in its text, so they reach the editor through a
        // configuration copy.
        QJsonObject configuration = robot;
        configuration.insert(u"motorNames"_s, names.value(u"motorNames"_s));
        configuration.insert(u"sensorNames"_s, names.value(u"sensorNames"_s));
        editor.setDeviceConfiguration(configuration);
    } else if (!robot.isEmpty()
               && (language == ProgramLanguage::Python || isQlNativeProgram(controllerText(robot), language))) {
        editor.setDeviceConfiguration(robot);
    }
    editor.setPortNames(portNameList(names));
}

} // namespace studio
