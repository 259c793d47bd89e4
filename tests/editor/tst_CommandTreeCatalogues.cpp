/*
 * Fills the command tree through a small test window and compares what it shows with the
 * catalogues behind it, for EV3 Python, EV3 BASIC and SPIKE programs. A test first sets the
 * window's robot, language, path and scope, then calls refreshCommandTree, which reads them
 * through the window's overrides and keeps its progress in a CommandTreeState. Favourites pass
 * through QSettings, so they are stored before the refresh that should show them, and init wipes
 * them between tests. Tree items are recognised by their data roles: an entry marks a command, and
 * a further flag marks its copy in the favourites section.
 */
#include "editor/CommandDocks.h"
#include "editor/CommandFavorites.h"
#include "editor/CommandHelpTree.h"
#include "editor/CommandSnippets.h"
#include "editor/CommandTree.h"

#include "core/Localization.h"
#include "ev3vm/EV3Python.h"
#include "translators/EV3BasicCompiler.h"

#include <QDockWidget>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QMainWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace Qt::Literals::StringLiterals;
using namespace studio;
using namespace studio::CommandBrowser;

namespace {

// A window with the commands dock, its tree and the favourites section.
struct WindowParts
{
    // The dock is created with the main window as parent and the tree with the dock, so both go
    // away with the main window and need no delete. The favourites come last because they work on
    // a finished tree.
    WindowParts()
    {
        dock = createCommandDock(&main, u"Команды"_s);
        tree = new QTreeWidget(dock);
        tree->setObjectName(u"commandsTree"_s);
        tree->setHeaderHidden(true);
        dock->setWidget(tree);
        main.addDockWidget(Qt::RightDockWidgetArea, dock);
        stars = new CommandFavorites(tree, &main);
        main.show();
    }

    QMainWindow main;
    QDockWidget *dock = nullptr;
    QTreeWidget *tree = nullptr;
    CommandFavorites *stars = nullptr;
};

// The window's half, as the main window fills it: the program, the robot and
// the BASIC and EV3 Python catalogues of the translators and the EV3 compiler.
class TreeWindow : public WindowParts, public CommandHelpTreeWindow
{
public:
    // The order of the base classes matters: WindowParts is constructed first, so the main window
    // and the favourites exist when they are passed to the second base.
    TreeWindow()
        : CommandHelpTreeWindow(&main, stars)
    {}

    // The defaults describe an EV3 Python program with all commands shown. Tests change these
    // fields before calling refreshCommandTree.
    QJsonObject robot{{u"controller"_s, u"EV3"_s}};
    ProgramLanguage language = ProgramLanguage::Python;
    QString path = u"/project/main.py"_s;
    bool all = true;

    QTreeWidget *commandsTree() override { return tree; }
    QDockWidget *commandsDock() override { return dock; }
    bool allCommandsShown() override { return all; }
    QJsonObject robotProfile() override { return robot; }
    ProgramLanguage currentCodeLanguage() override { return language; }
    QString programPath() override { return path; }
    void setEditorCommands(const QJsonArray &) override {}
    // BASIC and EV3 Python use the real catalogues. The Arduino and VEX sources return nothing or
    // hand their input back, so they add no commands of their own to the tree.
    QJsonArray basicCatalog() override { return basicCommandCatalog(); }
    QJsonArray ev3PythonFunctions() override { return EV3Python::commands(); }
    QJsonArray arduinoReferenceCommands() override { return {}; }
    QList<ArduinoCommandGroup> essentialArduinoGroups() override { return {}; }
    QJsonArray vexCatalog(const QJsonObject &, bool) override { return {}; }
    VexCommandExpansion expandVexDeviceCommands(const QJsonArray &catalog, bool,
                                                const QHash<QString, QString> &) override
    {
        return {catalog, {}};
    }
    QString canonicalVexCommandId(const QString &id) override { return id; }
    QIcon vexCommandIcon(const QJsonObject &, const QColor &) override { return {}; }
    void scheduleRefresh() override {}

