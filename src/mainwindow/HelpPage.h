#pragma once

// The help page of the current controller, as the main window's help window
// shows it: the quick-start page for the EV3, otherwise a title, a paragraph
// about the controller, the key line and the controller's commands.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace studio {

struct HelpPageInput
{
    QJsonObject robot;                                       // the robot profile of the current program
    QString quickStartPath;                                  // docs/QUICK_START_RU.html
    bool light = false;                                      // the light theme's colours
    QJsonArray commands;                                     // the controller's command catalogue
    std::function<QString(const QJsonObject &)> commandHelp; // one entry's help HTML
};

// The quick-start page's dark colours replaced by the light theme's, in any case.
QString lightHelpColours(QString html);
QString helpPageHtml(const HelpPageInput &input);

} // namespace studio
