// Checks a rule tree against a scene before it runs.

#include "tasks/TaskEngineContext.h"

#include "core/Localization.h"

#include <QSet>

#include <cmath>

namespace studio {

namespace {

// Built on the first call and then shared. Splitting is by single spaces, so each adjoining
// literal but the last must end in one; without it two rule names would merge into a word no tag
// matches.
const QStringList &keywords()
{
    static const QStringList words =
        QStringLiteral("init timelimit constraint event condition conditions not inside stationary count equals "
                       "notEqual greater less settedUp dropped timer int double bool string variableValue "
                       "objectState typeOf sum difference min max abs minus triggers trigger setter message "
                       "replace setUp drop success fail")
            .split(QLatin1Char(' '));
    return words;
}

// Reads 7.0 as 7, while 7.5, the string "7" and a missing value all give 0. The range test has to
// come before the cast, because converting a double outside int's range is undefined.
int wholeId(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < -2147483648.0 || d > 2147483647.0)
        return 0;
    return int(d);
}

// The ids findZone finds in a scene (zone items' ids and the string ids of
// regions) and the names of its cans and balls (their string id, else
// "prop" and their number among them): one walk over the items.
void sceneNames(const QJsonObject &scene, QSet<QString> &zones, QSet<QString> &props)
{
    // Cans and balls share this counter, and it advances for items with an id of their own too: a
    // can named "a" followed by an unnamed ball gives "a" and "prop2".
    int count = 0;
    for (const QJsonValue &value : scene.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("zone")) {
            zones.insert(item.value(QStringLiteral("id")).toString());
        } else if (type == QLatin1String("can") || type == QLatin1String("ball")) {
            ++count;
            const QJsonValue id = item.value(QStringLiteral("id"));
            props.insert(id.isString() ? id.toString() : QStringLiteral("prop%1").arg(count));
        }
    }
    for (const QJsonValue &value : scene.value(QStringLiteral("regions")).toArray()) {
        const QJsonValue id = value.toObject().value(QStringLiteral("id"));
        if (id.isString())
            zones.insert(id.toString());
    }
}

// The working state of one validate call. The sets of zones, keywords and objects must be filled
// before checkNode runs; the node count, messages and event ids then build up across all top-level
// nodes.
struct Pass
{
    QSet<QString> zones;
    QSet<QString> keywords;
    QSet<QString> objects;
    int nodes = 0;
    QStringList texts;
    QSet<QString> declared;
    QStringList referenced;

    // Keeps messages in the order they first came up and drops repeats, so one mistake made in
    // many nodes is told once.
    void add(const QString &text)
    {
        if (!texts.contains(text))
            texts.append(text);
    }

    // A numeric attribute: a number, or a string holding one.
    static bool readNumber(const QJsonValue &value, double fallback, double *out)
    {
        // Only an absent attribute takes the fallback. A null is not undefined, so it falls
        // through to the end and counts as a bad number.
        if (value.isUndefined()) {
            *out = fallback;
            return true;
        }
        if (value.isDouble()) {
            *out = value.toDouble();
            return true;
        }
        if (value.isString())
            return taskengine::parseNumber(value.toString(), out);
        return false;
    }

    void checkNumber(const QString &tag, const QJsonObject &attrs)
    {
        QString key = QStringLiteral("value");
        double fallback = 0;
        // With no lower bound by default, int and double accept negative values; only the
        // time-like tags raise it. A stationary without seconds passes as 1, one with 0.05 is
        // reported.
        double minimum = -INFINITY;
        if (tag == QLatin1String("timelimit")) {
            minimum = 0;
        } else if (tag == QLatin1String("timer")) {
            key = QStringLiteral("timeout");
            minimum = 0;
        } else if (tag == QLatin1String("stationary")) {
            key = QStringLiteral("seconds");
            fallback = 1;
            minimum = 0.1;
        } else if (tag != QLatin1String("int") && tag != QLatin1String("double")) {
            return;
        }
        double value = 0;
        // The finiteness test is needed beside the minimum: NaN compares false with everything and
        // would otherwise pass.
        if (!readNumber(attrs.value(key), fallback, &value) || !std::isfinite(value) || value < minimum)
            add(Localization::tr("Некорректное число в правиле: ") + tag);
    }