    // Language and path change together, so the window never reports a BASIC program with a Python
    // file name.
    void useBasic()
    {
        language = ProgramLanguage::Basic;
        path = u"/project/main.bas"_s;
    }
};

// Returns the first entry with this id, or an empty object when there is none, which callers
// detect with isEmpty().
QJsonObject entryWithId(const QJsonArray &catalog, const QString &id)
{
    for (const QJsonValue &v : catalog) {
        if (v.toObject().value(u"id"_s).toString() == id)
            return v.toObject();
    }
    return {};
}

// Collects either the catalogue's own items or their copies in the favourites section, in tree
// order. Headings carry no entry and are skipped, while hidden items are included, so callers must
// check visibility themselves.
QList<QTreeWidgetItem *> commandItems(QTreeWidget *tree, bool copies)
{
    QList<QTreeWidgetItem *> items;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, CommandEntryRole).isValid() && (*it)->data(0, FavoriteCopyRole).toBool() == copies)
            items.append(*it);
    }
    return items;
}

QStringList topLevel(QTreeWidget *tree)
{
    QStringList list;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        list.append(tree->topLevelItem(i)->text(0));
    return list;
}

void storeFavorites(const QString &platform, const QStringList &ids)
{
    QSettings settings;
    settings.setValue(u"commands/favorites/"_s + platform, ids);
    // Writes the list out at once, before a window is built that may read it through a QSettings
    // object of its own.
    settings.sync();
}

} // namespace

class CommandTreeCataloguesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The EV3 Python functions are read from the source tree, whose path the build passes in
        // as KV_SOURCE_DIR, so this test needs no installed program.
        EV3Python::setRuntimeFolderForTests(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3-python"));
    }
    void init()
    {
        QSettings settings;
        // Removing the group also removes the keys below it, including the favourites of each
        // platform, so no test sees another's list.
        settings.remove(u"commands"_s);
        settings.sync();
    }

    void ev3PythonEntries_data();
    void ev3PythonEntries();
    void ev3PythonFromInstallation();
    void treeShowsCatalogue_data();
    void treeShowsCatalogue();
    void essentialFilterKeepsFavorites_data();
    void essentialFilterKeepsFavorites();
    void favoritesFollowTheProgram();
    void spikeCataloguesFromInstallation_data();
    void spikeCataloguesFromInstallation();
};

void CommandTreeCataloguesTest::ev3PythonEntries_data()
{
    // Each row gives a function name and one entry expected from it. An empty id means the
    // catalogue must be empty, and an empty signature or snippet means that field is not compared.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("id"); // empty: no entry
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("snippet");
    // The default value appears in Python spelling, False, in the signature, while the snippet
    // leaves the optional argument out and calls through the ev3 module.
    QTest::newRow("wait = false") << u"SetMotorTarget"_s << u"ev3-python:SetMotorTarget"_s
                                  << u"ev3.SetMotorTarget(port, position, speed, wait = False)"_s
                                  << u"ev3.SetMotorTarget(B, 90, 40)"_s;
    QTest::newRow("one call, semicolon dropped")
        << u"SelectFont"_s << u"ev3-python:SelectFont"_s << u"ev3.SelectFont(font)"_s << u"ev3.SelectFont(Large)"_s;
    // One function gives a separate entry for each kind of message. Their ids differ by suffix,
    // but all three share the name ev3.SendMessage.
    QTest::newRow("SendMessage number") << u"SendMessage"_s << u"ev3-python:SendMessage.number"_s
                                        << u"ev3.SendMessage(mailbox, number)"_s << u"ev3.SendMessage(\"data\", 42)"_s;
    QTest::newRow("SendMessage text") << u"SendMessage"_s << u"ev3-python:SendMessage.text"_s << QString() << QString();
    QTest::newRow("SendMessage bool") << u"SendMessage"_s << u"ev3-python:SendMessage.bool"_s << QString() << QString();
    QTest::newRow("advanced command") << u"StartTask"_s << QString() << QString() << QString();
    QTest::newRow("no help") << u"NoSuchCommand"_s << QString() << QString() << QString();
}

