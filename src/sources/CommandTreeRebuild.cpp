/*
 * Fills the window's command tree for the current robot, language and program, and hides what is
 * not essential when only the basic commands are wanted. refreshCommandTree makes a short-lived
 * TreeRebuild, which stops early if the key stored on the tree equals the fresh one. Otherwise it
 * notes the view, clears the tree, fills it from the Arduino groups, a catalogue or the EV3 help,
 * adds control snippets, and restores view and filter. Board catalogues and VEX choices outlive a
 * rebuild in CommandTreeState. Item data roles carry keys and entries from the filling steps to
 * ordering, restoring and filtering.
 */
#include "sources/CommandTreeRebuild.h"
#include "core/RobotKinds.h"

#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "projects/ProgramKinds.h"
#include "sources/CommandCatalog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPalette>
#include <QSettings>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace studio {
namespace {

// The key is "ql:" or "ino:" plus a command id, or the bare name of an EV3 help item. The
// favourites and category path roles are only read in this code; an unset role reads as false or
// empty.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kEntryRole = Qt::UserRole + 2;
constexpr int kFavoritesRole = Qt::UserRole + 40;
constexpr int kFavoriteCopyRole = Qt::UserRole + 41;
constexpr int kCategoryPathRole = Qt::UserRole + 43;
// Used as a category path and compared as text when sorting, so it must stay the untranslated
// form.
const QString kLoops = u"Циклы, условия и функции"_s;

// The controller text and kind, where a record without one counts as EV3.
QString controllerText(const QJsonObject &robot)
{
    // The default applies when the value is absent or not a string; an empty string stays empty.
    return robot.value(u"controller"_s).toString(controllerKey(Controller::Ev3));
}

std::optional<Controller> controllerKind(const QJsonObject &robot)
{
    return robotController(robot, Controller::Ev3);
}

bool isQuelta(const QJsonObject &robot)
{
    return recordPlatform(robot) == RobotPlatform::Quelta;
}

QString displayPath(const QTreeWidgetItem *item)
{
    // Built from the root down, as in "Motors / Speed". The path identifies an item across a
    // rebuild, so an item whose label or parent changes loses its kept expansion.
    QStringList parts;
    for (; item; item = item->parent())
        parts.prepend(item->text(0));
    return parts.join(u" / "_s);
}

void walk(QTreeWidgetItem *item, const std::function<void(QTreeWidgetItem *)> &visit)
{
    // The parent is visited before its children, and the child count is read anew at each step, so
    // a visitor must not add or remove items.
    visit(item);
    for (int i = 0; i < item->childCount(); ++i)
        walk(item->child(i), visit);
}

void walkTree(QTreeWidget *tree, const std::function<void(QTreeWidgetItem *)> &visit)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), visit);
}

QJsonObject readTreeFile(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    // Above 4 MiB, or when unreadable, the file counts as empty; the commands then go to their own
    // categories instead of places in the tree.
    if (!info.isFile() || info.size() > 4 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? document.object() : QJsonObject();
}

QString firstSection(const QString &path)
{
    return path.section(u" / "_s, 0, 0);
}

} // namespace

QString commandControllerContext(const QJsonObject &robot, ProgramLanguage language, const QString &programPath)
{
    const QString controller = controllerText(robot);
    // The result reads prefix, controller, variant, as in "quelta/T2" for a program that is not
    // native. essentialPlatformWord takes this text apart again, so the order of the parts and the
    // slashes must be kept.
    QString prefix = u"lego/"_s;
    if (isArduinoUnoRobot(robot))
        prefix = u"arduino/"_s;
    else if (isQuelta(robot))
        prefix = u"quelta/"_s;
    else if (isVexRobot(robot))
        prefix = u"vex/"_s;
    QString variant;
    // SPIKE is told apart by its profile, not by the language, so it is tested before the language
    // variants.
    if (controllerKind(robot) == Controller::Spike)
        variant = u"/"_s + spikeProfile(robot);
    else if (isVexRobot(robot) || isQlNativeProgram(controller, language))
        variant = u"/"_s + programLanguageKey(language);
    else if (controllerKind(robot) == Controller::Ev3 && language == ProgramLanguage::Basic)
        variant = u"/basic"_s;
    else if (isEv3PythonProgram(robot, programPath))
        variant = u"/python"_s;
    return prefix + controller + variant;
}

