#pragma once
// The commands dock's tree: which commands the active program can use, the
// rebuild key that saves needless rebuilds, the order of categories, the
// restored view and the essential-commands filter. The main window's thin
// members refreshCommandTree and applyBasicCommandFilter fill in a
// CommandTreeWindow (the editor's command help answers its help questions).

#include "core/ProgramLanguage.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class QDockWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace studio {

struct Ev3HelpItem
{
    QString name;
    QString category;
    QString subcategory;
    QString sensorKind;
    QString syntax;
    QString description;
    QColor color;
};

struct ArduinoCommandGroup
{
    QString title;
    QStringList names;
};

struct VexCommandTarget
{
    QString key;
    QString name;
    int port = 0;
};

struct VexCommandSection
{
    QString path;
    QList<VexCommandTarget> targets;
    QString selected;
};

// The VEX catalogue with its device-bound commands expanded per device, and
// each tree section's device choice (sections in ascending path order).
struct VexCommandExpansion
{
    QJsonArray commands;
    QList<VexCommandSection> sections;
};

class CommandTreeWindow
{
public:
    virtual ~CommandTreeWindow() = default;
    virtual QTreeWidget *commandsTree() = 0;
    virtual QDockWidget *commandsDock() = 0;
    virtual bool allCommandsShown() = 0; // the basic-commands toggle is on
    virtual QJsonObject robotProfile() = 0;
    virtual ProgramLanguage currentCodeLanguage() = 0;
    virtual QString programPath() = 0;
    virtual bool lightTheme() = 0;
    virtual void setEditorCommands(const QJsonArray &catalog) = 0;
    virtual void hideHelp() = 0;
    virtual bool hasFavorites() = 0;
    virtual void setFavoritesPlatform(const QString &platform) = 0;
    virtual void refreshFavorites() = 0;

    // The command help of the editor.
    virtual bool colouredCommands() = 0;
    virtual QTreeWidgetItem *categoryItem(QTreeWidget *tree, const QString &path, bool byFirstSection) = 0;
    virtual void decorateCategoryItem(QTreeWidgetItem *item, const QString &category, const QColor &color) = 0;
    virtual QString commandSyntax(const QJsonObject &entry) = 0;
    virtual QString commandExample(const QJsonObject &entry) = 0;
    virtual QString commandCategory(const QJsonObject &entry, const QString &controller) = 0;
    virtual QJsonArray controlSnippets(ProgramLanguage language) = 0;
    virtual bool isEssentialCommand(const QString &platform, const QString &key) = 0;

    // Catalogues of other subsystems.
    virtual QJsonArray basicCatalog() = 0;
    virtual QJsonArray ev3PythonCatalog() = 0;
    virtual QList<Ev3HelpItem> basicEv3Help() = 0;
    virtual QJsonArray arduinoReferenceCommands() = 0;
    virtual QList<ArduinoCommandGroup> essentialArduinoGroups() = 0;

    // VEX IQ robots (the builds' VEX catalogue services).
    virtual QJsonArray vexCatalog(const QJsonObject &robot, bool python) = 0;
    virtual VexCommandExpansion expandVexDeviceCommands(const QJsonArray &catalog, bool all,
                                                        const QHash<QString, QString> &choices) = 0;
    virtual QString canonicalVexCommandId(const QString &id) = 0;
    virtual QIcon vexCommandIcon(const QJsonObject &entry, const QColor &color) = 0;
    virtual QColor themedCategoryColor(const QString &category) = 0;
    // Runs refreshCommandTree from the event loop (a zero-delay single shot).
    virtual void scheduleRefresh() = 0;
};

// Kept by the window for its lifetime.
struct CommandTreeState
{
    QHash<QString, QJsonArray> boardCatalogs;
    // Choice key (controller context "/" program path) → section path → target key.
    QHash<QString, QHash<QString, QString>> vexChoices;
    QString resourceFolder; // the "quelta" resource folder; empty: the installation's
    QString applicationFolder;
};

QString commandControllerContext(const QJsonObject &robot, ProgramLanguage codeLanguage, const QString &programPath);
QString commandTreeRebuildKey(const QString &controllerContext, bool coloured, bool light);
QString commandDockTitle(const QJsonObject &robot, ProgramLanguage codeLanguage, const QString &programPath);
QString commandFavoritesPlatform(const QJsonObject &robot, ProgramLanguage codeLanguage, const QString &programPath);
QString essentialPlatformWord(const QString &controllerContext);

void refreshCommandTree(CommandTreeWindow &window, CommandTreeState &state);
// Rewrites stored VEX favourites to their canonical ids; writes only on change.
void cleanVexFavorites(CommandTreeWindow &window, const QString &controller);
void applyBasicCommandFilter(CommandTreeWindow &window);

} // namespace studio