void CommandTreeCataloguesTest::ev3PythonEntries()
{
    QFETCH(QString, function);
    QFETCH(QString, id);
    QFETCH(QString, signature);
    QFETCH(QString, snippet);
    // The catalogue is built from a single function, so what comes back can only stem from that
    // one.
    const QJsonArray catalog =
        ev3PythonCommandCatalog(QJsonArray{QJsonObject{{u"name"_s, function}, {u"catalog"_s, function}}});
    if (id.isEmpty()) {
        QVERIFY(catalog.isEmpty());
        return;
    }
    const QJsonObject entry = entryWithId(catalog, id);
    QVERIFY2(!entry.isEmpty(), qPrintable(id));
    QCOMPARE(entry.value(u"name"_s).toString(), u"ev3."_s + function);
    if (!signature.isEmpty())
        QCOMPARE(entry.value(u"signature"_s).toString(), signature);
    if (!snippet.isEmpty()) {
        QCOMPARE(entry.value(u"snippet"_s).toString(), snippet);
        // The example is the snippet made into a complete program, with the import and a blank
        // line in front.
        QCOMPARE(entry.value(u"example"_s).toString(), u"import ev3\n\n"_s + snippet);
    }
    // Descriptions and categories come from the EV3 help itself.
    QVERIFY(!entry.value(u"description"_s).toString().isEmpty());
    QVERIFY(!entry.value(u"category"_s).toString().isEmpty());
    // The flag must be a real boolean: the test of the essential filter skips items whose flag is
    // missing or of another type.
    QVERIFY(entry.value(u"basic"_s).isBool());
}

void CommandTreeCataloguesTest::ev3PythonFromInstallation()
{
    const QJsonArray functions = EV3Python::commands();
    // Guards against a runtime folder that was not found, where the comparisons below would have
    // almost nothing to check.
    QVERIFY(functions.size() > 20);
    TreeWindow window;
    const QJsonArray catalog = window.ev3PythonCatalog();
    QVERIFY(!catalog.isEmpty());
    QVERIFY(catalog.size() <= functions.size());
    const QJsonObject wait = entryWithId(catalog, u"ev3-python:Wait"_s);
    QCOMPARE(wait.value(u"name"_s).toString(), u"ev3.Wait"_s);
    QVERIFY(wait.value(u"signature"_s).toString().startsWith(u"ev3.Wait("_s));
    // A sensor command sits under its sensor group.
    const QJsonObject touch = entryWithId(catalog, u"ev3-python:GetTouch"_s);
    // The separator splits the category into levels, here the sensors heading and a sensor group
    // below it.
    QVERIFY(touch.value(u"category"_s).toString().startsWith(u"Датчики / "_s));
}

void CommandTreeCataloguesTest::treeShowsCatalogue_data()
{
    QTest::addColumn<bool>("basic");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("favoritesPlatform");
    QTest::newRow("EV3 Python") << false << u"Команды Python для EV3"_s << u"EV3-Python"_s;
    QTest::newRow("EV3 BASIC") << true << u"Команды BASIC для EV3"_s << u"EV3-BASIC"_s;
}