QString commandTreeRebuildKey(const QString &context, bool coloured, bool light)
{
    // Icons and colours are set while items are built, so a change of colouring or theme has to
    // change the key to bring about a rebuild.
    return context + (coloured ? u"/coloured"_s : u"/monochrome"_s) + (light ? u"/light"_s : u"/dark"_s);
}

QString commandDockTitle(const QJsonObject &robot, ProgramLanguage language, const QString &programPath)
{
    const QString controller = controllerText(robot);
    if (isArduinoUnoRobot(robot))
        return Localization::tr("Команды Arduino Uno");
    if (isVexRobot(robot))
        return Localization::tr("Команды VEX IQ");
    if (isQuelta(robot)) {
        // The controller is joined outside the translated text, so one translation serves all the
        // boards.
        QString title = Localization::tr("Команды QUELTA · ") + controller;
        if (isQlNativeProgram(controller, language))
            title += language == ProgramLanguage::Cpp ? u" · C++"_s : u" · C"_s;
        return title;
    }
    if (controllerKind(robot) == Controller::Spike)
        return Localization::tr("Команды SPIKE · %1").arg(usesPybricks(robot) ? u"Pybricks"_s : u"LEGO SPIKE App 3"_s);
    if (controllerKind(robot) == Controller::Ev3 && language == ProgramLanguage::Basic)
        return Localization::tr("Команды BASIC для EV3");
    if (isEv3PythonProgram(robot, programPath))
        return Localization::tr("Команды Python для EV3");
    return Localization::tr("Команды LEGO · ") + controller;
}

QString commandFavoritesPlatform(const QJsonObject &robot, ProgramLanguage language, const QString &programPath)
{
    // EV3 under Python or BASIC and SPIKE under Pybricks get words of their own, which keeps their
    // favourites apart from those of the plain controller.
    if (isEv3PythonProgram(robot, programPath))
        return u"EV3-Python"_s;
    if (controllerKind(robot) == Controller::Ev3 && language == ProgramLanguage::Basic)
        return u"EV3-BASIC"_s;
    if (usesPybricks(robot))
        return u"SPIKE-Pybricks"_s;
    return controllerText(robot);
}

QString essentialPlatformWord(const QString &context)
{
    if (context.startsWith(u"arduino/"_s))
        return u"Arduino"_s;
    if (context.startsWith(u"quelta/"_s))
        return u"QUELTA"_s;
    // A tree that has not been built yet has no context and counts as EV3.
    if (context.isEmpty())
        return u"EV3"_s;
    // The second part is the controller, so "quelta/T2" would give "T2" here had the prefix not
    // been caught above.
    return context.section(u'/', 1, 1);
}

namespace {

// The view of the tree kept across a rebuild for the same controller: the
// expanded categories, the current command and the scroll position.
struct KeptView
{
    bool kept = false;
    QSet<QString> expanded;
    QString currentKey;
    // Tells a favourite copy from its original, since the key alone does not say which of the two
    // was current.
    bool currentCopy = false;
    int scroll = 0;
};

// One rebuild of the command tree for the robot, language and program the
// window shows.
class TreeRebuild
{
public:
    TreeRebuild(CommandTreeWindow &window, CommandTreeState &state, QTreeWidget *tree)
        : window(window)
        , state(state)
        , tree(tree)
        , robot(window.robotProfile())
        , controller(controllerText(robot))
        , language(window.currentCodeLanguage())
        , path(window.programPath())
        , native(isQlNativeProgram(controller, language))
        , quelta(isQuelta(robot))
        , vex(isVexRobot(robot))
    {}
    void run();

private:
    void loadNativeCatalog();
    QString rebuildKey() const;
    bool upToDate(const QString &key);
    KeptView keepView(bool sameController) const;
    void clearTree(const QString &key);
    void collectSnippets();
    QTreeWidgetItem *addUnder(const QString &categoryPath, const QString &label);
    void addArduinoCommands();
    void addCatalogCommands();
    QJsonArray catalogCommands(bool basic, bool ev3Python);
    void acceptCommands(const QJsonArray &catalog);
    void addCommand(const QJsonObject &entry, const QString &categoryPath);
    void placeByTreeFile();
    void addTargetChooser(const VexCommandSection &section);
    void orderTopLevel();
    void addEv3Help();
    void addSnippets();
    void orderQueltaLoops();
    void restoreView(const KeptView &view);

