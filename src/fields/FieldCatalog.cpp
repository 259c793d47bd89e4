/*
 * Lists the available fields and builds the document of a chosen one. Some fields are made in code
 * and the rest are read from files named by catalog.json, which is looked up in a folder chosen
 * anew on each call. A created field then passes through fixed stages: robot body adjustment for
 * file-based fields, profile and mode settings, tennis robot placement, and last a fit of the
 * frame to the content. That order matters, because placement reads the profile and the fit
 * measures the placed robots. Apart from constant tables, the only lasting state is the folder set
 * for tests.
 */
#include "fields/FieldCatalog.h"

#include "core/Localization.h"
#include "core/JsonRead.h"

#include "devices/CarGeometry.h"
#include "devices/RobotGeometry.h"
#include "fields/FieldBasics.h"
#include "fields/FieldFit.h"
#include "projects/BundlePaths.h"
#include "world/SensorGeometry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

#ifndef KV_SOURCE_FIELDS_DIR
#define KV_SOURCE_FIELDS_DIR ""
#endif

namespace studio {

namespace {

// Returning a reference to the static string lets the setter and fieldCatalogFolder work on the
// same value. Access is not synchronised, so the folder should be set before other threads use the
// catalogue.
QString &testFolder()
{
    static QString folder;
    return folder;
}

// A file that is absent, too large or not a JSON array gives an empty array, so the list then
// holds only the fields made in code. Nothing is cached, and a changed folder or file counts from
// the next call.
QJsonArray readCatalogArray()
{
    QFile file(fieldCatalogFolder() + QStringLiteral("/catalog.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFieldFileBytes)
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Names from the catalogue stay inside the fields folder.
QString catalogFilePath(const QString &name)
{
    // Callers take an empty path to mean that there is no file to read.
    if (name.isEmpty() || !isSafeRelativePath(name))
        return {};
    return fieldCatalogFolder() + QLatin1Char('/') + name;
}

// The figures in this text repeat values set in code: six balls and the 200 by 100 cm court in
// tennisItems, 60 seconds in tennisTask, and 75% as the wear in createCatalogField. Change them
// together.
QString tennisDescription()
{
    return Localization::tr(
        "Перекатывай мячи на сторону соперника и защищай свою половину. Назначь отдельную программу каждому из двух "
        "роботов.\n\n"
        "Старт. Роботы стоят лицом друг к другу напротив крайних мячей. На поле 200 × 100 см — шесть мячей.\n\n"
        "Условия. Автономное движение. Габарит каждого робота с неподвижными клешнями — не более 20 × 20 см и не "
        "меняется в сете. Толкать мячи можно корпусом; моторные захваты и пиналки запрещены. Нельзя пересекать "
        "дальнюю границу нейтральной зоны.\n\n"
        "Сет — до 60 секунд, матч — до двух побед. Реалистичность — 75%. Результат учитывает мячи на половинах, "
        "голы, ауты и штрафы. Мячи на разметке и в нейтральной зоне очков не дают. Спорный боковой аут, клинч и "
        "ничью оценивает судья.\n\n"
        "Основа: присланные выдержки регламента «Теннис»; сохранены расстановка и разрешение на неподвижные "
        "клешни. Размер мяча задаётся его выбранным типом. Автоматически проверяется один сет; история матча и "
        "решения судьи ведутся отдельно.");
}

// The id doubles as the only variant, so the entry reports one variant like a course with a single
// file. The description stays empty until the caller fills it.
FieldCatalogEntry builtInEntry(const QString &id, const QString &title, const QString &family)
{
    FieldCatalogEntry entry;
    entry.id = id;
    entry.title = title;
    entry.group = disciplineCatalog(family);
    entry.variants = QStringList{id};
    return entry;
}

QJsonObject line(double x, double y, double x2, double y2)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("line")},
                       {QStringLiteral("x"), x},
                       {QStringLiteral("y"), y},
                       {QStringLiteral("x2"), x2},
                       {QStringLiteral("y2"), y2},
                       {QStringLiteral("strokeWidth"), 25},
                       {QStringLiteral("color"), QStringLiteral("#111111")}};
}

// The tennis court: its walls, its marked areas and the six balls.
QJsonArray tennisItems()
{
    QJsonArray items;
    // The walls run around the court, each starting where the previous one ends. With a stroke of
    // 10 their inner faces lie at x 2500 and 5500 and y 2000 and 3000. The court itself spans x
    // 3000 to 5000, which leaves 500 behind each end.
    const double walls[4][4] = {
        {2495, 1995, 5505, 1995}, {5505, 1995, 5505, 3005}, {5505, 3005, 2495, 3005}, {2495, 3005, 2495, 1995}};
    for (const auto &w : walls) {
        items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("wall")},
                                 {QStringLiteral("x"), w[0]},
                                 {QStringLiteral("y"), w[1]},
                                 {QStringLiteral("x2"), w[2]},
                                 {QStringLiteral("y2"), w[3]},
                                 {QStringLiteral("strokeWidth"), 10},
                                 {QStringLiteral("color"), QStringLiteral("#888888")}});
    }
    // Fill and outline share one colour and the stroke is zero, so the painted area is exactly the
    // given rectangle.
    auto rect = [](double x, double y, double w, double h, const char *colour) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("rect")},
                           {QStringLiteral("x"), x},
                           {QStringLiteral("y"), y},
                           {QStringLiteral("width"), w},
                           {QStringLiteral("height"), h},
                           {QStringLiteral("fill"), QString::fromLatin1(colour)},
                           {QStringLiteral("color"), QString::fromLatin1(colour)},
                           {QStringLiteral("strokeWidth"), 0}};
    };
    // The four green bands lie along the long sides. They cover x 3000 to 3875 and 4125 to 5000,
    // so each ends at the outer edge of a black bar.
    for (const auto &[x, y] : {std::pair{3000.0, 2000.0}, {3000.0, 2850.0}, {4125.0, 2000.0}, {4125.0, 2850.0}})
        items.append(rect(x, y, 875, 150, "#2db432"));
    // The bars cover x 3875 to 3925 and 4075 to 4125, leaving a strip 150 wide centred on x 4000.
    items.append(rect(3875, 2000, 50, 1000, "#000000"));
    items.append(rect(4075, 2000, 50, 1000, "#000000"));
    // The layout is symmetric under a half turn about (4000, 2500): the ball at (3821.5, 2382.5)
    // pairs with the one at (4178.5, 2617.5). Centres in a column are 157 apart, which is one
    // diameter of 57 plus a gap of 100. A ball moved on one side needs its partner moved as well.
    const double balls[6][2] = {{3821.5, 2382.5}, {3821.5, 2539.5}, {3821.5, 2696.5},
                                {4178.5, 2303.5}, {4178.5, 2460.5}, {4178.5, 2617.5}};
    for (int i = 0; i < 6; ++i) {
        items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("ball")},
                                 {QStringLiteral("id"), QStringLiteral("ball%1").arg(i + 1)},
                                 {QStringLiteral("x"), balls[i][0]},
                                 {QStringLiteral("y"), balls[i][1]},
                                 {QStringLiteral("radius"), 28.5},
                                 {QStringLiteral("ballType"), QStringLiteral("tennis")},
                                 {QStringLiteral("color"), QStringLiteral("#d4e53c")}});
    }
    return items;
}

