/*
 * Sorts Arduino command records into core and library groups, turns them into tree items and
 * filters those items. The library table decides which library commands are kept at all. An item
 * carries its record, id, category and a prepared search text in data roles, so filtering and
 * later lookups read the item and need no list of records beside it. Snippet and editor helpers
 * supply the plain text of a command and the sketch editor now in front.
 */
#include "mainwindow/ArduinoCommandTree.h"

#include "core/Localization.h"
#include "editor/CommandTree.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidgetItem>

namespace studio::ArduinoCommandTree {

QString librariesMarker()
{
    return QStringLiteral("Библиотеки");
}

// Built once, on first use, and shared from then on. sortCommands() compares the keys with library
// names and the values with command names exactly, case included, so a spelling that differs from
// the records drops the command from the tree.
const QMap<QString, QStringList> &arduinoLibraryCommandTable()
{
    static const QMap<QString, QStringList> table = [] {
        // Library, then its command names separated by spaces.
        static const char *const rows[][2] = {
            {"SPI", "SPI.begin SPI.beginTransaction SPI.transfer SPI.endTransaction"},
            {"Wire",
             "Wire.begin Wire.beginTransmission Wire.write Wire.endTransmission Wire.requestFrom Wire.available Wire.read"},
            {"EEPROM", "EEPROM.read EEPROM.update EEPROM.get EEPROM.put"},
            {"SoftwareSerial",
             "SoftwareSerial SoftwareSerial.begin SoftwareSerial.available SoftwareSerial.read SoftwareSerial.write"},
            {"AccelStepper",
             "AccelStepper AccelStepper.setMaxSpeed AccelStepper.setAcceleration AccelStepper.setSpeed AccelStepper.moveTo AccelStepper.run AccelStepper.runSpeed AccelStepper.stop AccelStepper.distanceToGo"},
            {"Adafruit NeoPixel",
             "Adafruit_NeoPixel Adafruit_NeoPixel.begin Adafruit_NeoPixel.setPixelColor Adafruit_NeoPixel.setBrightness Adafruit_NeoPixel.clear Adafruit_NeoPixel.show"},
            {"BitPack", "BitPack BitPackBase.set BitPackBase.clear BitPackBase.read BitPackBase.write"},
            {"EncButton",
             "Button EncButton EncButton.tick EncButton.click EncButton.hold EncButton.left EncButton.right"},
            {"FastAccelStepper",
             "FastAccelStepperEngine FastAccelStepperEngine.init FastAccelStepperEngine.stepperConnectToPin FastAccelStepper.setDirectionPin FastAccelStepper.setSpeedInHz FastAccelStepper.setAcceleration FastAccelStepper.move FastAccelStepper.moveTo FastAccelStepper.isRunning"},
            {"FastLED", "CFastLED.addLeds CFastLED.show CFastLED.setBrightness CFastLED.clear"},
            {"GyverIO",
             "SoftWire SoftWire.begin SoftWire.beginTransmission SoftWire.write SoftWire.endTransmission SoftWire.requestFrom SoftWire.read"},
            {"GyverKey", "AnalogKey AnalogKey.tick AnalogKey.key MatrixKey MatrixKey.tick MatrixKey.key"},
            {"GyverLCD",
             "GyverLCD_UTF8 GyverLCD_CORE_EXT.init GyverLCD_UTF8.clear GyverLCD_UTF8.setCursor GyverLCD_UTF8.print"},
            {"GyverMotor2",
             "GyverMotor2 GyverMotor2.runSpeed GyverMotor2.setAccel GyverMotor2.tick GyverMotor2.stop GyverMotor2.brake"},
            {"GyverPing", "GPingSync GPingSync.ping GPingSync.pingRaw GPingSync.pingAverage"},
            {"GyverSegment", "Disp1637_4 Disp1637_4.update Disp1637_4.setCursor Disp1637_4.print Disp1637_4.clear"},
            {"GyverShift", "GyverShift GyverShift.update GyverShift.changed"},
            {"GyverStepper",
             "GStepper GStepper.tick GStepper.setMaxSpeed GStepper.setAcceleration GStepper.setTarget GStepper.stop GStepper2 GStepper2.tick GStepper2.setTarget"},
            {"IRremote", "IRrecv.begin IRrecv.decode IRrecv.resume IRsend.begin IRsend.sendNEC"},
            {"Keypad", "Keypad Keypad.getKey Keypad.isPressed Keypad.setDebounceTime Keypad.setHoldTime"},
            {"LiquidCrystal",
             "LiquidCrystal LiquidCrystal.begin LiquidCrystal.setCursor LiquidCrystal.write LiquidCrystal.clear"},
            {"LiquidCrystal I2C",
             "LiquidCrystal_I2C LiquidCrystal_I2C.init LiquidCrystal_I2C.backlight LiquidCrystal_I2C.setCursor LiquidCrystal_I2C.write LiquidCrystal_I2C.clear"},
            {"NecDecoder",
             "NecDecoder NecDecoder.tick NecDecoder.available NecDecoder.readAddress NecDecoder.readCommand"},
            {"PCF8574", "PCF8574 PCF8574.begin PCF8574.read PCF8574.read8 PCF8574.write PCF8574.write8"},
            {"Servo", "Servo Servo.attach Servo.write Servo.read Servo.detach"},
            {"ServoSmooth",
             "ServoSmooth ServoSmooth.attach Smooth.setTargetDeg Smooth.setSpeed Smooth.setAccel Smooth.tick"},
            {"SevSeg", "SevSeg SevSeg.begin SevSeg.setNumber SevSeg.setChars SevSeg.refreshDisplay"},
            {"Stepper", "Stepper Stepper.setSpeed Stepper.step"},
            {"microLED",
             "microLED microLED.begin microLED.set microLED.fill microLED.clear microLED.setBrightness microLED.show"},
            {"uButton", "uButton uButton.tick uButtonVirt.click uButtonVirt.hold uButtonVirt.press"},
        };
        QMap<QString, QStringList> result;
        // The "Stepper" row becomes the list Stepper, Stepper.setSpeed, Stepper.step. Names must
        // be parted by exactly one space, as a double space would add an empty name.
        for (const auto &row : rows)
            result.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]).split(QLatin1Char(' ')));
        return result;
    }();
    return table;
}