    CommandTreeWindow &window;
    CommandTreeState &state;
    QTreeWidget *tree;
    // Members are initialised in the order declared here: `controller` needs `robot`, and `native`
    // needs `controller` and `language`, so moving them would read unset values. The robot is a
    // snapshot for the whole rebuild.
    const QJsonObject robot;
    const QString controller;
    const ProgramLanguage language;
    const QString path;
    const bool native;
    const bool quelta;
    const bool vex;
    QString context;
    QString choiceKey; // the VEX target choices' key
    QHash<QString, QString> choices;
    QJsonArray snippets;
    // Catalogue commands with one of these ids are left out, since the control snippets already
    // show them.
    QSet<QString> snippetIds;
    QStringList topLabels; // the order of the top categories, where a tree file gives one
    // The catalogue's commands shown, by tree or plain id, and those placed.
    QList<QJsonObject> accepted;
    QHash<QString, int> index;
    // Holds plain ids even for a native program, where `index` is keyed by tree ids.
    QSet<QString> placed;
    // Stays empty except on VEX, so the loop that adds target choosers does nothing for other
    // robots.
    VexCommandExpansion expansion;
};

void TreeRebuild::run()
{
    // Comes before the up-to-date test, so the editor receives the board's commands on every
    // refresh, and the cache is filled by the time catalogCommands reads it.
    if (native)
        loadNativeCatalog();
    context = commandControllerContext(robot, language, path);
    const QString previousContext = tree->property("commandControllerContext").toString();
    // Help left open from another controller or language is closed; on the first build there is no
    // earlier context to compare.
    if (!previousContext.isEmpty() && previousContext != context)
        window.hideHelp();
    choiceKey = context + u'/' + path;
    choices = state.vexChoices.value(choiceKey);
    const QString key = rebuildKey();
    if (upToDate(key))
        return;
    // Has to precede clearTree, which destroys the items being noted. The context can be the same
    // although the key differs, for instance after a theme change.
    const KeptView view = keepView(previousContext == context);
    // Holds back the tree's own signals until run() returns, so clearing, filling and restoring
    // the current item are not reported as user actions.
    const QSignalBlocker blocker(tree);
    clearTree(key);
    const bool basic = controllerKind(robot) == Controller::Ev3 && language == ProgramLanguage::Basic;
    const bool ev3Python = isEv3PythonProgram(robot, path);
    if (!basic)
        snippets = window.controlSnippets(language);
    // The ids must be known before acceptCommands filters the catalogue by them.
    collectSnippets();
    if (isArduinoUnoRobot(robot))
        addArduinoCommands();
    else if (basic || ev3Python || quelta || vex || controllerKind(robot) == Controller::Spike
             || controllerKind(robot) == Controller::Nxt) {
        acceptCommands(catalogCommands(basic, ev3Python));
        addCatalogCommands();
    } else
        addEv3Help();
    // Follows the catalogue so that a snippet can join a category the commands have already
    // created.
    addSnippets();
    if (quelta && !native)
        orderQueltaLoops();
    if (window.hasFavorites()) {
        // Stored ids are brought to their canonical form before the favourites are refreshed from
        // the settings.
        if (vex)
            cleanVexFavorites(window, controller);
        window.setFavoritesPlatform(commandFavoritesPlatform(robot, language, path));
        window.refreshFavorites();
    }
    // Comes last so that snippets and favourites also take part in restoring the current item and
    // in the filter.
    restoreView(view);
}

// A board's own program edits with the board's commands, loaded once.
void TreeRebuild::loadNativeCatalog()
{
    // Testing for the key, not for content, means that an empty catalogue is remembered too.
    // Reference HTML is not asked for, because the board entries would not carry it over.
    if (!state.boardCatalogs.contains(controller)) {
        const CatalogLocation location{state.applicationFolder};
        state.boardCatalogs.insert(
            controller, t2cBoardCommandCatalog(loadCommandCatalog(programLanguageKey(language), robot, false, location),
                                               controller, location));
    }
    window.setEditorCommands(state.boardCatalogs.value(controller));
}

// What the tree shows depends on; a VEX tree on its devices and target
// choices as well.
QString TreeRebuild::rebuildKey() const
{
    QString key = commandTreeRebuildKey(context, window.colouredCommands(), window.lightTheme());
    if (vex) {
        // QJsonObject keeps its keys sorted while QHash iterates in no fixed order. Going through
        // the object gives equal choices equal text, so the key does not change by chance and
        // force a rebuild.
        QJsonObject stored;
        for (auto it = choices.begin(); it != choices.end(); ++it)
            stored.insert(it.key(), it.value());
        // Only VEX puts the full or basic setting in the key, because its device expansion depends
        // on it; elsewhere applyBasicCommandFilter just hides or shows the existing items.
        key += u'/' + choiceKey + (window.allCommandsShown() ? u"/full"_s : u"/basic"_s) + u'/'
               + QString::fromUtf8(QJsonDocument(deviceConfiguration(robot, false)).toJson(QJsonDocument::Compact))
               + u'/' + QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
    }
    return key;
}

// True when the tree already shows `key`; the favourites column is redrawn
// when it has lost its width.
bool TreeRebuild::upToDate(const QString &key)
{
    if (tree->property("platformContext").toString() != key)
        return false;
    // A favourites column that is missing, hidden or outside 20 to 48 pixels is restored without
    // rebuilding the tree.
    if (window.hasFavorites()
        && (tree->columnCount() < 2 || tree->isColumnHidden(1) || tree->columnWidth(1) < 20
            || tree->columnWidth(1) > 48))
        window.refreshFavorites();
    return true;
}

KeptView TreeRebuild::keepView(bool sameController) const
{
    KeptView view;
    view.kept = sameController;
    view.scroll = tree->verticalScrollBar()->value();
    if (!sameController)
        return view;
    // Paths are kept instead of item pointers, which would dangle once the tree is cleared.
    walkTree(tree, [&view](QTreeWidgetItem *item) {
        if (item->isExpanded())
            view.expanded.insert(displayPath(item));
    });
    if (QTreeWidgetItem *current = tree->currentItem()) {
        view.currentKey = current->data(0, kKeyRole).toString();
        view.currentCopy = current->data(0, kFavoriteCopyRole).toBool();
    }
    return view;
}

void TreeRebuild::clearTree(const QString &key)
{
    // applyBasicCommandFilter reads this property to find its platform word, so it must be set
    // before the view is restored.
    tree->setProperty("commandControllerContext", context);
    tree->setProperty("platformContext", key);
    tree->clear();
    if (QDockWidget *dock = window.commandsDock())
        dock->setWindowTitle(commandDockTitle(robot, language, path));
}

void TreeRebuild::collectSnippets()
{
    for (const QJsonValue &value : std::as_const(snippets))
        snippetIds.insert(value.toObject().value(u"id"_s).toString());
}

QTreeWidgetItem *TreeRebuild::addUnder(const QString &categoryPath, const QString &label)
{
    // An empty path, or a category that cannot be had, puts the item at the top level instead of
    // losing it.
    QTreeWidgetItem *parent = categoryPath.isEmpty() ? nullptr : window.categoryItem(tree, categoryPath, quelta);
    return parent ? new QTreeWidgetItem(parent, {label}) : new QTreeWidgetItem(tree, {label});
}

// The essential groups of the Arduino reference, each command once.
void TreeRebuild::addArduinoCommands()
{
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &value : window.arduinoReferenceCommands()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(u"name"_s).toString();
        // The first entry of a name that has a snippet wins; one without a snippet does not block
        // a later one.
        if (!byName.contains(name) && !entry.value(u"snippet"_s).toString().isEmpty())
            byName.insert(name, entry);
    }
    for (const ArduinoCommandGroup &group : window.essentialArduinoGroups()) {
        const QString categoryPath = u"Основные команды / "_s + group.title;
        for (const QString &name : group.names) {
            if (!byName.contains(name))
                continue;
            const QJsonObject entry = byName.value(name);
            QTreeWidgetItem *item = addUnder(categoryPath, window.commandSyntax(entry));
            // The "ino:" prefix makes the filter judge this item by the entry's name instead of
            // its id.
            item->setData(0, kKeyRole, u"ino:"_s + entry.value(u"id"_s).toString());
            item->setData(0, kEntryRole, entry);
            window.decorateCategoryItem(item, categoryPath, QColor());
            item->setToolTip(0, Localization::translate(entry.value(u"description"_s).toString()));
        }
    }
}

