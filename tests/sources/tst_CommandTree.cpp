/*
 * Checks the command tree rebuild and its helpers by running them against an in-memory window and
 * inspecting what they leave behind. A typical test sets fields of the fake window, calls
 * refreshCommandTree() with a state that points at the staged folder, then reads tree items,
 * properties and call counters. The tree property platformContext holds the key of the last build,
 * and a refresh with an unchanged key leaves the items alone. Tests that refresh several times
 * therefore reuse one window and one state. The favourites cleanup is the exception: it is
 * observed through QSettings instead of the tree.
 */
#include "sources/CommandTreeRebuild.h"

#include <QComboBox>
#include <QDockWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window and command help the rebuild asks, kept small: category items
// by path, syntax by `signature`, fixed control snippets and essentials.
class FakeWindow : public studio::CommandTreeWindow
{
public:
    // The fake owns both widgets by value, so the application object made by QTEST_MAIN must exist
    // before a FakeWindow does, and item pointers taken from the tree die with the window.
    QTreeWidget tree;
    QDockWidget dock;
    // Inputs that a test may change between two refreshes. The rebuild sees the new value at its
    // next call of the matching getter, since nothing here notifies it.
    bool all = true;
    QJsonObject robot{{"controller", "T2"}, {"platform", "quelta"}};
    studio::ProgramLanguage language = studio::ProgramLanguage::Python;
    QString path = u"/p/main.py"_s;
    bool coloured = true;
    bool light = true;
    // Plain counters, never reset, so a test that refreshes more than once has to compare against
    // an earlier reading or know the running total.
    int hideHelps = 0;
    int favoriteRefreshes = 0;
    QString favoritesPlatform;
    QJsonArray editorCommands;
    // Keys stand here without the "ql:" prefix that the tree items carry in Qt::UserRole.
    QSet<QString> essentials{u"motors.motorSetSpeed"_s, u"control.if"_s};