// The tennis task; the catalogue's description goes into the task and the field.
QJsonObject tennisTask(const QString &title, QJsonObject &field)
{
    // The court is given in centimetres as left, top, length and width, while items use units ten
    // times finer. Here 300 and 200 stand for x 3000 and y 2000, and placeTennisRobots does that
    // conversion. Besides returning the task, this function writes the description into the field
    // passed in.
    QJsonObject task{
        {QStringLiteral("kind"), QStringLiteral("tennis")},
        {QStringLiteral("version"), 1},
        {QStringLiteral("nodes"), QJsonArray()},
        {QStringLiteral("title"), title},
        {QStringLiteral("limitSeconds"), 60},
        {QStringLiteral("tennis"),
         QJsonObject{{QStringLiteral("field"), QJsonArray{300, 200, 200, 100}},
                     {QStringLiteral("players"), QJsonArray{QStringLiteral("robot1"), QStringLiteral("robot2")}}}},
        {QStringLiteral("match"), QJsonObject{{QStringLiteral("sets"), QJsonArray()}}},
        {QStringLiteral("note"), QStringLiteral("Автоматическая оценка сета. Спорный аут, клинч и ничья "
                                                "передаются на решение судьи.")}};
    // loadFieldCatalog appends a tennis entry in every mode, so a match is certain. It comes last
    // in the list, and since the loop does not stop at the first match, its description is the one
    // kept.
    for (const FieldCatalogEntry &entry : loadFieldCatalog(QStringLiteral("tasks"))) {
        if (entry.id == QLatin1String("tennis")) {
            field.insert(QStringLiteral("description"), entry.description);
            task.insert(QStringLiteral("description"), entry.description);
        }
    }
    return task;
}