// The program's catalogue; on VEX with the commands of each device expanded.
QJsonArray TreeRebuild::catalogCommands(bool basic, bool ev3Python)
{
    // The order of the tests matters: a native program is also a Quelta one and must take the
    // board catalogue, which loadNativeCatalog has put in the state.
    QJsonArray catalog =
        native      ? state.boardCatalogs.value(controller)
        : basic     ? window.basicCatalog()
        : ev3Python ? window.ev3PythonCatalog()
        : vex       ? window.vexCatalog(robot, language == ProgramLanguage::Python)
              : loadCommandCatalog(programLanguageKey(language), robot, true, CatalogLocation{state.applicationFolder});
    if (vex) {
        // The expansion replaces the plain catalogue and also carries the sections that
        // addCatalogCommands later gives a chooser.
        expansion = window.expandVexDeviceCommands(catalog, window.allCommandsShown(), choices);
        catalog = expansion.commands;
    }
    return catalog;
}

// The commands shown: visible, with a snippet, not a control snippet, and on
// Quelta for this controller.
void TreeRebuild::acceptCommands(const QJsonArray &catalog)
{
    for (const QJsonValue &value : catalog) {
        const QJsonObject entry = value.toObject();
        // A missing `visible` counts as true, whereas on Quelta a missing `controllers` list
        // rejects the command.
        if (entry.value(u"visible"_s).toBool(true) == false || snippetIds.contains(entry.value(u"id"_s).toString())
            || entry.value(u"snippet"_s).toString().isEmpty()
            || (quelta && !entry.value(u"controllers"_s).toArray().contains(QJsonValue(controller))))
            continue;
        // Native ids read "t2c.motorStop" while the tree file is matched by ids like
        // "motors.motorStop", hence the tree id. An entry without one is still accepted and goes
        // to its own category.
        const QString indexKey = entry.value(native ? u"treeId"_s : u"id"_s).toString();
        if (!indexKey.isEmpty())
            index.insert(indexKey, int(accepted.size()));
        accepted.append(entry);
    }
}