    QTreeWidget *commandsTree() override { return &tree; }
    QDockWidget *commandsDock() override { return &dock; }
    bool allCommandsShown() override { return all; }
    QJsonObject robotProfile() override { return robot; }
    studio::ProgramLanguage currentCodeLanguage() override { return language; }
    QString programPath() override { return path; }
    bool lightTheme() override { return light; }
    void setEditorCommands(const QJsonArray &c) override { editorCommands = c; }
    void hideHelp() override { ++hideHelps; }
    bool hasFavorites() override { return true; }
    void setFavoritesPlatform(const QString &p) override { favoritesPlatform = p; }
    void refreshFavorites() override { ++favoriteRefreshes; }
    bool colouredCommands() override { return coloured; }
    // Finds or creates the item for a path such as "Датчики / Оптический": the first round looks
    // among the top-level items for "Датчики", the second among its children for "Датчики /
    // Оптический". Existing levels are reused, so several commands of one category share one item.
    // Returns the deepest item.
    QTreeWidgetItem *categoryItem(QTreeWidget *t, const QString &p, bool) override
    {
        QTreeWidgetItem *parent = nullptr;
        QString sofar;
        for (const QString &part : p.split(u" / "_s)) {
            sofar = sofar.isEmpty() ? part : sofar + u" / "_s + part;
            QTreeWidgetItem *found = nullptr;
            const int count = parent ? parent->childCount() : t->topLevelItemCount();
            for (int i = 0; i < count && !found; ++i) {
                QTreeWidgetItem *c = parent ? parent->child(i) : t->topLevelItem(i);
                // Items are matched by the full path in Qt::UserRole + 43, not by their visible
                // text. An item without that role, such as a command, does not match a named path.
                if (c->data(0, Qt::UserRole + 43).toString() == sofar)
                    found = c;
            }
            if (!found) {
                // Constructing with a parent appends the item behind its siblings and gives the
                // tree ownership. Category order thus follows the order in which the paths are
                // requested.
                found = parent ? new QTreeWidgetItem(parent, {part}) : new QTreeWidgetItem(t, {part});
                found->setData(0, Qt::UserRole + 43, sofar);
            }
            parent = found;
        }
        return parent;
    }
    void decorateCategoryItem(QTreeWidgetItem *, const QString &, const QColor &) override {}
    // Becomes the text that tests search for. An entry without `signature` shows its id: the first
    // pinMode entry below would read "pinMode", the second "pinMode(pin, mode)".
    QString commandSyntax(const QJsonObject &e) override
    {
        return e.value("signature").toString(e.value("id").toString());
    }
    QString commandExample(const QJsonObject &e) override { return e.value("snippet").toString(); }
    // A string in `categories` under the given key overrides the general `category`. With neither
    // present the result is "Прочее", so a command never ends up without a category.
    QString commandCategory(const QJsonObject &e, const QString &c) override
    {
        const QJsonValue own = e.value("categories").toObject().value(c);
        return own.isString() ? own.toString() : e.value("category").toString(u"Прочее"_s);
    }
    // The ids come as sgn, for, if, while, whereas quelta() expects if, while, for, sgn. A rebuild
    // that merely kept the delivered order would fail there.
    QJsonArray controlSnippets(studio::ProgramLanguage) override
    {
        QJsonArray list;
        for (const char *id : {"control.sgn", "control.for", "control.if", "control.while"})
            list.append(QJsonObject{{"id", id}, {"category", "Циклы и условия"}, {"snippet", "x"}});
        return list;
    }
    bool isEssentialCommand(const QString &, const QString &key) override { return essentials.contains(key); }
    QJsonArray basicCatalog() override { return {}; }
    QJsonArray ev3PythonCatalog() override { return {}; }
    // The third field is the subcategory: GetTouch names one, GetBattery leaves it empty, and
    // ev3HelpAndArduino() checks where each of them goes.
    QList<studio::Ev3HelpItem> basicEv3Help() override
    {
        return {{u"SetMotorPower"_s, u"Моторы"_s, {}, {}, u"SetMotorPower(port, power)"_s, u"Мощность"_s, QColor()},
                {u"GetTouch"_s, u"Датчики"_s, u"Касание"_s, u"Датчик касания"_s, u"GetTouch(port)"_s, {}, QColor()},
                {u"GetBattery"_s, u"Датчики"_s, {}, {}, u"GetBattery()"_s, {}, QColor()}};
    }
    // Two entries share the name pinMode, and only the second has a signature and a non-empty
    // snippet. ev3HelpAndArduino() relies on this pair to see which one is shown.
    QJsonArray arduinoReferenceCommands() override
    {
        return {
            QJsonObject{{"name", "pinMode"}, {"id", "pinMode"}, {"snippet", ""}},
            QJsonObject{{"name", "pinMode"},
                        {"id", "pinMode2"},
                        {"signature", "pinMode(pin, mode)"},
                        {"snippet", "pinMode(13, OUTPUT);"}},
            QJsonObject{{"name", "delay"}, {"id", "delay"}, {"signature", "delay(ms)"}, {"snippet", "delay(1000);"}}};
    }
    // digitalWrite is listed in a group but has no entry in arduinoReferenceCommands(), which
    // covers a group naming an absent command.
    QList<studio::ArduinoCommandGroup> essentialArduinoGroups() override
    {
        return {{u"Цифровые входы и выходы"_s, {u"pinMode"_s, u"digitalWrite"_s}},
                {u"Время и сигналы"_s, {u"delay"_s}}};
    }
    // One category holds only a `basic` command and the other two only non-basic ones, so
    // switching `all` off must hide whole categories.
    QJsonArray vexCatalog(const QJsonObject &, bool) override
    {
        return {QJsonObject{{"id", "vex.drive"}, {"snippet", "drive()"}, {"category", "Движение"}, {"basic", true}},
                QJsonObject{{"id", "vex.motorSpin"}, {"snippet", "spin()"}, {"category", "Моторы"}, {"basic", false}},
                QJsonObject{
                    {"id", "vex.eye"}, {"snippet", "eye()"}, {"category", "Датчики / Оптический"}, {"basic", false}}};
    }
    // Passes the catalogue through unchanged and records the choices it was given, which lets a
    // test see what the rebuild handed over.
    studio::VexCommandExpansion expandVexDeviceCommands(const QJsonArray &catalog, bool,
                                                        const QHash<QString, QString> &choices) override
    {
        lastChoices = choices;
        studio::VexCommandExpansion e;
        e.commands = catalog;
        // A section is a category path, its targets as key, label and port, and the selected key.
        // "Моторы" follows the stored choice and falls back to motor:1, while the optical section
        // has a single target and nothing to choose.
        e.sections = {{u"Датчики / Оптический"_s, {{u"optical:3"_s, u"Глаз"_s, 3}}, u"optical:3"_s},
                      {u"Моторы"_s,
                       {{u"motor:1"_s, u"Левый"_s, 1}, {u"motor:2"_s, u"Правый"_s, 2}},
                       choices.value(u"Моторы"_s, u"motor:1"_s)}};
        return e;
    }
    // One id is an alias, vex.oldDrive for vex.drive. Other ids come back as they are.
    QString canonicalVexCommandId(const QString &id) override { return id == u"vex.oldDrive"_s ? u"vex.drive"_s : id; }
    QIcon vexCommandIcon(const QJsonObject &, const QColor &) override { return {}; }
    QColor themedCategoryColor(const QString &) override { return Qt::blue; }
    // Only counts. No refresh follows by itself, so a test has to call refreshCommandTree() to see
    // the effect.
    void scheduleRefresh() override { ++scheduled; }