// A key that matches neither branch gives the plain empty field with one robot.
QJsonObject builtInField(const QString &key)
{
    QJsonObject field = emptyFieldDocument();
    QJsonObject robot = defaultSceneRobot(0);
    if (key == QLatin1String("crossings")) {
        field.insert(QStringLiteral("title"), QStringLiteral("Линия с перекрёстками"));
        // Three horizontal and three vertical lines give nine crossings, at x 2000, 4000 and 6000
        // with y 1500, 2500 and 3500.
        field.insert(QStringLiteral("items"), QJsonArray{line(1200, 1500, 6800, 1500), line(1200, 2500, 6800, 2500),
                                                         line(1200, 3500, 6800, 3500), line(2000, 1000, 2000, 4000),
                                                         line(4000, 1000, 4000, 4000), line(6000, 1000, 6000, 4000)});
        // The robot starts right on the crossing at (2000, 2500).
        robot.insert(QStringLiteral("x"), 2000);
        robot.insert(QStringLiteral("y"), 2500);
        field.insert(QStringLiteral("robots"), QJsonArray{robot});
    } else if (key == QLatin1String("tennis")) {
        const QString title = Localization::tr("Теннис · 2 робота");
        field.insert(QStringLiteral("title"), title);
        field.insert(QStringLiteral("items"), tennisItems());
        // Both robots have the same default pose at this point. createCatalogField separates them
        // later through placeTennisRobots.
        field.insert(QStringLiteral("robots"), QJsonArray{robot, defaultSceneRobot(1)});
        const QJsonObject task = tennisTask(title, field);
        field.insert(QStringLiteral("task"), task);
    } else {
        field.insert(QStringLiteral("robots"), QJsonArray{robot});
    }
    return field;
}

} // namespace

void setFieldCatalogFolderForTests(const QString &folder)
{
    testFolder() = folder;
}

QString fieldCatalogFolder()
{
    if (!testFolder().isEmpty())
        return QDir::cleanPath(testFolder());
    // The installation's catalogue, then the source tree's for a build-tree run.
    // The working folder is not consulted, so no start folder can replace it.
    QStringList candidates{
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/resources/fields"))};
    const QString sourceFolder = QString::fromUtf8(KV_SOURCE_FIELDS_DIR);
    if (!sourceFolder.isEmpty())
        candidates.append(QDir::cleanPath(sourceFolder));
    // Order decides here: the first folder that holds a catalog.json wins, even if a later one has
    // it too.
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo::exists(candidate + QStringLiteral("/catalog.json")))
            return candidate;
    }
    // With no catalogue anywhere, the installation path is still returned, so callers get a
    // definite folder and their reads fail there. The list has at least that one element, so
    // first() is valid.
    return candidates.first();
}

QString fieldFileFilter()
{
    return Localization::tr("Полигоны EV3 / Quelta / TRIK (*.ev3field *.json *.xml)");
}

// The order of the result is fixed: the two plain fields in "polygons" mode, the catalogue entries
// as the file lists them, then tennis in every mode.
QList<FieldCatalogEntry> loadFieldCatalog(const QString &mode)
{
    QList<FieldCatalogEntry> list;
    if (mode == QLatin1String("polygons")) {
        list.append(builtInEntry(QStringLiteral("empty"), QStringLiteral("Пустое поле"), QStringLiteral("free")));
        list.append(
            builtInEntry(QStringLiteral("crossings"), QStringLiteral("Линия с перекрёстками"), QStringLiteral("free")));
    }
    static const QStringList shuffled = {QStringLiteral("mazeBeginner"), QStringLiteral("mazeReturn"),
                                         QStringLiteral("ringMacro"),    QStringLiteral("travelJunior"),
                                         QStringLiteral("travelSenior"), QStringLiteral("rescue"),
                                         QStringLiteral("slalom"),       QStringLiteral("twins")};
    for (const QJsonValue &value : readCatalogArray()) {
        const QJsonObject object = value.toObject();
        // Such entries are listed in "tasks" mode alone, so "competitions" leaves them out just as
        // "polygons" does.
        const bool taskOnly = object.value(QStringLiteral("taskOnly")).toBool(false);
        if (taskOnly && mode != QLatin1String("tasks"))
            continue;
        FieldCatalogEntry entry;
        entry.id = object.value(QStringLiteral("id")).toString();
        entry.title = object.value(QStringLiteral("title")).toString();
        entry.group = disciplineCatalog(object.value(QStringLiteral("family")).toString());
        entry.taskOnly = taskOnly;
        entry.shuffleVariants = shuffled.contains(entry.id);
        for (const QJsonValue &variant : object.value(QStringLiteral("variants")).toArray())
            entry.variants.append(variant.toString());
        const QString file = catalogFilePath(object.value(QStringLiteral("file")).toString());
        // The whole field file is read and parsed just to get its description, so listing costs
        // one file read per entry. No error is requested, and an unreadable file leaves the
        // description empty while the entry stays in the list.
        if (!file.isEmpty())
            entry.description = readFieldJsonFile(file).value(QStringLiteral("description")).toString();
        list.append(entry);
    }
    FieldCatalogEntry tennis =
        builtInEntry(QStringLiteral("tennis"), QStringLiteral("Теннис · 2 робота"), QStringLiteral("tennis"));
    tennis.description = tennisDescription();
    list.append(tennis);
    return list;
}