// The accepted commands where the tree file places them, the rest in their
// categories; VEX device sections get their target choosers.
void TreeRebuild::addCatalogCommands()
{
    // The tree file is served first; the loop below then adds only what it did not place, along
    // with any id not yet shown.
    if (quelta)
        placeByTreeFile();
    for (const QJsonObject &entry : std::as_const(accepted)) {
        if (placed.contains(entry.value(u"id"_s).toString()))
            continue;
        addCommand(entry, vex ? entry.value(u"category"_s).toString() : window.commandCategory(entry, controller));
    }
    // By now the sections hold their commands, and each chooser is inserted above them as the
    // first row.
    for (const VexCommandSection &section : std::as_const(expansion.sections))
        addTargetChooser(section);
    if (!topLabels.isEmpty())
        orderTopLevel();
}

void TreeRebuild::addCommand(const QJsonObject &entry, const QString &categoryPath)
{
    const QString label = entry.value(u"displayCode"_s).toString().isEmpty() ? window.commandSyntax(entry)
                                                                             : entry.value(u"displayCode"_s).toString();
    QTreeWidgetItem *item = addUnder(categoryPath, label);
    item->setData(0, kKeyRole, u"ql:"_s + entry.value(u"id"_s).toString());
    item->setData(0, kEntryRole, entry);
    // Quelta decorates by the top category, so everything under "Motors / Speed" follows "Motors".
    window.decorateCategoryItem(item, quelta ? firstSection(categoryPath) : categoryPath, QColor());
    if (vex) {
        // With colouring off the icon takes the palette's text colour, which keeps it readable in
        // both light and dark themes.
        const QColor color = window.colouredCommands() ? window.themedCategoryColor(categoryPath)
                                                       : tree->palette().color(QPalette::Text);
        const QIcon icon = window.vexCommandIcon(entry, color);
        if (!icon.isNull())
            item->setIcon(0, icon);
    }
    item->setToolTip(0, label + u'\n' + Localization::translate(entry.value(u"description"_s).toString()));
    // Recorded for every command added, so neither the tree file nor the category loop shows an id
    // twice.
    placed.insert(entry.value(u"id"_s).toString());
}

