/*
 * Turns the category text of a catalogue entry into a canonical path and hangs tree items on it.
 * commandCategory picks the text and cleans its components with canonicalCategoryName;
 * categoryItem walks the resulting "A / B" path and reuses or makes an item for each level. A new
 * item goes through decorateCategoryItem, which maps the path to a group with categoryGroup and
 * takes icon and default colour from that group. The coloured or plain choice is read when an item
 * is decorated, so existing items keep their look until decorated again. isEssentialCommand is a
 * separate lookup in a constant table.
 */
#include "editor/CommandTree.h"

#include "core/Localization.h"
#include "editor/CommandCategories.h"
#include "editor/CommandIcons.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTreeWidget>

namespace studio::CommandBrowser {

bool colouredCommands()
{
    return QSettings().value(QStringLiteral("commands/coloured"), true).toBool();
}

// The maths synonyms are compared in lower case, so "Math" and "OPERATORS" both become
// "Математика"; the second table is looked up with the component as it stands. A name in neither
// table comes back unchanged, so a canonical name can be passed through again without harm.
QString canonicalCategoryName(const QString &component)
{
    static const QStringList maths{QStringLiteral("math"),       QStringLiteral("mathematics"),
                                   QStringLiteral("operators"),  QStringLiteral("математика c++"),
                                   QStringLiteral("математика"), QStringLiteral("операторы")};
    if (maths.contains(component.toLower()))
        return QStringLiteral("Математика");
    static const QHash<QString, QString> names{{QStringLiteral("motors"), QStringLiteral("Моторы")},
                                               {QStringLiteral("drive"), QStringLiteral("Колёсная база")},
                                               {QStringLiteral("sensors"), QStringLiteral("Датчики")},
                                               {QStringLiteral("hub"), QStringLiteral("Контроллер")},
                                               {QStringLiteral("display"), QStringLiteral("Экран")},
                                               {QStringLiteral("sound"), QStringLiteral("Звук")},
                                               {QStringLiteral("time"), QStringLiteral("Время")}};
    return names.value(component, component);
}

QString commandCategory(const QJsonObject &entry, const QString &controller)
{
    // This one id gets its category before its own fields are read, so nothing in the catalogue
    // can move it.
    if (entry.value(QLatin1String("id")).toString() == QLatin1String("control.sgn"))
        return QStringLiteral("Циклы, условия и функции");
    // A string stored for this controller wins over the shared "category", even when it is empty,
    // which then ends as "Прочее". A missing key gives an undefined value, for which isString() is
    // false, so the shared field is used.
    const QJsonValue value = entry.value(QLatin1String("categories")).toObject().value(controller);
    const QString text = value.isString() ? value.toString() : entry.value(QLatin1String("category")).toString();
    // White space is needed on both sides of the slash: "Motors / Drive" gives two components,
    // "I/O" stays one.
    static const QRegularExpression separator(QStringLiteral("\\s+/\\s+"));
    QStringList parts;
    for (const QString &part : text.split(separator, Qt::SkipEmptyParts))
        parts.append(canonicalCategoryName(part.trimmed()));
    // Neighbouring synonyms collapse here: "Math / Operators / Trig" has become "Математика /
    // Математика / Trig" and leaves as "Математика / Trig". Going from the end, removeAt() shifts
    // only components that were already looked at. Other repeated names are kept.
    for (int i = int(parts.size()) - 1; i >= 1; --i) {
        if (parts.at(i) == QStringLiteral("Математика") && parts.at(i - 1) == parts.at(i))
            parts.removeAt(i);
    }
    return parts.isEmpty() ? QStringLiteral("Прочее") : parts.join(QLatin1String(" / "));
}

// Tests the whole path, not only its last component, against the rules in table order; the first
// hit decides. With no hit the group is the trimmed text before the first slash, so "Foo / Bar"
// gives "Foo".
QString categoryGroup(const QString &category)
{
    // contains holds fragments looked for anywhere in the path, equals holds complete paths. Both
    // are compared with lower-cased text, so a word with a capital letter in either list could
    // never match.
    struct Rule
    {
        const char *group;
        std::initializer_list<const char *> contains;
        std::initializer_list<const char *> equals;
    };
    // The order matters, narrow groups before wide ones: "Датчики / Гироскоп" must meet the gyro
    // rule before the general sensor rule, and "ультразвук" contains "звук", so its rule has to
    // stand above the sound rule. "Циклы, условия и функции" goes to "Управление" because that
    // rule precedes "Функции".
    static const Rule rules[] = {
        {"Математика", {"математ", "math"}, {"операторы", "operators"}},
        {"Моторы", {"серво", "мотор", "колёс", "колес"}, {"motors", "drive"}},
        {"Гироскоп", {"гироскоп", "gyro"}, {}},
        {"Ультразвук", {"ультразв", "расстоян", "distance"}, {}},
        {"Касание", {"касани", "force"}, {}},
        {"ИК", {"инфракрас", "ик-"}, {}},
        {"Датчики", {"датчик", "sensor"}, {}},
        {"Экран", {"экран"}, {"display"}},
        {"Звук", {"звук"}, {"sound"}},
        {"Bluetooth", {"bluetooth", "радио", "wifi", "iot"}, {}},
        {"Управление", {"цикл", "услов"}, {}},
        {"Функции", {"функц", "мои блок"}, {}},
        {"Параллельные задачи", {"задач"}, {}},
        {"Переменные", {"переменн"}, {}},
        {"Время", {"врем"}, {"time"}},
        {"Контроллер", {"контроллер"}, {"hub", "dxu"}},
        {"Питание", {"питани"}, {}},
        {"Файлы", {"файл"}, {}},
    };
    const QString lower = category.toLower();
    for (const Rule &rule : rules) {
        for (const char *word : rule.contains) {
            if (lower.contains(QString::fromUtf8(word)))
                return QString::fromUtf8(rule.group);
        }
        for (const char *word : rule.equals) {
            if (lower == QString::fromUtf8(word))
                return QString::fromUtf8(rule.group);
        }
    }
    return category.section(QLatin1Char('/'), 0, 0).trimmed();
}

// Keeps the shape of the icon and drops its colours: each pixel takes the palette's text colour
// and retains its own alpha, so smooth edges survive. The colour is fixed at the time of the call;
// a later palette change needs a new icon.
QIcon tintedIcon(const QIcon &icon)
{
    // Format_ARGB32 is not premultiplied, which is what lets the loop below combine the plain text
    // colour with the old alpha.
    QImage image = icon.pixmap(20, 20, QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor text = QGuiApplication::palette().color(QPalette::Text);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgba(text.red(), text.green(), text.blue(), qAlpha(row[x]));
    }
    return QIcon(QPixmap::fromImage(image));
}

void decorateCategoryItem(QTreeWidgetItem *item, const QString &category, const QColor &color)
{
    if (!item)
        return;
    const QString group = categoryGroup(category);
    const QColor base = color.isValid() ? color : categoryColor(group);
    // The role keeps the base colour, not the themed one shown, so it stays the same whichever
    // theme or colour setting is active.
    item->setData(0, CategoryColorRole, base.name());
    const bool coloured = colouredCommands();
    item->setForeground(0, QBrush(coloured ? themedCategoryColor(base, catalogLightTheme())
                                           : QGuiApplication::palette().color(QPalette::Text)));
    const QIcon icon = categoryIcon(group, 20);
    item->setIcon(0, coloured ? icon : tintedIcon(icon));
}

// Descends one level per component, with parent as the level reached so far; null stands for the
// top level of the tree. An empty path makes no item and returns null.
QTreeWidgetItem *categoryItem(QTreeWidget *tree, const QString &path)
{
    QTreeWidgetItem *parent = nullptr;
    QString accumulated;
    for (const QString &part : path.split(QStringLiteral(" / "), Qt::SkipEmptyParts)) {
        if (!accumulated.isEmpty())
            accumulated += QStringLiteral(" / ");
        accumulated += part;
        QTreeWidgetItem *found = nullptr;
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem *child = parent ? parent->child(i) : tree->topLevelItem(i);
            // Compared by the stored untranslated path, since the visible text depends on the
            // interface language. For "A / B" the first level looks for "A", the second for "A /
            // B", so a "B" under another parent is a different item.
            if (child->data(0, CategoryPathRole).toString() == accumulated)
                found = child;
        }
        if (!found) {
            // The constructor with a parent also appends the item and gives the parent ownership
            // of it.
            found = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
            found->setText(0, Localization::translate(part));
            found->setData(0, CategoryPathRole, accumulated);
            decorateCategoryItem(found, accumulated, QColor());
        }
        parent = found;
    }
    return parent;
}