void CommandTreeCataloguesTest::treeShowsCatalogue()
{
    QFETCH(bool, basic);
    QFETCH(QString, title);
    QFETCH(QString, favoritesPlatform);
    TreeWindow window;
    if (basic)
        window.useBasic();
    CommandTreeState state;
    refreshCommandTree(window, state);
    QCOMPARE(window.dock->windowTitle(), title);
    QCOMPARE(window.stars->platform(), favoritesPlatform);

    // Every shown entry of the catalogue is one item with its key and entry, in
    // catalogue order within its category.
    const QJsonArray catalog = basic ? basicCommandCatalog() : window.ev3PythonCatalog();
    // The Python tree also holds control snippets that are not part of the catalogue. Their ids
    // are gathered so they can be left out of the comparison, and for BASIC the set stays empty.
    const QSet<QString> controlIds = [&] {
        QSet<QString> ids;
        if (!basic) {
            for (const QJsonValue &v : controlSnippets(ProgramLanguage::Python))
                ids.insert(v.toObject().value(u"id"_s).toString());
        }
        return ids;
    }();
    QStringList expected;
    for (const QJsonValue &v : catalog) {
        const QJsonObject entry = v.toObject();
        // An entry counts as visible unless it says otherwise, and one without a snippet is not
        // expected in the tree, as it has nothing to insert.
        if (entry.value(u"visible"_s).toBool(true) && !entry.value(u"snippet"_s).toString().isEmpty())
            expected.append(u"ql:"_s + entry.value(u"id"_s).toString());
    }
    // Keeps the comparison below from passing on two empty lists.
    QVERIFY(expected.size() > 20);
    QStringList shown;
    QStringList categoryOrder;
    for (QTreeWidgetItem *item : commandItems(window.tree, false)) {
        const QString key = item->data(0, CommandIdRole).toString();
        // Drops the three characters of the ql: prefix, so ql:ev3-python:Wait becomes
        // ev3-python:Wait, the id used in the catalogue.
        const QString id = key.mid(3);
        if (controlIds.contains(id))
            continue;
        shown.append(key);
        QCOMPARE(item->data(0, CommandEntryRole).toJsonObject().value(u"id"_s).toString(), id);
        // A command must sit below a category and never at the top level.
        QVERIFY(item->parent());
    }
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(expected.begin(), expected.end()));
    // The sets above ignore repeats, so the sizes are compared as well: a command shown twice
    // would pass the first check and fail here.
    QCOMPARE(shown.size(), expected.size());
    // Within one category the catalogue's order holds.
    QHash<QTreeWidgetItem *, QStringList> byParent;
    for (QTreeWidgetItem *item : commandItems(window.tree, false))
        byParent[item->parent()].append(u"ql:"_s
                                        + item->data(0, CommandEntryRole).toJsonObject().value(u"id"_s).toString());
    for (const QStringList &children : std::as_const(byParent)) {
        // Positions in the catalogue must rise strictly within one parent. Positions 4, 9, 12
        // pass, since the entries between them belong to other categories, while 9 followed by 4
        // fails.
        int last = -1;
        for (const QString &key : children) {
            const int at = int(expected.indexOf(key));
            if (at < 0)
                continue; // a control snippet
            QVERIFY2(at > last, qPrintable(key));
            last = at;
        }
    }
    // The control snippets of the language follow for Python, none for BASIC.
    QCOMPARE(commandItems(window.tree, false).size(), shown.size() + controlIds.size());
}

void CommandTreeCataloguesTest::essentialFilterKeepsFavorites_data()
{
    QTest::addColumn<bool>("basic");
    QTest::addColumn<QString>("platform");
    QTest::newRow("EV3 Python") << false << u"EV3-Python"_s;
    QTest::newRow("EV3 BASIC") << true << u"EV3-BASIC"_s;
}