// Quelta's commands in the controller's tree of the resource file (T2's
// where it has none), whose top labels order the top categories.
void TreeRebuild::placeByTreeFile()
{
    // A resource folder given in the state is used as it is; "quelta" is not appended to it.
    const QString folder = state.resourceFolder.isEmpty()
                               ? CatalogLocation{state.applicationFolder}.resourceFolder(u"quelta"_s)
                               : state.resourceFolder;
    const QJsonObject trees = readTreeFile(folder + u"/command-trees.json"_s);
    QJsonArray nodes = trees.value(controller).toArray();
    if (nodes.isEmpty())
        nodes = trees.value(u"T2"_s).toArray();
    for (const QJsonValue &node : std::as_const(nodes))
        topLabels.append(node.toObject().value(u"label"_s).toString());
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const QJsonArray &, const QString &, int)> place = [&](const QJsonArray &list, const QString &at,
                                                                              int depth) {
        // Bounds the recursion, so a file nested too deeply loses its lowest levels instead of
        // exhausting the stack.
        if (depth > 64)
            return;
        for (const QJsonValue &value : list) {
            const QJsonObject node = value.toObject();
            const QJsonArray children = node.value(u"children"_s).toArray();
            if (!children.isEmpty()) {
                const QString label = node.value(u"label"_s).toString();
                // The path grows with each level: "Motors" at the top, then "Motors / Speed". A
                // node with children is a category, and any command id on it is ignored.
                place(children, at.isEmpty() ? label : at + u" / "_s + label, depth + 1);
                continue;
            }
            // The index holds no empty key, so an empty category or a node without a command id
            // finds -1 and adds nothing.
            const int found = int(index.value(node.value(u"commandId"_s).toString(), -1));
            // A command named twice in the tree file stays at its first place.
            if (found >= 0 && !placed.contains(accepted.at(found).value(u"id"_s).toString()))
                addCommand(accepted.at(found), at);
        }
    };
    place(nodes, QString(), 0);
}

// The device a VEX section's commands go to, chosen in a row at its top;
// a choice is kept per program and rebuilds the tree.
void TreeRebuild::addTargetChooser(const VexCommandSection &section)
{
    QTreeWidgetItem *category = window.categoryItem(tree, section.path, false);
    if (!category)
        return;
    auto *row = new QTreeWidgetItem;
    // Enabled but not selectable, so the row can hold the chooser without becoming a command the
    // user picks.
    row->setFlags(Qt::ItemIsEnabled);
    category->insertChild(0, row);
    // Has an effect only once the row belongs to a tree, hence after insertChild.
    row->setFirstColumnSpanned(true);
    auto *chooser = new QComboBox;
    chooser->setObjectName(u"vexCommandTarget"_s);
    chooser->setProperty("vexTargetSection", section.path);
    chooser->setAccessibleName(Localization::tr("Устройство для команд") + u" · "_s
                               + Localization::translate(section.path.section(u" / "_s, -1)));
    chooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const VexCommandTarget &target : section.targets) {
        QString text = target.key == u"inertial:0" ? Localization::tr("Встроенный инерциальный датчик") : target.name;
        // A port below 1 means that there is none to show; otherwise a target "Arm" on port 3
        // reads "Arm · порт 3".
        if (target.port >= 1)
            text = Localization::tr("%1 · порт %2").arg(text).arg(target.port);
        chooser->addItem(text, target.key);
        // If no target matches the section's selection, the combo box stays on its first item.
        if (target.key == section.selected)
            chooser->setCurrentIndex(chooser->count() - 1);
    }
    // With a single target there is nothing to choose, and the box only shows where the commands
    // go.
    chooser->setEnabled(section.targets.size() >= 2);
    // The slot runs long after this TreeRebuild is gone, so it captures the window, the state and
    // copies of the texts, not `this`. Window and state must outlive the chooser.
    CommandTreeWindow *owner = &window;
    CommandTreeState *kept = &state;
    const QString sectionPath = section.path;
    // Connected after the list is filled, so setting the initial index is not stored as a user's
    // choice.
    QObject::connect(chooser, &QComboBox::currentIndexChanged, chooser,
                     [owner, kept, choiceKey = choiceKey, sectionPath, chooser] {
                         kept->vexChoices[choiceKey].insert(sectionPath, chooser->currentData().toString());
                         owner->hideHelp();
                         // Schedules the refresh instead of rebuilding here, since a rebuild
                         // clears the tree along with the chooser whose signal is being handled.
                         owner->scheduleRefresh();
                     });
    tree->setItemWidget(row, 0, chooser);
}