    void checkNode(const QJsonObject &node, int depth)
    {
        ++nodes;
        // The node count spans the whole task, while depth starts at 0 for each top-level node.
        // Returning here is also what bounds the recursion.
        if (nodes > TaskEngine::kMaxNodes || depth > TaskEngine::kMaxDepth) {
            add(Localization::tr("Правила задания слишком сложные."));
            return;
        }
        const QString tag = node.value(QStringLiteral("tag")).toString();
        const QJsonValue attrsValue = node.value(QStringLiteral("attrs"));
        const QJsonValue childrenValue = node.value(QStringLiteral("children"));
        // Absent attrs or children are fine. A wrong type is reported, yet checking goes on with
        // an empty object or array, so a "not" with text for children also gets the argument count
        // message.
        if ((!attrsValue.isUndefined() && !attrsValue.isObject())
            || (!childrenValue.isUndefined() && !childrenValue.isArray()))
            add(Localization::tr("Некорректные параметры правила: ") + tag);
        const QJsonObject attrs = attrsValue.toObject();
        const QJsonArray children = childrenValue.toArray();

        for (auto it = attrs.begin(); it != attrs.end(); ++it) {
            const QJsonValue v = it.value();
            if (!v.isString() && !v.isDouble() && !v.isBool())
                add(Localization::tr("Параметры правила должны быть строками, числами или bool."));
        }
        if (!keywords.contains(tag))
            add(Localization::tr("Неизвестное правило: ") + tag);

        // Stays -1 for tags that take any number of children.
        int fixed = -1;
        if (tag == QLatin1String("not") || tag == QLatin1String("condition") || tag == QLatin1String("setter")
            || tag == QLatin1String("replace") || tag == QLatin1String("abs") || tag == QLatin1String("minus"))
            fixed = 1;
        else if (tag == QLatin1String("equals") || tag == QLatin1String("notEqual") || tag == QLatin1String("greater")
                 || tag == QLatin1String("less"))
            fixed = 2;
        if (fixed >= 0 && children.size() != fixed)
            add(Localization::tr("Некорректное число аргументов: ") + tag);

        if (tag == QLatin1String("conditions")) {
            const QJsonValue glue = attrs.value(QStringLiteral("glue"));
            const QString text = glue.isString() ? glue.toString() : QStringLiteral("and");
            if (text != QLatin1String("and") && text != QLatin1String("or"))
                add(Localization::tr("Условия соединяются через and или or."));
        }
        checkNumber(tag, attrs);

        QString objectId;
        // objectState names a property after a dot, so only the part before the first dot is
        // looked up: "robot1.x" checks "robot1".
        if (tag == QLatin1String("objectState"))
            objectId = attrs.value(QStringLiteral("object")).toString().section(QLatin1Char('.'), 0, 0);
        else
            objectId = attrs.value(QStringLiteral("objectId")).toString();
        // An empty id is not an error here, and the literal $object is let through without a
        // lookup.
        if (!objectId.isEmpty() && objectId != QLatin1String("$object") && !objects.contains(objectId))
            add(Localization::tr("Не найден объект задания: ") + objectId);

        if (tag == QLatin1String("event")) {
            const QString id = attrs.value(QStringLiteral("id")).toString();
            if (id.isEmpty() || declared.contains(id))
                add(Localization::tr("У событий должны быть уникальные ID."));
            declared.insert(id);
        }
        // These ids are only collected, since the event may be declared further on in the tree;
        // validate compares them once the walk is over.
        if (tag == QLatin1String("setUp") || tag == QLatin1String("drop") || tag == QLatin1String("settedUp")
            || tag == QLatin1String("dropped"))
            referenced.append(attrs.value(QStringLiteral("id")).toString());

        if (tag == QLatin1String("inside") || tag == QLatin1String("stationary") || tag == QLatin1String("count")) {
            const QString regionId = attrs.value(QStringLiteral("regionId")).toString();
            if (!regionId.isEmpty() && !zones.contains(regionId))
                add(Localization::tr("Не найдена зона: ") + regionId);
        }

        // A child that is not an object becomes an empty node, whose empty tag is then reported as
        // unknown.
        for (const QJsonValue &child : children)
            checkNode(child.toObject(), depth + 1);
    }
};

} // namespace

// Gives the messages to show, an empty list when nothing was found. Names are gathered first, then
// aliases, then nodes, and event references last, as each step looks up what the earlier ones
// collected.
QStringList TaskEngine::validate(const QJsonObject &task, const QJsonObject &scene)
{
    Pass pass;
    QSet<QString> props;
    sceneNames(scene, pass.zones, props);
    const QStringList &words = keywords();
    pass.keywords = QSet<QString>(words.begin(), words.end());

    const QJsonArray robots = scene.value(QStringLiteral("robots")).toArray();
    for (int i = 0; i < robots.size(); ++i) {
        const QJsonObject robot = robots.at(i).toObject();
        // A robot can be named in three ways: by its object id, by its place counted from 1
        // ("robot1"), and by its numeric id as text.
        pass.objects.insert(taskengine::robotObjectId(robot, i));
        pass.objects.insert(QStringLiteral("robot%1").arg(i + 1));
        pass.objects.insert(QString::number(wholeId(robot.value(QStringLiteral("id")))));
    }
    // Has to precede the aliases, which may point to a can or a ball.
    pass.objects.unite(props);

    const QJsonObject aliases = task.value(QStringLiteral("aliases")).toObject();
    for (auto it = aliases.begin(); it != aliases.end(); ++it) {
        if (!it.value().isString() || !pass.objects.contains(it.value().toString()))
            pass.add(Localization::tr("Не найден объект псевдонима: ") + it.key());
        // Added even when its target is missing, so that rules using the alias do not raise a
        // second message. Keys come in sorted order, so an alias may also point to one sorted
        // before it.
        pass.objects.insert(it.key());
    }

    const QJsonValue nodes = task.value(QStringLiteral("nodes"));
    if (!nodes.isArray()) {
        pass.add(Localization::tr("У задания должен быть список nodes."));
    } else {
        const QJsonArray array = nodes.toArray();
        for (const QJsonValue &value : array) {
            const QJsonObject node = value.toObject();
            const QString tag = node.value(QStringLiteral("tag")).toString();
            if (tag != QLatin1String("init") && tag != QLatin1String("event") && tag != QLatin1String("constraint")
                && tag != QLatin1String("timelimit"))
                pass.add(Localization::tr("Недопустимое правило верхнего уровня."));
            // A node with a tag not allowed at the top is still checked in full, which brings out
            // the mistakes inside it in the same pass.
            pass.checkNode(node, 0);
        }
    }
    // Missing events in the order they are first referenced.
    for (const QString &id : std::as_const(pass.referenced))
        if (!pass.declared.contains(id))
            pass.add(Localization::tr("Не найдено событие: ") + id);
    return pass.texts;
}

} // namespace studio
