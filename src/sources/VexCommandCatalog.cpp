/*
 * Turns the command list of a VEX catalogue into JSON entries for one robot and one language, then
 * narrows those entries for the command tree. vexCommandCatalogue builds the device declarations
 * from the configuration, pairs each command with the devices of its kind (or with a placeholder)
 * and fills the code template for each pair. The result goes to vexCommandSections and
 * expandVexDeviceCommands, which both rely on sectionTargets to group devices and settle the
 * chosen one, so the two agree for the same input. They find their way by the fields vexSection,
 * vexTarget and requiresVexConfiguration written in vexCommandEntry, so those must change
 * together.
 */
#include "sources/VexCommandCatalog.h"
#include "core/RobotKinds.h"

#include "core/JsonRead.h"
#include "core/PlatformCatalog.h"
#include "sources/CommandTreeRebuild.h"
#include "sources/VexDeviceSection.h"

#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace studio {

namespace {

// The placeholder device of a command whose kind the robot lacks.
VexDeviceDeclaration placeholder(const QJsonObject &classes, const QString &kind, bool python)
{
    // A class entry is an array: item 0 is the C++ class, item 1 the Python class, item 4 a port
    // number kept as text. An unknown kind gives an empty array, whose items read as empty
    // strings.
    const QJsonArray entry = classes.value(kind).toArray();
    const QString cls = entry.at(python ? 1 : 0).toString();
    if (!cls.isEmpty())
        return makeVexDeviceDeclaration(classes, kind, entry.at(4).toString().toInt(), QString(), false, python);
    // Kinds without a class in the catalogue get a bare name and no type. The empty type is what
    // later tells vexCommandEntry to leave the declaration out of the example. Any other kind, the
    // empty one included, keeps a default declaration with an empty name.
    VexDeviceDeclaration d;
    if (kind == QLatin1String("motorGroup")) {
        d.kind = kind;
        d.name = QStringLiteral("motor_group_1");
        d.port = 1;
    } else if (kind == QLatin1String("drive")) {
        d.kind = kind;
        d.name = QStringLiteral("drive");
    } else if (kind == QLatin1String("smartdrive")) {
        d.kind = kind;
        d.name = QStringLiteral("smart_drive");
    }
    return d;
}

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The text after the last dot, such as "spinTo" from "vex.motor.spinTo"; an id without a dot comes
// back whole.
QString lastPart(const QString &id)
{
    return id.section(QLatin1Char('.'), -1);
}

} // namespace