// The top categories in the tree file's order, the loops category after
// any it does not name.
void TreeRebuild::orderTopLevel()
{
    QList<QTreeWidgetItem *> items;
    // Taking items out loses their expansion and row widgets. restoreView brings the expansion
    // back later, and only VEX trees, which have no top labels, contain row widgets.
    while (tree->topLevelItemCount() > 0)
        items.append(tree->takeTopLevelItem(0));
    const auto rank = [this](QTreeWidgetItem *item) {
        // The stored path is preferred, as the visible text may differ from it; the labels are
        // compared with paths.
        const QString categoryPath = item->data(0, kCategoryPathRole).toString().isEmpty()
                                         ? item->text(0)
                                         : item->data(0, kCategoryPathRole).toString();
        const int at = int(topLabels.indexOf(categoryPath));
        if (at >= 0)
            return at;
        // With three labels the named categories rank 0 to 2, unnamed ones 3 and the loops
        // category 4, unless the tree file names it. The stable sort keeps equal ranks in the
        // order they were added.
        return int(topLabels.size()) + (categoryPath == kLoops ? 1 : 0);
    };
    std::stable_sort(items.begin(), items.end(),
                     [&rank](QTreeWidgetItem *a, QTreeWidgetItem *b) { return rank(a) < rank(b); });
    tree->addTopLevelItems(items);
}

void TreeRebuild::addEv3Help()
{
    for (const Ev3HelpItem &help : window.basicEv3Help()) {
        QString categoryPath = help.category;
        // Sensor help always gets a second level, with a general group for entries that have no
        // subcategory.
        if (help.category == u"Датчики")
            categoryPath += u" / "_s + (help.subcategory.isEmpty() ? u"Общие"_s : help.subcategory);
        QTreeWidgetItem *item = addUnder(categoryPath, help.syntax);
        // The bare name is stored without a prefix or an entry, so the filter hands it to
        // isEssentialCommand as it is.
        item->setData(0, kKeyRole, help.name);
        window.decorateCategoryItem(item, help.sensorKind.isEmpty() ? categoryPath : help.sensorKind, help.color);
        item->setToolTip(0, help.syntax + u'\n' + Localization::translate(help.description));
    }
}

// The control snippets; a Quelta script's all under the loops category.
void TreeRebuild::addSnippets()
{
    const bool queltaScript = quelta && !native;
    for (const QJsonValue &value : std::as_const(snippets)) {
        QJsonObject snippet = value.toObject();
        // Changes a copy, and that copy is what the item stores; `snippets` itself keeps its
        // categories.
        if (queltaScript)
            snippet.insert(u"category"_s, kLoops);
        const QString category = snippet.value(u"category"_s).toString();
        QTreeWidgetItem *item = addUnder(category, window.commandSyntax(snippet));
        item->setData(0, kKeyRole, u"ql:"_s + snippet.value(u"id"_s).toString());
        item->setData(0, kEntryRole, snippet);
        item->setToolTip(0, window.commandExample(snippet));
        window.decorateCategoryItem(item, category, QColor());
    }
}

void TreeRebuild::orderQueltaLoops()
{
    static const QStringList order = {u"control.if"_s,    u"control.ifelse"_s,    u"control.ifelifelse"_s,
                                      u"control.while"_s, u"control.whiletrue"_s, u"control.for"_s,
                                      u"control.sgn"_s};
    QTreeWidgetItem *loops = window.categoryItem(tree, kLoops, true);
    if (!loops)
        return;
    QList<QTreeWidgetItem *> children = loops->takeChildren();
    const auto rank = [](QTreeWidgetItem *item) {
        // Drops the three characters of "ql:", so "ql:control.while" ranks 3. Ids not in the list
        // follow all the listed ones in their former order.
        const QString id = item->data(0, kKeyRole).toString().mid(3);
        const int at = int(order.indexOf(id));
        return at < 0 ? int(order.size()) : at;
    };
    std::stable_sort(children.begin(), children.end(),
                     [&rank](QTreeWidgetItem *a, QTreeWidgetItem *b) { return rank(a) < rank(b); });
    loops->addChildren(children);
}