void CommandTreeCataloguesTest::essentialFilterKeepsFavorites()
{
    QFETCH(bool, basic);
    QFETCH(QString, platform);
    // This window only supplies the catalogue from which a favourite is picked. The one under test
    // is created later, once the favourite has been stored.
    TreeWindow probe;
    if (basic)
        probe.useBasic();
    const QJsonArray catalog = basic ? basicCommandCatalog() : probe.ev3PythonCatalog();
    // A favourite that is not essential.
    QString favourite;
    for (const QJsonValue &v : catalog) {
        const QJsonObject entry = v.toObject();
        // Comparing with a JSON false picks entries explicitly marked as not essential. One
        // without the flag would not match, whereas toBool() would treat it the same.
        if (entry.value(u"basic"_s) == QJsonValue(false) && !entry.value(u"snippet"_s).toString().isEmpty()) {
            favourite = u"ql:"_s + entry.value(u"id"_s).toString();
            break;
        }
    }
    QVERIFY(!favourite.isEmpty());
    storeFavorites(platform, {favourite});

    TreeWindow window;
    if (basic)
        window.useBasic();
    window.all = false;
    CommandTreeState state;
    refreshCommandTree(window, state);
    // The favourites section is expected as the first top-level item, ahead of the categories.
    QTreeWidgetItem *section = window.tree->topLevelItem(0);
    QVERIFY(section->data(0, FavoritesSectionRole).toBool());
    QVERIFY(!section->isHidden());
    const QList<QTreeWidgetItem *> copies = commandItems(window.tree, true);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.constFirst()->data(0, CommandIdRole).toString(), favourite);
    // The copy stays visible although the same command is hidden in its category, which the loop
    // below checks for each item with a flag.
    QVERIFY(!copies.constFirst()->isHidden());

    int hidden = 0;
    int visible = 0;
    for (QTreeWidgetItem *item : commandItems(window.tree, false)) {
        const QJsonValue essential = item->data(0, CommandEntryRole).toJsonObject().value(u"basic"_s);
        // Items whose entry has no boolean flag are left out, as this check has no expected state
        // for them.
        if (!essential.isBool())
            continue;
        QCOMPARE(item->isHidden(), !essential.toBool());
        ++(item->isHidden() ? hidden : visible);
    }
    // Both kinds must occur, or the comparison in the loop would have tested only one side of the
    // filter.
    QVERIFY(hidden > 0);
    QVERIFY(visible > 0);
    // A category left with nothing essential is hidden with its commands.
    for (int i = 1; i < window.tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *category = window.tree->topLevelItem(i);
        bool any = false;
        // An iterator started at an item runs on past its children to the end of the tree. Items
        // of later categories do no harm: their climb ends at null and not at this category.
        for (QTreeWidgetItemIterator it(category); *it && !any; ++it) {
            QTreeWidgetItem *p = *it;
            // Climbs from the item towards the category and stops at the first hidden one.
            // Reaching the category means nothing on the way is hidden, and its own flag is not
            // consulted, so the comparison below is not circular.
            while (p && p != category && !p->isHidden())
                p = p->parent();
            any = p == category && (*it)->childCount() == 0;
        }
        QCOMPARE(category->isHidden(), !any);
    }
}

void CommandTreeCataloguesTest::favoritesFollowTheProgram()
{
    // Both platforms get a different list before the window exists, so a mix-up between them would
    // show in the ids.
    storeFavorites(u"EV3-Python"_s, {u"ql:ev3-python:Wait"_s});
    storeFavorites(u"EV3-BASIC"_s, {u"ql:Program.Delay"_s});
    TreeWindow window;
    CommandTreeState state;
    refreshCommandTree(window, state);
    QCOMPARE(topLevel(window.tree).constFirst(), window.tree->topLevelItem(0)->text(0));
    QVERIFY(window.tree->topLevelItem(0)->data(0, FavoritesSectionRole).toBool());
    QCOMPARE(window.stars->favorites(), QStringList{u"ql:ev3-python:Wait"_s});
    QCOMPARE(commandItems(window.tree, true).size(), 1);

    window.useBasic();
    // The same state object is passed again, so this covers a switch of language in a running
    // window and not a fresh start.
    refreshCommandTree(window, state);
    QCOMPARE(window.stars->platform(), u"EV3-BASIC"_s);
    QCOMPARE(window.stars->favorites(), QStringList{u"ql:Program.Delay"_s});
    const QList<QTreeWidgetItem *> copies = commandItems(window.tree, true);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.constFirst()->data(0, CommandIdRole).toString(), u"ql:Program.Delay"_s);
    // The same program again: nothing is rebuilt, the section stays.
    QTreeWidgetItem *before = window.tree->topLevelItem(1);
    refreshCommandTree(window, state);
    QCOMPARE(window.tree->topLevelItem(1), before);
}