// Puts the first two robots at opposite ends of the court, facing each other, with their rear
// edges on the end lines. Scenes that are not tennis stay unchanged. The poses are computed afresh
// from court, ball and body, so earlier positions of these robots are overwritten.
void placeTennisRobots(QJsonObject &scene)
{
    const QJsonObject task = scene.value(QStringLiteral("task")).toObject();
    // Either sign is enough. In "polygons" mode createCatalogField has already removed the task,
    // and the profile id is then what identifies the court.
    if (task.value(QStringLiteral("kind")).toString() != QLatin1String("tennis")
        && scene.value(QStringLiteral("fieldProfile")).toObject().value(QStringLiteral("id")).toString()
               != QLatin1String("tennis"))
        return;
    const QJsonArray court = task.value(QStringLiteral("tennis")).toObject().value(QStringLiteral("field")).toArray();
    // These defaults equal the court of tennisTask times ten, so a scene without a task gets the
    // same placement.
    double left = 3000, top = 2000, length = 2000;
    if (court.size() == 4) {
        left = court.at(0).toDouble(0) * 10;
        top = court.at(1).toDouble(0) * 10;
        length = court.at(2).toDouble(0) * 10;
    }
    const double right = left + length;
    // The radius of the first ball is used for the whole court; 28.5 remains when there is no
    // ball.
    double r = 28.5;
    for (const QJsonValue &value : scene.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        if (item.value(QStringLiteral("type")).toString() == QLatin1String("ball")) {
            r = numberOr(item.value(QStringLiteral("radius")), 28.5);
            break;
        }
    }
    QJsonArray robots = scene.value(QStringLiteral("robots")).toArray();
    // Robots beyond the second keep their place, and a scene with a single robot gets only the
    // left one.
    for (int i = 0; i < 2 && i < robots.size(); ++i) {
        QJsonObject robot = robots.at(i).toObject();
        const double bodyLength = numberOr(robot.value(QStringLiteral("bodyLength")), 124);
        // An offset already present is kept. Otherwise it follows the body length: 124 times
        // -0.252 is -31.248. It is stored before the outline is built, so the outline is computed
        // from the same robot that is saved.
        robot.insert(QStringLiteral("bodyOffsetX"),
                     numberOr(robot.value(QStringLiteral("bodyOffsetX")), bodyLength * -0.252));
        const double steering = numberOr(robotDrive(robot).value(QStringLiteral("initialSteeringAngle")), 0);
        const double mechanismAngle =
            numberOr(robot.value(QStringLiteral("mechanism")).toObject().value(QStringLiteral("initialAngle")), 0);
        // The outline uses the initial steering and mechanism angles, so it shows the robot as it
        // stands at the start. Mounted sensors are added because one may reach further back than
        // the body.
        QPainterPath path = polygonsToPath(robotPolygons(robot, steering, mechanismAngle, 0));
        for (const QJsonValue &sensor : robot.value(QStringLiteral("sensors")).toArray())
            path.addPath(mountedSensorShape(sensor.toObject()));
        // This is the rearmost x in the robot's own frame, usually negative because the origin
        // lies inside the outline.
        const double rear = path.boundingRect().left();
        if (i == 0) {
            // Subtracting the rear puts the back edge on the left line: with a rear of -90, x
            // becomes 3090 and the edge lies at 3000. With the default court and ball, y is 2000 +
            // 725 - 28.5 = 2696.5, level with the last ball of the left column.
            robot.insert(QStringLiteral("x"), left - rear);
            robot.insert(QStringLiteral("y"), top + 725 - r);
            robot.insert(QStringLiteral("angle"), 0);
        } else {
            // The half turn mirrors the outline, so the rear is added instead: with -90, x becomes
            // 4910 and the back edge lies at 5000. Here y is 2000 + 275 + 28.5 = 2303.5, level
            // with the first ball of the right column.
            robot.insert(QStringLiteral("x"), right + rear);
            robot.insert(QStringLiteral("y"), top + 275 + r);
            robot.insert(QStringLiteral("angle"), 180);
        }
        // The object taken from the array is a copy, so the changes take effect only once it is
        // put back.
        robots.replace(i, robot);
    }
    scene.insert(QStringLiteral("robots"), robots);
}