void TreeRebuild::restoreView(const KeptView &view)
{
    walkTree(tree, [&](QTreeWidgetItem *item) {
        if (view.kept && view.expanded.contains(displayPath(item)))
            item->setExpanded(true);
        // After a change of controller the key is empty, so no item becomes current here.
        if (!view.currentKey.isEmpty() && item->data(0, kKeyRole).toString() == view.currentKey
            && item->data(0, kFavoriteCopyRole).toBool() == view.currentCopy)
            tree->setCurrentItem(item);
    });
    // The filter comes before the scroll position, because hiding rows changes the range the
    // scroll bar accepts.
    applyBasicCommandFilter(window);
    if (view.kept)
        tree->verticalScrollBar()->setValue(view.scroll);
}

} // namespace

void refreshCommandTree(CommandTreeWindow &window, CommandTreeState &state)
{
    // A window without a command tree is left alone, and the rebuild object lives only for this
    // statement.
    if (QTreeWidget *tree = window.commandsTree())
        TreeRebuild(window, state, tree).run();
}

void cleanVexFavorites(CommandTreeWindow &window, const QString &controller)
{
    QSettings settings;
    const QString key = u"commands/favorites/"_s + controller;
    const QStringList stored = settings.value(key).toStringList();
    QStringList cleaned;
    for (const QString &item : stored) {
        // Only the id after "ql:" is converted, then the prefix is put back; entries that do not
        // start with "ql:vex." pass through unchanged.
        const QString value =
            item.startsWith(u"ql:vex."_s) ? u"ql:"_s + window.canonicalVexCommandId(item.mid(3)) : item;
        // Two old ids may map to one canonical id; the first position is kept and the repeat
        // dropped.
        if (!cleaned.contains(value))
            cleaned.append(value);
    }
    // Written only when something changed, so an already canonical list causes no write.
    if (cleaned != stored)
        settings.setValue(key, cleaned);
}

void applyBasicCommandFilter(CommandTreeWindow &window)
{
    QTreeWidget *tree = window.commandsTree();
    if (!tree)
        return;
    const bool all = window.allCommandsShown();
    const QString platform = essentialPlatformWord(tree->property("commandControllerContext").toString());
    // Returns whether the item is to be seen, so that a category stays visible as long as one of
    // its children is.
    std::function<bool(QTreeWidgetItem *)> visit = [&](QTreeWidgetItem *item) -> bool {
        // The favourites branch is left untouched, so favourites stay reachable even when they are
        // not essential.
        if (item->data(0, kFavoritesRole).toBool())
            return true;
        // A chooser row reports false without being hidden: it does not keep an otherwise empty
        // category on show, yet appears whenever that category does.
        if (tree->itemWidget(item, 0))
            return false;
        bool visible = false;
        if (item->childCount() > 0) {
            visible = all;
            // The call stands left of the "or" so that every child is visited; the other way
            // round, children after the first visible one would keep an outdated hidden state.
            for (int i = 0; i < item->childCount(); ++i)
                visible = visit(item->child(i)) || visible;
        } else if (all) {
            visible = true;
        } else {
            const QJsonObject entry = item->data(0, kEntryRole).toJsonObject();
            const QString key = item->data(0, kKeyRole).toString();
            // A boolean `basic` in the entry decides by itself; the window's list of essentials is
            // asked only without one. A key such as "ql:motors.motorStop" is passed to it as
            // "motors.motorStop".
            if (entry.value(u"basic"_s).isBool())
                visible = entry.value(u"basic"_s).toBool();
            else if (key.startsWith(u"ino:"_s))
                visible = window.isEssentialCommand(platform, entry.value(u"name"_s).toString());
            else
                visible = window.isEssentialCommand(platform, key.startsWith(u"ql:"_s) ? key.mid(3) : key);
        }
        item->setHidden(!visible);
        return visible;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        visit(tree->topLevelItem(i));
    // A current item that has just been hidden is released, so no invisible command stays current.
    if (tree->currentItem() && tree->currentItem()->isHidden())
        tree->setCurrentItem(nullptr);
}

} // namespace studio