// Each record goes to the core group, to a library of the table, or nowhere. Core records are kept
// by category alone, without a look at their kind; library records must pass both the library and
// the name check.
SortedCommands sortCommands(const QJsonArray &records)
{
    static const QString corePrefix = QStringLiteral("Arduino /");
    static const QString libraryPrefix = QStringLiteral("Базовые библиотеки /");
    const QMap<QString, QStringList> &table = arduinoLibraryCommandTable();
    SortedCommands sorted;
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        // A record without the flag counts as available; only an explicit false drops it.
        if (!record.value(QLatin1String("availableOnAvr")).toBool(true))
            continue;
        const QString category = record.value(QLatin1String("category")).toString();
        const QString name = record.value(QLatin1String("name")).toString();
        if (category.startsWith(corePrefix)) {
            sorted.core.insert(name, record);
            continue;
        }
        // The second part of the path is the library: "Базовые библиотеки / Servo / ..." gives
        // "Servo". Under any other category the record's own library field is used.
        const QString library = category.startsWith(libraryPrefix) ? category.section(QStringLiteral(" / "), 1, 1)
                                                                   : record.value(QLatin1String("library")).toString();
        const auto row = table.constFind(library);
        if (row == table.cend())
            continue;
        const QString kind = record.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("library")) {
            // The record that stands for the library itself goes under an empty key. It cannot
            // clash with a command, whose name must be in the table, and it sorts ahead of them
            // all in the map.
            sorted.libraries[library].insert(QString(), record);
        } else if ((kind == QLatin1String("function") || kind == QLatin1String("method")
                    || kind == QLatin1String("constructor"))
                   && row->contains(name)) {
            QMap<QString, QJsonObject> &commands = sorted.libraries[library];
            // The first record of a name wins, so several overloads of one method give a single
            // entry.
            if (!commands.contains(name))
                commands.insert(name, record);
        }
    }
    return sorted;
}

QString commandDisplayName(const QJsonObject &record)
{
    const QString title = record.value(QLatin1String("title")).toString();
    return title.isEmpty() ? record.value(QLatin1String("name")).toString() : title;
}

// Reduces a snippet with numbered placeholders to plain text, keeping the default texts:
// "delay(${1:1000});$0" becomes "delay(1000);".
QString commandSnippetText(const QJsonObject &record)
{
    static const QRegularExpression withText(QStringLiteral("\\$\\{[0-9]+:([^}]+)\\}"));
    static const QRegularExpression bare(QStringLiteral("\\$\\{[0-9]+\\}|\\$[0-9]+"));
    QString text = record.value(QLatin1String("snippet")).toString();
    // Records without a snippet fall back to their example and then to the bare name, so the
    // result is empty only when all three are.
    if (text.isEmpty())
        text = record.value(QLatin1String("example")).toString();
    if (text.isEmpty())
        text = record.value(QLatin1String("name")).toString();
    text.replace(withText, QStringLiteral("\\1"));
    text.remove(bare);
    return text;
}