    QHash<QString, QString> lastChoices;
    int scheduled = 0;
};

// Texts in display order, hidden items included, because hiding an item does not remove it from
// the tree.
QStringList topLevel(QTreeWidget &tree)
{
    QStringList list;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        list.append(tree.topLevelItem(i)->text(0));
    return list;
}

// Command keys of the direct children only. A child without a key, such as a subcategory, adds an
// empty string.
QStringList childKeys(QTreeWidgetItem *item)
{
    QStringList list;
    for (int i = 0; i < item->childCount(); ++i)
        list.append(item->child(i)->data(0, Qt::UserRole).toString());
    return list;
}

// Exact match at any depth, first hit wins, null when there is none. Hidden items are found too,
// so absence means the item was not built, not that it was filtered out. Pointers must be fetched
// again after a rebuild.
QTreeWidgetItem *byText(QTreeWidget &tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// KV_STAGE_DIR has to be defined by the build as a string literal. Each call gives a new state, so
// catalogues or choices kept in one test do not reach another.
studio::CommandTreeState stage()
{
    studio::CommandTreeState state;
    state.applicationFolder = QStringLiteral(KV_STAGE_DIR);
    return state;
}

} // namespace

// Qt Test runs the private slots in the order declared here and feeds contexts() one row of
// contexts_data() at a time.
class CommandTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void contexts_data();
    void contexts();
    void quelta();
    void unknownControllerUsesT2Tree();
    void nativeBoardCatalog();
    void rebuildOnlyWhenKeyChanges();
    void viewRestoredForSameController();
    void essentialFilter();
    void ev3HelpAndArduino();
    void vexChoosers();
    void vexFavoritesCleaned();
};

