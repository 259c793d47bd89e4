/*
 * Answers the commands tree by passing its questions on to the CommandBrowser functions, the
 * favourites object and the built-in EV3 help, converting help records into the tree's own types
 * on the way. The Python catalogue starts at ev3PythonCatalog(), which takes the function list
 * from the subclass and hands it on with two lookup callbacks. The main window and the favourites
 * are QPointers, so they turn null when their objects are destroyed, and the methods that call
 * through them check first.
 */
#include "editor/CommandHelpTree.h"

#include "editor/CommandCategories.h"
#include "editor/CommandDocks.h"
#include "editor/CommandFavorites.h"
#include "editor/CommandSnippets.h"
#include "editor/CommandTree.h"
#include "editor/Ev3CommandHelp.h"
#include "core/RobotKinds.h"
#include "sources/CommandCatalog.h"

#include <QMainWindow>

namespace studio {

QJsonArray ev3PythonCommandCatalog(const QJsonArray &functions)
{
    // A name outside the basic set yields nullopt, so findEv3CommandHelp is asked only about names
    // that passed the check.
    const auto help = [](const QString &name) -> std::optional<Ev3HelpText> {
        if (!isBasicEv3Command(name))
            return std::nullopt;
        const Ev3CommandHelp entry = findEv3CommandHelp(name);
        return Ev3HelpText{entry.category,  entry.sensorGroup, entry.title,
                           entry.signature, entry.snippet,     entry.description};
    };
    const auto essential = [](const QString &name) {
        return CommandBrowser::isEssentialCommand(controllerKey(Controller::Ev3), name);
    };
    // Three arguments select the overload that takes callbacks, so this is not a recursive call.
    return ev3PythonCommandCatalog(functions, help, essential);
}

CommandHelpTreeWindow::CommandHelpTreeWindow(QMainWindow *window, CommandFavorites *favorites)
    : window(window)
    , favorites(favorites)
{}

bool CommandHelpTreeWindow::lightTheme()
{
    return catalogLightTheme();
}

void CommandHelpTreeWindow::hideHelp()
{
    if (window)
        CommandBrowser::hideHelp(window);
}

bool CommandHelpTreeWindow::hasFavorites()
{
    return favorites != nullptr;
}

void CommandHelpTreeWindow::setFavoritesPlatform(const QString &platform)
{
    if (favorites)
        favorites->setPlatform(platform);
}

void CommandHelpTreeWindow::refreshFavorites()
{
    if (favorites)
        favorites->refresh();
}

bool CommandHelpTreeWindow::colouredCommands()
{
    return CommandBrowser::colouredCommands();
}

// The flag is ignored: both values give the same item.
QTreeWidgetItem *CommandHelpTreeWindow::categoryItem(QTreeWidget *tree, const QString &path, bool)
{
    return CommandBrowser::categoryItem(tree, path);
}

void CommandHelpTreeWindow::decorateCategoryItem(QTreeWidgetItem *item, const QString &category, const QColor &color)
{
    CommandBrowser::decorateCategoryItem(item, category, color);
}

QString CommandHelpTreeWindow::commandSyntax(const QJsonObject &entry)
{
    return CommandBrowser::commandSyntax(entry);
}

QString CommandHelpTreeWindow::commandExample(const QJsonObject &entry)
{
    return CommandBrowser::commandExample(entry);
}

QString CommandHelpTreeWindow::commandCategory(const QJsonObject &entry, const QString &controller)
{
    return CommandBrowser::commandCategory(entry, controller);
}

QJsonArray CommandHelpTreeWindow::controlSnippets(ProgramLanguage language)
{
    return CommandBrowser::controlSnippets(language);
}

bool CommandHelpTreeWindow::isEssentialCommand(const QString &platform, const QString &key)
{
    return CommandBrowser::isEssentialCommand(platform, key);
}

QList<Ev3HelpItem> CommandHelpTreeWindow::basicEv3Help()
{
    QList<Ev3HelpItem> items;
    // The braces fill Ev3HelpItem by position, so this order has to follow the order of its
    // fields.
    for (const Ev3CommandHelp &help : basicEv3Commands())
        items << Ev3HelpItem{help.name,      help.category,    help.sensorGroup, help.sensorCategory,
                             help.signature, help.description, help.color};
    return items;
}

QColor CommandHelpTreeWindow::themedCategoryColor(const QString &category)
{
    // The studio:: prefix is required: inside the class the plain name finds this one-argument
    // member, which hides the namespace function.
    return studio::themedCategoryColor(categoryColor(category), catalogLightTheme());
}

QJsonArray CommandHelpTreeWindow::ev3PythonCatalog()
{
    return ev3PythonCommandCatalog(ev3PythonFunctions());
}

} // namespace studio