// Both lookups are exact and case-sensitive: "motor.run" is found for "SPIKE", "Motor.run" is not.
// An unknown platform gives false.
bool isEssentialCommand(const QString &platform, const QString &name)
{
    // Built once, on the first call, by the lambda that is run in place; later calls only look up.
    // The names go through fromLatin1(), so they have to stay within Latin-1.
    static const QHash<QString, QSet<QString>> table = [] {
        const auto set = [](std::initializer_list<const char *> names) {
            QSet<QString> s;
            for (const char *n : names)
                s.insert(QString::fromLatin1(n));
            return s;
        };
        QHash<QString, QSet<QString>> t;
        t.insert(QStringLiteral("EV3"),
                 set({"SetMotorSpeed",   "SetMotorPower",     "SetMotorDegrees",   "StopMotor", "StopAllMotors",
                      "GetMotorEncoder", "ResetMotorEncoder", "GetColorReflected", "GetColor",  "GetUltrasonicDistance",
                      "GetTouch",        "GetGyroAngle",      "ResetGyro",         "Wait",      "ButtonPressed",
                      "SetLED",          "ScreenTextLine",    "ClearScreen",       "PlayTone",  "StopSound"}));
        t.insert(QStringLiteral("NXT"),
                 set({"OnFwd", "OnRev", "Off", "RotateMotor", "MotorTachoCount", "ResetTachoCount", "SetSensorTouch",
                      "SetSensorLight", "SetSensorLowspeed", "SetSensorColorFull", "Sensor", "SensorUS", "Wait",
                      "ButtonPressed", "ClearScreen", "TextOut", "NumOut", "PlayTone"}));
        t.insert(QStringLiteral("SPIKE"),
                 set({"motor.run", "motor.stop", "motor.run_for_degrees", "motor.relative_position", "motor_pair.pair",
                      "motor_pair.move_tank", "motor_pair.stop", "color_sensor.reflection", "color_sensor.color",
                      "distance_sensor.distance", "force_sensor.pressed", "button.pressed", "motion_sensor.tilt_angles",
                      "light_matrix.write", "sound.beep", "runloop.sleep_ms"}));
        t.insert(QStringLiteral("QUELTA"), set({"dxu.SetWaitForTime",
                                                "motor.SetMotor",
                                                "motor.SetMotorConstSpeed",
                                                "motor.SetMotorStop",
                                                "motor.SetMotorAngle",
                                                "motor.GetMotorCode",
                                                "motor.SetMotorCode",
                                                "move.SetMoveInitialize",
                                                "move.SetMoveSpeed",
                                                "move.SetMoveStop",
                                                "sensor.GetLightSensor",
                                                "sensor.GetColorSensor",
                                                "sensor.GetTouch",
                                                "sensor.GetUltrasound",
                                                "dxu.GetLeftButton",
                                                "dxu.GetRightButton",
                                                "dxu.GetData",
                                                "dxu.SetData",
                                                "dxu.SetLCDClear",
                                                "dxu.SetDisplayString",
                                                "dxu.SetInBeep",
                                                "aicam.SetAICamCmd",
                                                "aicam.GetAICam",
                                                "control.if",
                                                "control.ifelse",
                                                "control.while",
                                                "control.for"}));
        t.insert(QStringLiteral("Arduino"),
                 set({"setup", "loop", "pinMode", "digitalRead", "digitalWrite", "HIGH", "LOW", "analogRead",
                      "analogWrite", "delay", "Serial.begin", "Serial.println"}));
        return t;
    }();
    const auto it = table.constFind(platform);
    return it != table.cend() && it->contains(name);
}

} // namespace studio::CommandBrowser