void CommandTreeTest::contexts_data()
{
    QTest::addColumn<QJsonObject>("robot");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("favorites");
    // An empty robot profile falls back to EV3, and C++ adds no language suffix: the context is
    // "lego/EV3", while the BASIC row gives "lego/EV3/basic".
    QTest::newRow("EV3 C++") << QJsonObject() << u"cpp"_s << u"/p/a.cpp"_s << u"lego/EV3"_s << u"Команды LEGO · EV3"_s
                             << u"EV3"_s;
    QTest::newRow("EV3 BASIC") << QJsonObject{{"controller", "EV3"}} << u"basic"_s << u"/p/a.bas"_s
                               << u"lego/EV3/basic"_s << u"Команды BASIC для EV3"_s << u"EV3-BASIC"_s;
    QTest::newRow("EV3 Python") << QJsonObject{{"controller", "EV3"}} << u"python"_s << u"/p/a.py"_s
                                << u"lego/EV3/python"_s << u"Команды Python для EV3"_s << u"EV3-Python"_s;
    QTest::newRow("SPIKE pybricks") << QJsonObject{{"controller", "SPIKE"}, {"spikeFirmware", "pybricks"}}
                                    << u"python"_s << u"/p/a.py"_s << u"lego/SPIKE/pybricks-prime"_s
                                    << u"Команды SPIKE · Pybricks"_s << u"SPIKE-Pybricks"_s;
    // The language is part of the context and the title but not of the favourites name, which
    // stays "T3".
    QTest::newRow("T3 native C") << QJsonObject{{"controller", "T3"}, {"platform", "quelta"}} << u"c"_s << u"/p/a.c"_s
                                 << u"quelta/T3/c"_s << u"Команды QUELTA · T3 · C"_s << u"T3"_s;
    QTest::newRow("Arduino") << QJsonObject{{"controller", "UNO"}, {"platform", "arduino"}} << u"cpp"_s << u"/p/a.ino"_s
                             << u"arduino/UNO"_s << u"Команды Arduino Uno"_s << u"UNO"_s;
    QTest::newRow("VEX") << QJsonObject{{"controller", "IQ2"}, {"platform", "vex"}} << u"python"_s << u"/p/a.py"_s
                         << u"vex/IQ2/python"_s << u"Команды VEX IQ"_s << u"IQ2"_s;
}

void CommandTreeTest::contexts()
{
    QFETCH(QJsonObject, robot);
    QFETCH(QString, language);
    QFETCH(QString, path);
    QFETCH(QString, context);
    QFETCH(QString, title);
    QFETCH(QString, favorites);
    // The result is dereferenced unchecked, so a row may only use a language name that
    // programLanguageOf() knows.
    const studio::ProgramLanguage kind = *studio::programLanguageOf(language);
    QCOMPARE(studio::commandControllerContext(robot, kind, path), context);
    QCOMPARE(studio::commandDockTitle(robot, kind, path), title);
    QCOMPARE(studio::commandFavoritesPlatform(robot, kind, path), favorites);
    // The flags are colouring and light theme. For the first row the key is
    // "lego/EV3/monochrome/light".
    QCOMPARE(studio::commandTreeRebuildKey(context, false, true), context + u"/monochrome/light"_s);
}

void CommandTreeTest::quelta()
{
    FakeWindow window;
    studio::CommandTreeState state = stage();
    studio::refreshCommandTree(window, state);
    QCOMPARE(window.dock.windowTitle(), u"Команды QUELTA · T2"_s);
    // The tree file's order first; "Звук" is not in it, the loops category comes last.
    const QStringList top = topLevel(window.tree);
    QCOMPARE(top.mid(0, 4), (QStringList{u"Моторы"_s, u"Датчики"_s, u"Время"_s, u"Экран"_s}));
    // indexOf() gives -1 for a missing entry, so a result above 3 proves both that "Звук" exists
    // and that it follows the four ordered categories.
    QVERIFY(top.indexOf(u"Звук"_s) > 3);
    QCOMPARE(top.last(), u"Циклы, условия и функции"_s);
    // A command the file places twice shows at its first place only; W2-only rf.send is not shown.
    QCOMPARE(childKeys(byText(window.tree, u"Время"_s)), QStringList{u"ql:time.delayMs"_s});
    QVERIFY(!byText(window.tree, u"rf.send(text)"_s));
    QCOMPARE(childKeys(byText(window.tree, u"Циклы, условия и функции"_s)),
             (QStringList{u"ql:control.if"_s, u"ql:control.while"_s, u"ql:control.for"_s, u"ql:control.sgn"_s}));
    QCOMPARE(window.favoritesPlatform, u"T2"_s);
}

// Controller W2 must start with the same three categories that quelta() finds for T2.
void CommandTreeTest::unknownControllerUsesT2Tree()
{
    FakeWindow window;
    window.robot = QJsonObject{{"controller", "W2"}, {"platform", "quelta"}};
    studio::CommandTreeState state = stage();
    studio::refreshCommandTree(window, state);
    QCOMPARE(topLevel(window.tree).mid(0, 3), (QStringList{u"Моторы"_s, u"Датчики"_s, u"Время"_s}));
    QVERIFY(topLevel(window.tree).contains(u"Связь"_s)); // not in the file: after its labels
    // A missing entry would pass this comparison with -1, which is why the presence of "Связь" is
    // checked first.
    QVERIFY(topLevel(window.tree).indexOf(u"Связь"_s) < topLevel(window.tree).indexOf(u"Циклы, условия и функции"_s));
}