// A SPIKE program's tree holds every command of the installation's
// catalogue for its firmware, under its categories; with only the essential
// commands shown, the catalogue's basic ones stay in view.
void CommandTreeCataloguesTest::spikeCataloguesFromInstallation_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("all");
    const QJsonObject pybricks{{"controller", "SPIKE"}, {"spikeFirmware", "pybricks"}};
    // This profile names a hub model but no firmware, and is expected to use the same Pybricks
    // catalogue as the profile that names it.
    const QJsonObject essential{{"controller", "SPIKE"}, {"spikeModel", "Essential"}};
    for (bool all : {true, false}) {
        const char *scope = all ? "all" : "essential";
        QTest::addRow("Pybricks, %s", scope) << pybricks << u"commands-pybricks.json"_s << all;
        QTest::addRow("Pybricks Essential hub, %s", scope) << essential << u"commands-pybricks.json"_s << all;
    }
}

void CommandTreeCataloguesTest::spikeCataloguesFromInstallation()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QString, file);
    QFETCH(bool, all);
    TreeWindow window;
    window.robot = robot;
    window.all = all;
    CommandTreeState state;
    // The tree finds its catalogues from this folder, and the test reads the same file from it
    // directly, so both sides work on the same data.
    state.applicationFolder = QStringLiteral(KV_STAGE_DIR);
    refreshCommandTree(window, state);
    QFile source(QStringLiteral(KV_STAGE_DIR "/resources/spike/") + file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QJsonArray catalog = QJsonDocument::fromJson(source.readAll()).array();
    QStringList expected, categories;
    for (const QJsonValue &v : catalog) {
        const QJsonObject entry = v.toObject();
        // An empty or missing list of models means the command suits every hub. Otherwise the
        // robot's model must be listed, with Prime assumed when the profile names none, as the
        // first profile does.
        const QJsonArray models = entry.value(u"models"_s).toArray();
        if (!models.isEmpty() && !models.contains(robot.value(u"spikeModel"_s).toString(u"Prime"_s)))
            continue;
        // With the essential scope only entries flagged as basic are expected, and a missing flag
        // counts as not basic.
        if (!all && !entry.value(u"basic"_s).toBool())
            continue;
        expected.append(u"ql:"_s + entry.value(u"id"_s).toString());
        // Only the first level of the category path becomes a top-level item, so a path such as
        // Датчики / Цвет is cut to Датчики. It is then translated, to compare with the text the
        // tree shows.
        const QString top = Localization::translate(commandCategory(entry, u"SPIKE"_s).section(u" / "_s, 0, 0));
        if (!categories.contains(top))
            categories.append(top);
    }
    // Motors, a drive base, sensors, the hub and waiting, in either scope.
    QVERIFY(categories.size() >= 5);
    QStringList shown;
    for (QTreeWidgetItem *item : commandItems(window.tree, false)) {
        bool visible = true;
        // Hiding a parent does not set the flag on its children, so an item counts as visible only
        // if none of its ancestors is hidden either.
        for (QTreeWidgetItem *at = item; at; at = at->parent())
            visible = visible && !at->isHidden();
        if (visible)
            shown.append(item->data(0, CommandIdRole).toString());
    }
    // The check goes one way: each expected command must be in view, while further items, such as
    // control snippets, are allowed.
    for (const QString &key : std::as_const(expected))
        QVERIFY2(shown.contains(key), qPrintable(key));
    QStringList top;
    for (int i = 0; i < window.tree->topLevelItemCount(); ++i)
        if (!window.tree->topLevelItem(i)->isHidden())
            top.append(window.tree->topLevelItem(i)->text(0));
    // On failure the message lists the visible headings, which shows whether a category is missing
    // or just named differently.
    for (const QString &category : std::as_const(categories))
        QVERIFY2(top.contains(category), qPrintable(category + u" not in "_s + top.join(u", "_s)));
}

QTEST_MAIN(CommandTreeCataloguesTest)
#include "tst_CommandTreeCatalogues.moc"
