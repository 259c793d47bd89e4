#pragma once
// The command help's half of what the commands tree asks its window:
// categories and their items, syntax, examples, control snippets, essential
// commands, the EV3 help branch, the favourites section and the EV3 Python
// catalogue. The window adds the rest (its program and robot, the other
// subsystems' catalogues).

#include "sources/CommandTreeRebuild.h"

#include <QPointer>

class QMainWindow;

namespace studio {

class CommandFavorites;

// The EV3 Python catalogue from the EV3 Python function list ({name,
// catalog} records), described by the built-in EV3 help.
QJsonArray ev3PythonCommandCatalog(const QJsonArray &functions);

class CommandHelpTreeWindow : public CommandTreeWindow
{
public:
    // `favorites` may be null: the window then has no favourites section.
    CommandHelpTreeWindow(QMainWindow *window, CommandFavorites *favorites);

    bool lightTheme() override;
    void hideHelp() override;
    bool hasFavorites() override;
    void setFavoritesPlatform(const QString &platform) override;
    void refreshFavorites() override;

    bool colouredCommands() override;
    QTreeWidgetItem *categoryItem(QTreeWidget *tree, const QString &path, bool byFirstSection) override;
    void decorateCategoryItem(QTreeWidgetItem *item, const QString &category, const QColor &color) override;
    QString commandSyntax(const QJsonObject &entry) override;
    QString commandExample(const QJsonObject &entry) override;
    QString commandCategory(const QJsonObject &entry, const QString &controller) override;
    QJsonArray controlSnippets(ProgramLanguage language) override;
    bool isEssentialCommand(const QString &platform, const QString &key) override;
    QList<Ev3HelpItem> basicEv3Help() override;
    QColor themedCategoryColor(const QString &category) override;

    QJsonArray ev3PythonCatalog() override;
    // The EV3 Python function list of the installation.
    virtual QJsonArray ev3PythonFunctions() = 0;

private:
    QPointer<QMainWindow> window;
    QPointer<CommandFavorites> favorites;
};

} // namespace studio