void CommandTreeTest::nativeBoardCatalog()
{
    FakeWindow window;
    window.robot = QJsonObject{{"controller", "T3"}, {"platform", "quelta"}};
    window.language = studio::ProgramLanguage::C;
    window.path = u"/p/main.c"_s;
    studio::CommandTreeState state = stage();
    studio::refreshCommandTree(window, state);
    // Must precede the comparison below: value() on a missing key gives an empty array, which
    // would equal an editorCommands that was never set.
    QVERIFY(state.boardCatalogs.contains(u"T3"_s));
    QCOMPARE(window.editorCommands, state.boardCatalogs.value(u"T3"_s));
    QCOMPARE(topLevel(window.tree).mid(0, 3), (QStringList{u"Датчики"_s, u"Моторы"_s, u"Звук"_s}));
    QTreeWidgetItem *motors = byText(window.tree, u"Моторы"_s);
    QCOMPARE(childKeys(motors).mid(0, 2), (QStringList{u"ql:t2c.motorSetSpeed"_s, u"ql:t2c.motorStop"_s}));
    QVERIFY(byText(window.tree, u"motorSetSpeed(port, speed)"_s));
}

void CommandTreeTest::rebuildOnlyWhenKeyChanges()
{
    FakeWindow window;
    studio::CommandTreeState state = stage();
    studio::refreshCommandTree(window, state);
    // Kept only to compare addresses. It must not be dereferenced once a later refresh has rebuilt
    // the tree.
    QTreeWidgetItem *first = window.tree.topLevelItem(0);
    const int refreshes = window.favoriteRefreshes;
    studio::refreshCommandTree(window, state);
    QCOMPARE(window.tree.topLevelItem(0), first);      // untouched
    QCOMPARE(window.favoriteRefreshes, refreshes + 1); // the favourites column is narrow: refreshed only
    window.coloured = false;
    studio::refreshCommandTree(window, state);
    QVERIFY(window.tree.property("platformContext").toString().endsWith(u"/monochrome/light"_s));
    // Changing the colouring rebuilds the tree for the same controller and leaves the help open.
    // The change to T3 below hides it once.
    QCOMPARE(window.hideHelps, 0);
    window.robot = QJsonObject{{"controller", "T3"}, {"platform", "quelta"}};
    studio::refreshCommandTree(window, state);
    QCOMPARE(window.hideHelps, 1);
}

void CommandTreeTest::viewRestoredForSameController()
{
    FakeWindow window;
    studio::CommandTreeState state = stage();
    studio::refreshCommandTree(window, state);
    // Expands a category and one nested in it, then selects a command inside, so restoring has to
    // cope with depth and with the current item as well.
    byText(window.tree, u"Моторы"_s)->setExpanded(true);
    byText(window.tree, u"Энкодеры"_s)->setExpanded(true);
    window.tree.setCurrentItem(byText(window.tree, u"Энкодеры"_s)->child(0));
    // The theme is part of the key, so this forces a rebuild without changing the controller. The
    // items are replaced, hence the fresh lookups by text afterwards.
    window.light = false;
    studio::refreshCommandTree(window, state);
    QVERIFY(byText(window.tree, u"Моторы"_s)->isExpanded());
    QVERIFY(byText(window.tree, u"Энкодеры"_s)->isExpanded());
    // Was never expanded, so a rebuild that simply opened everything would fail here.
    QVERIFY(!byText(window.tree, u"Датчики"_s)->isExpanded());
    QCOMPARE(window.tree.currentItem()->data(0, Qt::UserRole).toString(), u"ql:motors.motorGetEncoder"_s);
    // Another controller: everything collapsed.
    window.robot = QJsonObject{{"controller", "T3"}, {"platform", "quelta"}};
    studio::refreshCommandTree(window, state);
    QVERIFY(!byText(window.tree, u"Моторы"_s)->isExpanded());
}