// Writes a parameter's default as source text. The cases run from specific to general: names taken
// as they are, then enum values, then Python booleans, and last whatever JSON would print.
QString vexArgumentLiteral(const QJsonObject &parameter, const QJsonObject &enums, bool python)
{
    const QString type = str(parameter, "type");
    const QJsonValue value = parameter.value(QLatin1String("default"));
    // These defaults are identifiers or expressions, so they go in without quotes; the JSON path
    // below would quote them.
    if (type == QLatin1String("Port") || type == QLatin1String("Callback") || type == QLatin1String("Symbol"))
        return value.toString();
    const QString text = value.toString();
    // An enum entry holds the C++ name in item 0 and the Python spelling in item 2. A type that is
    // no enum gives an empty array, and the loop is passed over.
    for (const QJsonValue &v : enums.value(type).toArray()) {
        const QJsonArray entry = v.toArray();
        if (entry.at(0).toString() == text) {
            if (python)
                return entry.at(2).toString();
            // Color values are qualified in C++ with their enum's name; other enum values are
            // written bare.
            return (type == QLatin1String("Color") ? QStringLiteral("colorType::") : QString())
                   + entry.at(0).toString();
        }
    }
    if (python && value.isBool())
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // A JSON document holds an array or object at its top, so the value is wrapped in an array and
    // the brackets are cut off again: 50 becomes "[50]" and then "50". A string keeps its quotes
    // and escapes, and a C++ boolean comes out as true or false.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The section is the group within which the user picks one device. Kinds that share a title, such
// as distance and sonar, share one choice. An empty result, given for drives, controllers and
// commands without a device, means there is nothing to pick, and sectionTargets skips such
// entries.
QString vexCommandSection(const QString &categoryTitle, const QString &deviceKind)
{
    static const QHash<QString, QString> groups{
        {QStringLiteral("motorGroup"), QStringLiteral("Группы моторов")},
        {QStringLiteral("distance"), QStringLiteral("Расстояние")},
        {QStringLiteral("sonar"), QStringLiteral("Расстояние")},
        {QStringLiteral("optical"), QStringLiteral("Линия и цвет")},
        {QStringLiteral("color"), QStringLiteral("Линия и цвет")},
        {QStringLiteral("bumper"), QStringLiteral("Касание")},
        {QStringLiteral("touchled"), QStringLiteral("Касание")},
        {QStringLiteral("gyro"), QStringLiteral("Курс и наклон")},
        {QStringLiteral("inertial"), QStringLiteral("Курс и наклон")},
        {QStringLiteral("vision"), QStringLiteral("Vision")},
        {QStringLiteral("aivision"), QStringLiteral("AI Vision")},
    };
    // Motors and pneumatics take the category itself as their section, with no part after the
    // slash.
    if (deviceKind == QLatin1String("motor") || deviceKind == QLatin1String("pneumatic"))
        return categoryTitle;
    const auto group = groups.constFind(deviceKind);
    return group == groups.constEnd() ? QString() : categoryTitle + QStringLiteral(" / ") + *group;
}

// Picks the tree branch a command is shown under, which is finer than the section: motor commands
// share one section but fall into two branches. The device kind is tested before the category
// title, so a motor command is sorted as a motor command whatever its category.
QString vexCommandSubsection(const QString &categoryTitle, const QString &deviceKind, const QString &commandId,
                             const QString &section)
{
    // Compared with the last part of the id, so "vex.motor.spinTo" goes to rotation and stopping,
    // while a motor command outside this set goes to speed and position.
    static const QSet<QString> turning{"spin",     "stop", "spinFor",  "spinTo", "stopping",
                                       "overTime", "done", "spinning", "timeout"};
    const QString head = categoryTitle + QStringLiteral(" / ");
    if (deviceKind == QLatin1String("motor"))
        return head
               + (turning.contains(lastPart(commandId)) ? QStringLiteral("Вращение и остановка")
                                                        : QStringLiteral("Скорость и положение"));
    // The stop test includes the dot, so it matches an id whose last part is exactly "stop", not
    // one that merely ends in those letters.
    if (deviceKind == QLatin1String("drive") || deviceKind == QLatin1String("smartdrive"))
        return head
               + (commandId.contains(QLatin1String("speed"), Qt::CaseInsensitive)
                          || commandId.endsWith(QLatin1String(".stop"))
                      ? QStringLiteral("Скорость и остановка")
                      : QStringLiteral("Прямая и поворот"));
    if (deviceKind == QLatin1String("pneumatic"))
        return head
               + (commandId.contains(QLatin1String("pump"), Qt::CaseInsensitive) ? QStringLiteral("Насос")
                                                                                 : QStringLiteral("Цилиндры"));
    if (deviceKind == QLatin1String("controller"))
        return head + (commandId.contains(QLatin1String(".axis")) ? QStringLiteral("Стики") : QStringLiteral("Кнопки"));
    if (categoryTitle == QStringLiteral("Экран и звук"))
        return head
               + (containsAny(commandId, {"sound", "tone", "note"}) ? QStringLiteral("Звук") : QStringLiteral("Экран"));
    // Kinds with no split of their own fall back to their section, and commands without a section
    // to the plain category.
    return section.isEmpty() ? categoryTitle : section;
}

// Decides whether a command belongs to the short, basic set. The catalogue's flag is necessary but
// not sufficient: the tests after it can only take commands away. The id is the catalogue's own,
// before canonicalVexCommandId, which is why the set lists both the optical and the color form of
// "detected".
bool isBasicVexCommand(const QJsonObject &command, bool configured, bool secondGeneration)
{
    static const QSet<QString> advanced{"vex.motor.spinTo",          "vex.drive.turnNow",
                                        "vex.inertial.setRotation",  "vex.inertial.orientation",
                                        "vex.inertial.acceleration", "vex.inertial.gyroRate",
                                        "vex.optical.detected",      "vex.color.detected",
                                        "vex.color.color",           "vex.vision.snapshotConfigured"};
    if (!command.value(QLatin1String("basic")).toBool())
        return false;
    const QString kind = str(command, "device");
    if (kind == QLatin1String("motorGroup") || kind == QLatin1String("smartdrive"))
        return false;
    const QString id = str(command, "id");
    if (advanced.contains(id))
        return false;
    // Matched by ending, so the numbered cylinder commands drop out whatever precedes them in the
    // id.
    for (const char *end : {"extend1", "extend2", "retract1", "retract2"}) {
        if (id.endsWith(QLatin1String(end)))
            return false;
    }
    // A device that is present in the configuration shows its commands on either generation; the
    // tests below only concern commands that still have a placeholder.
    if (configured)
        return true;
    // Sensor kinds that do the same job would otherwise appear twice for an unconfigured robot.
    // The second generation leaves out color, sonar and gyro, the first leaves out optical and
    // distance.
    if (secondGeneration)
        return kind != QLatin1String("color") && kind != QLatin1String("sonar") && kind != QLatin1String("gyro");
    return kind != QLatin1String("optical") && kind != QLatin1String("distance");
}

// Expects an id that has already been through canonicalVexCommandId: the table lists only the
// common forms, so "vex.sonar.distance" would miss it and keep the title passed in. One title then
// serves each sensor that shares the command.
QString vexCommandTitle(const QString &canonicalId, const QString &title)
{
    static const QHash<QString, QString> titles{
        {"vex.distance.distance", "Измерить расстояние"},
        {"vex.distance.detected", "Объект обнаружен?"},
        {"vex.optical.brightness", "Измерить яркость"},
        {"vex.optical.hue", "Прочитать оттенок"},
        {"vex.optical.detected", "Объект рядом с датчиком?"},
        {"vex.optical.matches", "Датчик видит заданный цвет?"},
        {"vex.optical.led", "Подсветка датчика"},
        {"vex.optical.power", "Задать яркость подсветки датчика"},
        {"vex.optical.detectedEvent", "При обнаружении объекта"},
        {"vex.bumper.pressing", "Датчик нажат?"},
        {"vex.bumper.pressed", "При нажатии датчика"},
        {"vex.bumper.released", "При отпускании датчика"},
        {"vex.gyro.heading", "Прочитать курс"},
        {"vex.gyro.rotation", "Прочитать угол поворота"},
        {"vex.gyro.calibrating", "Датчик калибруется?"},
        {"vex.gyro.calibrate", "Калибровать датчик"},
        {"vex.gyro.resetHeading", "Обнулить курс"},
        {"vex.gyro.setHeading", "Задать курс"},
        {"vex.gyro.setRotation", "Задать угол поворота"},
        {"vex.gyro.resetRotation", "Обнулить угол поворота"},
        {"vex.gyro.changed", "При изменении курса"},
    };
    return titles.value(canonicalId, title);
}

// Maps an entry id to the id shared by equivalent sensors. The port ending goes first, because the
// table has no ports: "vex.color.hue.port3" becomes "vex.color.hue" and then "vex.optical.hue". No
// result in the table is itself a key, so a single lookup is enough, and ids that are not listed
// return without their port ending only.
QString canonicalVexCommandId(const QString &id)
{
    static const QRegularExpression portSuffix(QStringLiteral("\\.port\\d+$"));
    static const QHash<QString, QString> aliases{
        {"vex.sonar.distance", "vex.distance.distance"},
        {"vex.sonar.detected", "vex.distance.detected"},
        {"vex.sonar.distanceUnits", "vex.distance.distanceUnits"},
        {"vex.sonar.installed", "vex.distance.installed"},
        {"vex.color.brightness", "vex.optical.brightness"},
        {"vex.color.hue", "vex.optical.hue"},
        {"vex.color.detected", "vex.optical.detected"},
        {"vex.color.matches", "vex.optical.matches"},
        {"vex.color.led", "vex.optical.led"},
        {"vex.color.power", "vex.optical.power"},
        {"vex.color.objectDetected", "vex.optical.detectedEvent"},
        {"vex.color.installed", "vex.optical.installed"},
        {"vex.touchled.pressing", "vex.bumper.pressing"},
        {"vex.touchled.pressed", "vex.bumper.pressed"},
        {"vex.touchled.released", "vex.bumper.released"},
        {"vex.touchled.installed", "vex.bumper.installed"},
        {"vex.inertial.heading", "vex.gyro.heading"},
        {"vex.inertial.rotation", "vex.gyro.rotation"},
        {"vex.inertial.calibrating", "vex.gyro.calibrating"},
        {"vex.inertial.calibrate", "vex.gyro.calibrate"},
        {"vex.inertial.reset", "vex.gyro.resetHeading"},
        {"vex.inertial.setHeading", "vex.gyro.setHeading"},
        {"vex.inertial.setRotation", "vex.gyro.setRotation"},
        {"vex.inertial.resetRotation", "vex.gyro.resetRotation"},
        {"vex.inertial.changed", "vex.gyro.changed"},
        {"vex.inertial.installed", "vex.gyro.installed"},
    };
    QString plain = id;
    plain.remove(portSuffix);
    return aliases.value(plain, plain);
}

namespace {

// What every entry of one catalogue command shares.
struct VexCommand
{
    // Code with "@" for the device's name and "$0", "$1" and so on for the arguments, numbered by
    // their place in args.
    QString templ;
    QString id;
    QString kind;
    QString title;
    QString section;
    QString category;
    QJsonArray args;
    // True when the robot has a device of this kind, and also when the command needs no device at
    // all.
    bool configured = false;
    bool basic = false;
};

// The command's template for one device: the code with literal arguments,
// the code shown with parameter names, and the signature.
struct FilledTemplate
{
    QString code;
    QString display;
    QString signature;
};

// Fills one template in two parallel copies: code receives literal values, display receives
// parameter names. Given "@.spinFor($0)" and a device named motor_1, both start as
// "motor_1.spinFor($0)" and part ways in the argument loop.
FilledTemplate fillTemplate(const VexCommand &command, const VexDeviceDeclaration &target, const QJsonObject &enums,
                            bool python)
{
    FilledTemplate filled;
    QString &code = filled.code;
    code = command.templ;
    code.replace(QLatin1Char('@'), target.name);
    // Copied after the name is put in and before the arguments are, so both texts show the same
    // device.
    filled.display = code;
    // The part before the first parenthesis, or the whole code when it has none.
    const QString head = code.left(code.indexOf(QLatin1Char('(')) < 0 ? code.size() : code.indexOf(QLatin1Char('(')));
    // Code that begins with a call on the device, on the brain or to wait is named by that call.
    // Anything else, such as a control structure, has no useful call name and uses the title.
    filled.signature = head.startsWith(target.name + QLatin1Char('.')) || head.startsWith(QLatin1String("Brain."))
                               || head.startsWith(QLatin1String("brain.")) || head == QLatin1String("wait")
                           ? head
                           : command.title;
    QStringList names;
    // Arguments are replaced from the last to the first. Going upwards, replacing "$1" would also
    // eat the start of "$10" and leave a stray zero. Prepending the names restores their natural
    // order.
    for (qsizetype p = command.args.size() - 1; p >= 0; --p) {
        const QJsonObject parameter = command.args.at(p).toObject();
        const QString marker = QLatin1Char('$') + QString::number(p);
        code.replace(marker, vexArgumentLiteral(parameter, enums, python));
        filled.display.replace(marker, str(parameter, "name"));
        const QString type = str(parameter, "type");
        // Port and motor group parameters are still filled into the code but left out of the
        // signature's parameter list.
        if (type != QLatin1String("Port") && type != QLatin1String("MotorGroup"))
            names.prepend(str(parameter, "name"));
    }
    if (filled.signature != command.title && code.contains(QLatin1Char('(')))
        filled.signature += QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    return filled;
}

// The entry of the command for one target; a second and later target of
// several gets an id of its own.
QJsonObject vexCommandEntry(const VexCommand &command, const VexDeviceDeclaration &target, bool ownId,
                            const QJsonObject &enums, bool python)
{
    const FilledTemplate filled = fillTemplate(command, target, enums, python);
    const QString snippet = python ? filled.code : filled.code + QLatin1Char(';');
    // The first target keeps the plain command id, so that id exists however many devices there
    // are. Later ones add their port, as in "vex.motor.spinTo.port4".
    const QString entryId = ownId ? command.id + QStringLiteral(".port") + QString::number(target.port) : command.id;
    const QString declaration = target.type.isEmpty() ? QString() : formatVexDeviceDeclaration(target, python, true);
    QJsonObject entry;
    entry.insert(QStringLiteral("id"), entryId);
    entry.insert(QStringLiteral("category"), command.category);
    entry.insert(QStringLiteral("displayCode"), filled.display);
    entry.insert(QStringLiteral("title"), command.title);
    // The signature up to its parenthesis; a title used as signature is cut in the same way.
    entry.insert(QStringLiteral("name"), filled.signature.section(QLatin1Char('('), 0, 0));
    entry.insert(QStringLiteral("signature"), filled.signature);
    entry.insert(QStringLiteral("snippet"), snippet);
    entry.insert(QStringLiteral("description"), command.title);
    entry.insert(QStringLiteral("device"), command.kind);
    entry.insert(QStringLiteral("operation"), lastPart(command.id));
    entry.insert(QStringLiteral("vexSection"), command.section);
    // The key by which sections tell devices apart, such as "motor:3". The kind is part of it
    // because a group's number may equal a motor's port.
    entry.insert(QStringLiteral("vexTarget"), target.kind + QLatin1Char(':') + QString::number(target.port));
    entry.insert(QStringLiteral("vexTargetName"), target.name);
    // A motor group's port field holds the group number, not a hub port, so it is reported as 0.
    // The groups then compare equal in sectionTargets and keep the order in which they were
    // declared.
    entry.insert(QStringLiteral("vexPort"), target.kind == QLatin1String("motorGroup") ? 0 : target.port);
    // Marks entries built on a placeholder. Commands without a device kind need no configuration
    // and are not marked.
    entry.insert(QStringLiteral("requiresVexConfiguration"), !command.configured && !command.kind.isEmpty());
    entry.insert(QStringLiteral("example"),
                 declaration.isEmpty() ? snippet : declaration + QLatin1Char('\n') + snippet);
    entry.insert(QStringLiteral("basic"), command.basic);
    return entry;
}

// The configured devices of the command's kind.
QList<VexDeviceDeclaration> commandTargets(const QList<VexDeviceDeclaration> &declarations, const QString &kind)
{
    QList<VexDeviceDeclaration> targets;
    // The test for an empty kind matters: the declarations for the two sides of a drivetrain carry
    // an empty kind, and without it commands that need no device would be tied to them.
    if (!kind.isEmpty()) {
        for (const VexDeviceDeclaration &d : declarations) {
            if (d.kind == kind)
                targets << d;
        }
    }
    return targets;
}

} // namespace

QJsonArray vexCommandCatalogue(const QString &catalogPath, const QJsonObject &configuration, bool python)
{
    const QJsonObject catalog = readEmbeddedJsonObject(catalogPath);
    const QJsonObject enums = catalog.value(QLatin1String("enums")).toObject();
    const QJsonObject classes = catalog.value(QLatin1String("devices")).toObject();
    const QList<VexDeviceDeclaration> declarations = buildVexDeviceDeclarations(classes, configuration, python);
    QHash<QString, QString> categoryTitles;
    for (const QJsonValue &v : catalog.value(QLatin1String("categories")).toArray())
        categoryTitles.insert(str(v.toObject(), "id"), str(v.toObject(), "name"));
    // Every controller other than the first generation counts as the second.
    const int generation = robotController(configuration) == Controller::Iq1 ? 1 : 2;

    QJsonArray result;
    for (const QJsonValue &value : catalog.value(QLatin1String("commands")).toArray()) {
        const QJsonObject object = value.toObject();
        VexCommand command;
        command.templ = str(object, python ? "python" : "cpp");
        // A command is skipped when it has no template in this language or is meant for the other
        // generation. One that names no generation takes the robot's as its default and so passes.
        if (command.templ.isEmpty() || object.value(QLatin1String("generation")).toInt(generation) != generation)
            continue;
        command.id = str(object, "id");
        command.kind = str(object, "device");
        command.title = str(object, "title");
        const QString categoryTitle = categoryTitles.value(str(object, "category"));
        command.args = object.value(QLatin1String("args")).toArray();
        QList<VexDeviceDeclaration> targets = commandTargets(declarations, command.kind);
        // Worked out before the placeholder is added below, since after that the list is no longer
        // empty and the command would look configured.
        command.configured = command.kind.isEmpty() || !targets.isEmpty();
        if (targets.isEmpty())
            targets << placeholder(classes, command.kind, python);
        command.section = vexCommandSection(categoryTitle, command.kind);
        command.category = vexCommandSubsection(categoryTitle, command.kind, command.id, command.section);
        command.basic = isBasicVexCommand(object, command.configured, generation == 2);
        // Only the second and later targets get an id of their own.
        for (qsizetype i = 0; i < targets.size(); ++i)
            result.append(vexCommandEntry(command, targets.at(i), i > 0 && targets.size() > 1, enums, python));
    }
    return result;
}

namespace {

// The targets of each section (sorted by port) and the chosen one.
QMap<QString, VexCommandSection> sectionTargets(const QJsonArray &entries, const QMap<QString, QString> &chosenTargets)
{
    // Shared by the two public functions below. A section enters the map only together with a
    // configured device, so a section with placeholders alone is absent, and callers take that
    // absence as "nothing to choose".
    QMap<QString, VexCommandSection> sections;
    for (const QJsonValue &v : entries) {
        const QJsonObject e = v.toObject();
        const QString section = str(e, "vexSection");
        if (section.isEmpty() || e.value(QLatin1String("requiresVexConfiguration")).toBool())
            continue;
        VexCommandSection &entry = sections[section];
        entry.path = section;
        // Each command of a device repeats the same target, so a key already listed is not added
        // again.
        const QString target = str(e, "vexTarget");
        if (std::none_of(entry.targets.cbegin(), entry.targets.cend(),
                         [&](const VexCommandTarget &t) { return t.key == target; }))
            entry.targets.append({target, str(e, "vexTargetName"), e.value(QLatin1String("vexPort")).toInt()});
    }
    for (VexCommandSection &section : sections) {
        // A stable sort keeps targets with equal ports in the order of the entries.
        std::stable_sort(section.targets.begin(), section.targets.end(),
                         [](const VexCommandTarget &a, const VexCommandTarget &b) { return a.port < b.port; });
        const QString wanted = chosenTargets.value(section.path);
        // An earlier choice may name a device that has since left the configuration. It is used
        // only while it is still among the targets; otherwise the lowest port is taken.
        const bool known = std::any_of(section.targets.cbegin(), section.targets.cend(),
                                       [&](const VexCommandTarget &t) { return t.key == wanted; });
        // The list has at least one item here, because the loop above appends a target as soon as
        // it creates a section.
        section.selected = known ? wanted : section.targets.first().key;
    }
    return sections;
}

} // namespace

QList<VexCommandSection> vexCommandSections(const QJsonArray &entries, const QMap<QString, QString> &chosenTargets)
{
    return sectionTargets(entries, chosenTargets).values();
}

// Reduces the catalogue to one entry per canonical id. Entries of devices that were not chosen go
// first, then ids are unified, and then entries that now share an id are merged.
QJsonArray expandVexDeviceCommands(const QJsonArray &entries, bool fullSet, const QMap<QString, QString> &chosenTargets)
{
    const QMap<QString, VexCommandSection> sections = sectionTargets(entries, chosenTargets);
    QJsonArray result;
    // Canonical id to index in the result. Entries are appended or replaced in place and not
    // removed, so the indexes stay valid.
    QHash<QString, qsizetype> placeOf;
    for (const QJsonValue &v : entries) {
        QJsonObject e = v.toObject();
        const QString section = str(e, "vexSection");
        const auto known = sections.constFind(section);
        // With a real device in the section, placeholders and the other devices are dropped. A
        // section without one is not in the map, so its placeholder entries stay visible, as do
        // entries with an empty section.
        if (known != sections.constEnd()
            && (e.value(QLatin1String("requiresVexConfiguration")).toBool() || str(e, "vexTarget") != known->selected))
            continue;
        // This also removes the port ending, so a command keeps the same id whichever device is
        // chosen.
        const QString id = canonicalVexCommandId(str(e, "id"));
        e.insert(QStringLiteral("id"), id);
        e.insert(QStringLiteral("title"), vexCommandTitle(id, str(e, "title")));
        // The short set shows motor commands in one branch: their section is the plain category
        // title, which replaces the finer split.
        if (!fullSet && str(e, "device") == QLatin1String("motor"))
            e.insert(QStringLiteral("category"), section);
        // The first entry of an id holds the place. A later one takes it over only if it is basic
        // and the stored one is not, so a basic command is not hidden by its advanced twin.
        const auto place = placeOf.constFind(id);
        if (place == placeOf.constEnd()) {
            placeOf.insert(id, result.size());
            result.append(e);
        } else if (e.value(QLatin1String("basic")).toBool()
                   && !result.at(*place).toObject().value(QLatin1String("basic")).toBool()) {
            result.replace(*place, e);
        }
    }
    return result;
}

} // namespace studio
