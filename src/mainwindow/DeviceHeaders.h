#pragma once

// Which open program gets which device or port-name block, all or nothing:
// the window describes its code tabs, the planner asks the writers and
// returns every change, or the first failure and none.

#include "core/ProgramKind.h"
#include "core/ProgramLanguage.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace studio {

struct HeaderTab
{
    QString path;                                    // absolute
    ProgramLanguage language = ProgramLanguage::Cpp; // the editor's language
    QString text;                                    // the editor's source text
    int robotId = -1;                                // the robot that runs it, -1 none
    ProgramKind kind;                                // programKinds of that robot
    QJsonObject robot;                               // that robot's record; empty for -1
};

enum class HeaderWriter { Ev3Cpp, Python, Nxc, VexSection };

// Writes one block: the new text and whether it changed, or an error.
using HeaderWriterFunction = std::function<bool(HeaderWriter writer, const QString &text, const QJsonObject &robot,
                                                bool python, QString *out, bool *changed, QString *error)>;

struct HeaderPlan
{
    bool ok = true;
    QString error;
    bool vexError = false;           // the failure came from the VEX section
    QList<int> editTabs;             // index into the tabs
    QStringList editTexts;           // their new texts
    QList<int> vexConfigurationTabs; // VEX C++ tabs that take the robot's configuration
    QList<QJsonObject> vexConfigurations;
};

HeaderPlan planDeviceHeaders(const QList<HeaderTab> &tabs, const HeaderWriterFunction &write);

} // namespace studio