void CommandTreeTest::essentialFilter()
{
    FakeWindow window;
    studio::CommandTreeState state = stage();
    studio::refreshCommandTree(window, state);
    // A hand-made favourites branch, marked by Qt::UserRole + 40. Its entry, sensors.sensorRead,
    // is not in `essentials`, yet it must stay visible while the "Датчики" category around the
    // same kind of command is hidden.
    auto *favorites = new QTreeWidgetItem(&window.tree, {u"Избранное"_s});
    favorites->setData(0, Qt::UserRole + 40, true);
    auto *copy = new QTreeWidgetItem(favorites, {u"copy"_s});
    copy->setData(0, Qt::UserRole, u"ql:sensors.sensorRead"_s);
    window.all = false;
    // Works on the existing items without a rebuild, so the pointers to the favourites stay valid.
    // "Моторы" remains because motors.motorSetSpeed is essential.
    studio::applyBasicCommandFilter(window);
    QVERIFY(!byText(window.tree, u"Моторы"_s)->isHidden());
    QVERIFY(byText(window.tree, u"Датчики"_s)->isHidden()); // nothing essential inside
    QVERIFY(byText(window.tree, u"Экран"_s)->isHidden());
    QVERIFY(!favorites->isHidden() && !copy->isHidden());
    // The entry's own "basic" wins over the lists: sound.soundBeep says false (T3).
    window.all = true;
    studio::applyBasicCommandFilter(window);
    QVERIFY(!byText(window.tree, u"Датчики"_s)->isHidden());
}

void CommandTreeTest::ev3HelpAndArduino()
{
    FakeWindow window;
    window.robot = QJsonObject{{"controller", "EV3"}};
    window.language = studio::ProgramLanguage::Cpp;
    window.path = u"/p/main.cpp"_s;
    studio::CommandTreeState state = stage();
    studio::refreshCommandTree(window, state);
    QTreeWidgetItem *sensors = byText(window.tree, u"Датчики"_s);
    QVERIFY(sensors);
    QVERIFY(byText(window.tree, u"SetMotorPower(port, power)"_s));
    QStringList sub;
    for (int i = 0; i < sensors->childCount(); ++i)
        sub.append(sensors->child(i)->text(0));
    // The help entries are grouped by subcategory: GetTouch creates "Касание", and GetBattery with
    // its empty field goes to "Общие".
    QCOMPARE(sub, (QStringList{u"Касание"_s, u"Общие"_s}));
    // The EV3 help command shows its syntax as text but is keyed by its bare name, without the
    // prefixes "ql:" and "ino:" used by the other trees.
    QCOMPARE(byText(window.tree, u"SetMotorPower(port, power)"_s)->data(0, Qt::UserRole).toString(),
             u"SetMotorPower"_s);

    // The same window and state move on to another platform, so the EV3 items, `sensors` among
    // them, must not be used from here on.
    window.robot = QJsonObject{{"controller", "UNO"}, {"platform", "arduino"}};
    studio::refreshCommandTree(window, state);
    QCOMPARE(topLevel(window.tree).first(), u"Основные команды"_s);
    QTreeWidgetItem *pinMode = byText(window.tree, u"pinMode(pin, mode)"_s);
    QVERIFY(pinMode);
    // Of the two entries named pinMode, the one with a syntax and an example is taken, and its key
    // is built from the id, not from the name.
    QCOMPARE(pinMode->data(0, Qt::UserRole).toString(), u"ino:pinMode2"_s);
    QCOMPARE(pinMode->parent()->data(0, Qt::UserRole + 43).toString(), u"Основные команды / Цифровые входы и выходы"_s);
    QVERIFY(byText(window.tree, u"delay(ms)"_s));
    QVERIFY(!byText(window.tree, u"digitalWrite"_s));
}