// Both kinds of field meet after the branch and get the same profile, mode settings, placement and
// fit. Any failure returns before that point, so a partly prepared field is never handed out.
QJsonObject createCatalogField(const QString &id, int variant, const QString &mode, QString *error)
{
    if (error)
        error->clear();
    static const QRegularExpression prefix(QStringLiteral("^course:"));
    QString key = id;
    // Both "course:tennis" and "tennis" lead to the key "tennis", and the key without the prefix
    // is what the profile stores.
    key.replace(prefix, QString());
    QJsonObject field;
    if (key == QLatin1String("empty") || key == QLatin1String("crossings") || key == QLatin1String("tennis")) {
        field = builtInField(key);
    } else {
        QString fileName;
        for (const QJsonValue &value : readCatalogArray()) {
            const QJsonObject object = value.toObject();
            const QJsonArray variants = object.value(QStringLiteral("variants")).toArray();
            // Entries without variants are skipped, which also keeps the modulo below from
            // dividing by zero. The loop runs to the end, so the last matching entry decides.
            if (object.value(QStringLiteral("id")).toString() != key || variants.isEmpty())
                continue;
            // Variants wrap around: with three files, variant 4 gives (4 - 1) % 3 = 0, the first
            // file again. Zero and negative numbers count as variant 1.
            fileName = variants.at((std::max(1, variant) - 1) % variants.size()).toString();
        }
        const QString path = catalogFilePath(fileName);
        // An unknown id and a file name refused by catalogFilePath both end up here.
        if (path.isEmpty()) {
            if (error)
                *error = Localization::tr("Неизвестный полигон: ") + key;
            return {};
        }
        field = readFieldJsonFile(path, error);
        // readFieldJsonFile has already put its message into error.
        if (field.isEmpty())
            return {};
        QJsonArray robots = field.value(QStringLiteral("robots")).toArray();
        for (qsizetype i = 0; i < robots.size(); ++i) {
            QJsonObject robot = robots.at(i).toObject();
            // Only a body of exactly 160 by 120 without a car drive is converted, to the 124 by
            // 164 that defaultSceneRobot uses. A missing size does not equal a number, so such a
            // robot is left alone.
            if (robot.value(QStringLiteral("bodyLength")) != QJsonValue(160)
                || robot.value(QStringLiteral("bodyWidth")) != QJsonValue(120) || isCarDrive(robot))
                continue;
            robot.insert(QStringLiteral("bodyLength"), 124);
            robot.insert(QStringLiteral("bodyWidth"), 164);
            const QJsonValue offset = robot.value(QStringLiteral("bodyOffsetX"));
            // The offset changes only if it is the one belonging to the old length: 160 times
            // -0.252 is -40.32, and 124 times -0.252 is -31.248. Any other offset is kept. The
            // tolerance absorbs floating-point rounding.
            if (offset.isDouble() && std::fabs(offset.toDouble() + 40.32) <= 1e-8)
                robot.insert(QStringLiteral("bodyOffsetX"), -31.248);
            robots.replace(i, robot);
        }
        field.insert(QStringLiteral("robots"), robots);
    }
    // The seed keeps the requested number and does not wrap: variant 4 of three files loads the
    // first file but has seed 4.
    const int seed = std::max(1, variant);
    field.insert(
        QStringLiteral("fieldProfile"),
        QJsonObject{{QStringLiteral("id"), key}, {QStringLiteral("mode"), mode}, {QStringLiteral("seed"), seed}});
    field.insert(QStringLiteral("seed"), seed);
    const bool polygons = mode == QLatin1String("polygons");
    field.insert(QStringLiteral("fieldLocked"), !polygons);
    field.insert(QStringLiteral("training"), false);
    if (polygons) {
        // Rules are dropped even when the file or the built-in field brought them, so a polygon
        // carries no task to be scored.
        field.remove(QStringLiteral("task"));
        field.remove(QStringLiteral("courseRules"));
        field.insert(QStringLiteral("realistic"), false);
        field.insert(QStringLiteral("wear"), 25);
    } else {
        field.insert(QStringLiteral("realistic"), true);
        field.insert(QStringLiteral("wear"), 75);
    }
    // This must follow the fieldProfile insert, which it may need to recognise tennis, and precede
    // the fit, which measures the robots where they finally stand.
    placeTennisRobots(field);
    return fitFieldToContent(field, 0.15);
}

} // namespace studio