QString categoryPath(const QTreeWidgetItem *item)
{
    // A category keeps its source path; its text is the translation.
    QStringList parts;
    // Climbs from the item towards the root and stops at the first stored path, which already
    // covers everything above it. An item "X" without a path below a category stored as "A / B"
    // gives "A / B / X".
    for (const QTreeWidgetItem *at = item; at; at = at->parent()) {
        const QString path = at->data(0, CommandBrowser::CategoryPathRole).toString();
        if (!path.isEmpty()) {
            parts.prepend(path);
            break;
        }
        parts.prepend(at->text(0));
    }
    return parts.join(QStringLiteral(" / "));
}

// Adds nothing and returns null when the record has no id or there is no parent, so callers must
// check the result. Otherwise the parent owns the new item.
QTreeWidgetItem *addCommandItem(QTreeWidgetItem *parent, const QString &category, const QJsonObject &record)
{
    const QString id = record.value(QLatin1String("id")).toString();
    if (id.isEmpty() || !parent)
        return nullptr;
    QString label;
    if (record.value(QLatin1String("kind")).toString() == QLatin1String("library"))
        label = Localization::tr("Подключить %1").arg(record.value(QLatin1String("library")).toString());
    else
        label = record.value(QLatin1String("name")).toString();
    if (label.isEmpty())
        label = commandDisplayName(record);
    label = Localization::translate(label);
    const QString signature = record.value(QLatin1String("signature")).toString();
    // Parentheses mark what is called: the signature "delay(ms)" turns the label "delay" into
    // "delay()", while a constant, whose signature has none, stays bare. A label that already has
    // one is left alone.
    if (signature.contains(QLatin1Char('(')) && !label.contains(QLatin1Char('(')))
        label += QStringLiteral("()");
    const QString description = record.value(QLatin1String("description")).toString();
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, label);
    item->setData(0, IdRole, id);
    item->setData(0, RecordRole, record);
    // Found by its words in Russian and in the interface language, the
    // parameters' included ("пауза" finds delay()).
    QStringList words{label, signature, category, description, Localization::translate(description)};
    // The path is translated level by level, so a word from any level finds the command.
    for (const QString &part : category.split(QStringLiteral(" / ")))
        words << Localization::translate(part);
    for (const QJsonValue &parameter : record.value(QLatin1String("parameters")).toArray()) {
        const QString text = parameter.toObject().value(QLatin1String("description")).toString();
        words << text << Localization::translate(text);
    }
    // Case folded once here, because filterCommandItem() compares with a plain contains(); the
    // filter it gets must be case folded too.
    item->setData(0, SearchTextRole, words.join(QLatin1Char(' ')).toCaseFolded());
    item->setData(0, CategoryRole, category);
    item->setToolTip(0, signature + QLatin1Char('\n') + Localization::translate(description));
    return item;
}

// Null when there is no page, no source tabs, no current tab, or the current tab is not a plain
// text editor.
QPlainTextEdit *currentSketchEditor(QWidget *page)
{
    auto *sources = page ? page->findChild<QTabWidget *>(QStringLiteral("arduinoSources")) : nullptr;
    return sources ? qobject_cast<QPlainTextEdit *>(sources->currentWidget()) : nullptr;
}

// Works depth first: leaves decide for themselves, and a branch shows when at least one of its
// children does. The return value carries that answer up to the caller's level.
bool filterCommandItem(QTreeWidgetItem *item, const QString &filter, bool basic)
{
    bool visible = false;
    if (item->childCount() > 0) {
        // The recursive call stands to the left of the || on purpose. The other way round, the
        // first visible child would cut the evaluation short and its later siblings would keep
        // their old hidden state.
        for (int i = 0; i < item->childCount(); ++i)
            visible = filterCommandItem(item->child(i), filter, basic) || visible;
        item->setHidden(!visible);
        // Expansion follows the matches only while a filter is set; with an empty one the branches
        // stay open or closed as they are.
        if (!filter.isEmpty())
            item->setExpanded(visible);
        return visible;
    }
    const QJsonObject record = item->data(0, RecordRole).toJsonObject();
    // In basic mode the record alone decides and the filter text is not consulted for the item.
    // Otherwise an empty filter shows every leaf. A category without children also ends up here
    // and is judged like a command.
    if (basic)
        visible = record.value(QLatin1String("controlTemplate")).toBool()
                  || CommandBrowser::isEssentialCommand(QStringLiteral("Arduino"),
                                                        record.value(QLatin1String("name")).toString());
    else
        visible = filter.isEmpty() || item->data(0, SearchTextRole).toString().contains(filter);
    item->setHidden(!visible);
    return visible;
}

} // namespace studio::ArduinoCommandTree