void CommandTreeTest::vexChoosers()
{
    FakeWindow window;
    window.robot = QJsonObject{{"controller", "IQ2"}, {"platform", "vex"}};
    window.path = u"/p/main.cpp"_s;
    window.language = studio::ProgramLanguage::Cpp;
    studio::CommandTreeState state = stage();
    studio::refreshCommandTree(window, state);
    QTreeWidgetItem *motors = byText(window.tree, u"Моторы"_s);
    // The chooser is a widget set on the first child of its category. itemWidget() returns null
    // for an item without one, hence the check before use.
    auto *chooser = qobject_cast<QComboBox *>(window.tree.itemWidget(motors->child(0), 0));
    QVERIFY(chooser);
    QCOMPARE(chooser->objectName(), u"vexCommandTarget"_s);
    QCOMPARE(chooser->property("vexTargetSection").toString(), u"Моторы"_s);
    // The entry text joins label and port: {"motor:2", "Правый", 2} reads "Правый · порт 2", and
    // the key is kept as the entry's data.
    QCOMPARE(chooser->itemText(1), u"Правый · порт 2"_s);
    QCOMPARE(chooser->currentData().toString(), u"motor:1"_s);
    QVERIFY(chooser->isEnabled());
    QTreeWidgetItem *optical = byText(window.tree, u"Оптический"_s);
    auto *single = qobject_cast<QComboBox *>(window.tree.itemWidget(optical->child(0), 0));
    // With a single target the chooser is still shown, but disabled.
    QVERIFY(single && !single->isEnabled());

    // A choice is stored, the help hidden, a refresh scheduled; the next refresh rebuilds with it.
    const QString before = window.tree.property("platformContext").toString();
    // The signal is handled synchronously, so both counters can be read at once. The tree itself
    // is still the old one until the refresh below.
    chooser->setCurrentIndex(1);
    QCOMPARE(window.scheduled, 1);
    QCOMPARE(window.hideHelps, 1);
    studio::refreshCommandTree(window, state);
    QVERIFY(window.tree.property("platformContext").toString() != before);
    // The choice has travelled from the combo box through the state into
    // expandVexDeviceCommands(). The section returned there selects motor:2, and the new combo box
    // shows it.
    QCOMPARE(window.lastChoices.value(u"Моторы"_s), u"motor:2"_s);
    motors = byText(window.tree, u"Моторы"_s);
    QCOMPARE(qobject_cast<QComboBox *>(window.tree.itemWidget(motors->child(0), 0))->currentData().toString(),
             u"motor:2"_s);

    // For VEX the toggle enters the key; off hides a section that holds only non-essential commands and its chooser.
    window.all = false;
    // The key now contains "/basic", so the tree is rebuilt. vex.motorSpin has `basic` false and
    // hides "Моторы", vex.drive has it true and keeps "Движение".
    studio::refreshCommandTree(window, state);
    QVERIFY(window.tree.property("platformContext").toString().contains(u"/basic"_s));
    QVERIFY(byText(window.tree, u"Моторы"_s)->isHidden());
    QVERIFY(!byText(window.tree, u"Движение"_s)->isHidden());
}

void CommandTreeTest::vexFavoritesCleaned()
{
    QTemporaryDir home;
    // Path, organisation and application name have to be set before the first QSettings object is
    // created, since each object takes its location from them at construction.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QCoreApplication::setOrganizationName(u"KelvarisTests"_s);
    QCoreApplication::setApplicationName(u"CommandTree"_s);
    // ql:vex.oldDrive becomes ql:vex.drive, which makes the second entry a duplicate that is
    // dropped. SetMotorPower has no "ql:" prefix and is kept as it is, so three entries become two
    // in the same order.
    QSettings().setValue("commands/favorites/IQ2",
                         QStringList{u"ql:vex.oldDrive"_s, u"ql:vex.drive"_s, u"SetMotorPower"_s});
    FakeWindow window;
    studio::cleanVexFavorites(window, u"IQ2"_s);
    QCOMPARE(QSettings().value("commands/favorites/IQ2").toStringList(),
             (QStringList{u"ql:vex.drive"_s, u"SetMotorPower"_s}));
}

QTEST_MAIN(CommandTreeTest)
#include "tst_CommandTree.moc"
