/*
 * Exercises the sensor properties editor and its dialog through their widgets, with sensor records
 * given as JSON. A typical test builds a record, constructs the editor from it, finds child
 * widgets by object name, changes them and then applies the editor into a fresh record whose error
 * text or stored values are compared. The object names and the exact Russian messages are
 * therefore part of the contract: renaming a widget or rewording an error breaks these tests.
 * Table-driven cases keep their inputs in a slot with the suffix _data, and the slot of the same
 * name without it runs once per row. Colour picking is covered both with scripted prompt answers
 * and with a real modal colour dialog.
 */
#include "core/Prompts.h"
#include "robotconfig/SensorPropertiesDialog.h"
#include "robotconfig/SensorPropertiesEditor.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace studio;

namespace {

// Builds a record identified by "controller", EV3 unless stated, on port 1. Compare brand(), which
// identifies the record by "platform" instead.
QJsonObject lego(const QString &type, const QJsonObject &settings = {}, const QString &controller = u"EV3"_s)
{
    QJsonObject sensor{{u"type"_s, type}, {u"controller"_s, controller}, {u"port"_s, 1}};
    // An empty settings object leaves the key out, so such records exercise the editor's defaults
    // for a record that has no settings.
    if (!settings.isEmpty())
        sensor.insert(u"settings"_s, settings);
    return sensor;
}

// Same shape as lego(), but with a "platform" key and no "controller", which leads the editor to
// different fields and rules for the same type name.
QJsonObject brand(const QString &type, const QJsonObject &settings = {})
{
    QJsonObject sensor{{u"type"_s, type}, {u"platform"_s, u"quelta"_s}, {u"port"_s, 1}};
    if (!settings.isEmpty())
        sensor.insert(u"settings"_s, settings);
    return sensor;
}

// Outcome of one apply: the success flag, the message and the record that was written.
struct Result
{
    bool ok = false;
    QString error;
    QJsonObject record;
    // A missing "settings" key reads as an empty object, so comparing with QJsonObject() cannot
    // tell absent settings from empty ones.
    QJsonObject settings() const { return record.value(u"settings"_s).toObject(); }
};

// Applies into a blank record instead of the input one, so whatever a test finds in the result was
// written by the editor.
Result apply(const SensorPropertiesEditor &editor)
{
    Result r;
    r.ok = editor.applyTo(&r.record, &r.error);
    return r;
}

// QVERIFY2 returns from this helper alone. If the field is missing the test is marked as failed,
// but the calling slot carries on with its next statement.
void setText(SensorPropertiesEditor &editor, const QString &key, const QString &text)
{
    auto *edit = editor.findChild<QLineEdit *>(key);
    QVERIFY2(edit, qPrintable(key));
    edit->setText(text);
}

// setValue() clamps to the range of the box and emits valueChanged only when the value really
// differs; changedOncePerEdit() relies on the latter.
void setNumber(SensorPropertiesEditor &editor, const QString &key, double value)
{
    auto *box = editor.findChild<QDoubleSpinBox *>(key);
    QVERIFY2(box, qPrintable(key));
    box->setValue(value);
}

// Lists the names of the number, check and text fields the editor created. Combo boxes and integer
// QSpinBox widgets are not collected, so fields such as i2cFormat or the mounting height do not
// appear in the expected lists.
QStringList settingKeys(SensorPropertiesEditor &editor)
{
    QStringList keys;
    for (QWidget *w : editor.findChildren<QWidget *>()) {
        // A spin box owns an inner QLineEdit. The parent check and the "qt_" prefix check keep
        // such internals out, so one number field is not counted twice.
        if ((qobject_cast<QDoubleSpinBox *>(w) || qobject_cast<QCheckBox *>(w)
             || (qobject_cast<QLineEdit *>(w) && !qobject_cast<QAbstractSpinBox *>(w->parentWidget())))
            && !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"_s))
            keys.append(w->objectName());
    }
    // Sorting makes the comparison independent of layout order, so the expected lists must be
    // written in sorted order as well.
    keys.sort();
    return keys;
}

} // namespace

// Every private slot without the _data suffix is a separate test. Q_OBJECT in a .cpp file needs
// the .moc include at the end, otherwise the meta-object code for these slots is not compiled in.
class SensorEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void numberLists_data()
    {
        QTest::addColumn<QJsonObject>("sensor");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QJsonArray>("stored");
        const QJsonObject energy = lego(u"energy"_s);
        const QJsonObject nxtTouch = lego(u"nxt_touch"_s);
        const QJsonObject i2c = lego(u"i2c"_s);
        // Brackets are ignored, and semicolons and spaces separate numbers just as commas do: "[1;
        // 2 3]" becomes 1, 2, 3.
        QTest::newRow("brackets and separators")
            << nxtTouch << u"simulationValues"_s << u"[1; 2 3]"_s << QString() << QJsonArray{1, 2, 3};
        // The gap between two commas is skipped, not read as zero: "1,,2" stores two values, not
        // three.
        QTest::newRow("empty parts") << nxtTouch << u"simulationValues"_s << u"1,,2"_s << QString() << QJsonArray{1, 2};
        QTest::newRow("not a number") << lego(u"color"_s) << u"black"_s << u"1, x"_s
                                      << u"В поле «black» нужны числа через запятую."_s << QJsonArray{};
        QTest::newRow("inf") << nxtTouch << u"simulationValues"_s << u"inf"_s
                             << u"В поле «simulationValues» нужны числа через запятую."_s << QJsonArray{};
        // Blank text holds no numbers and gives the same message as a malformed entry, not an
        // empty list.
        QTest::newRow("empty") << nxtTouch << u"simulationValues"_s << u"  "_s
                               << u"В поле «simulationValues» нужны числа через запятую."_s << QJsonArray{};
        // Both numbers are valid here; the row fails because "black" needs exactly three.
        QTest::newRow("count") << lego(u"color"_s) << u"black"_s << u"1, 2"_s << u"В поле «black» нужно 3 значений."_s
                               << QJsonArray{};
        QTest::newRow("seven") << energy << u"simulationValues"_s << u"1 2 3 4 5 6 7"_s << QString()
                               << QJsonArray{1, 2, 3, 4, 5, 6, 7};
        QStringList many;
        // The loop yields 0 to 32, which is 33 values, one more than the limit of 32.
        for (int i = 0; i < 33; ++i)
            many.append(QString::number(i));
        QTest::newRow("33 values") << nxtTouch << u"simulationValues"_s << many.join(u","_s)
                                   << u"Не больше 32 значений в ответе."_s << QJsonArray{};
        // For I²C each value is one byte: 256 is just above the range, -1 just below it, and 1.5
        // lies inside it but is not whole.
        for (const QString &bad : {u"256"_s, u"-1"_s, u"1.5"_s})
            QTest::newRow(qPrintable(u"byte "_s + bad))
                << i2c << u"simulationValues"_s << bad << u"Байты ответа должны быть целыми числами 0–255."_s
                << QJsonArray{};
        // Both ends of the byte range, 0 and 255, are accepted.
        QTest::newRow("bytes") << i2c << u"simulationValues"_s << u"0 255"_s << QString() << QJsonArray{0, 255};
    }

    void numberLists()
    {
        QFETCH(QJsonObject, sensor);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QJsonArray, stored);
        // After the record and the parent, the first flag turns on the EV3 colour calibration
        // fields and the second the mounting controls; see ev3ColourSettingsFlag() and mounting().
        SensorPropertiesEditor editor(sensor, nullptr, true, true);
        setText(editor, key, text);
        const Result r = apply(editor);
        QCOMPARE(r.error, error);
        // Success and an empty message must go together: a failure without text, or text with
        // success, fails here.
        QCOMPARE(r.ok, error.isEmpty());
        // Stored values are compared after success alone, which is why the error rows can carry an
        // empty placeholder array.
        if (r.ok)
            QCOMPARE(r.settings().value(key).toArray(), stored);
    }

    void listShownFromStoredOrDefault()
    {
        // Checks how a stored list is formatted. The text entry "x" shows as 0, and numbers keep
        // 12 significant digits, so 123456789012345 appears as 1.23456789012e+14.
        SensorPropertiesEditor stored(lego(u"color"_s, {{u"black"_s, QJsonArray{1.5, u"x"_s, 123456789012345.0}}}),
                                      nullptr, true, true);
        QCOMPARE(stored.findChild<QLineEdit *>(u"black"_s)->text(), u"1.5, 0, 1.23456789012e+14"_s);
        // Without stored settings the field starts with a default list, for this type eight times
        // 1500.
        SensorPropertiesEditor fallback(lego(u"nxt_servo"_s), nullptr, true, true);
        QCOMPARE(fallback.findChild<QLineEdit *>(u"simulationValues"_s)->text(),
                 u"1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500"_s);
    }

    void levelChecks_data()
    {
        QTest::addColumn<QJsonObject>("sensor");
        QTest::addColumn<QString>("error");
        // White must be strictly greater than black: 100 against 100 is refused, while 101 against
        // 100 in the next row passes.
        QTest::newRow("brand equal levels") << brand(u"color"_s, {{u"whiteLevel"_s, 100}, {u"blackLevel"_s, 100}})
                                            << u"Калибровка белого должна быть больше чёрного."_s;
        QTest::newRow("brand ordered") << brand(u"color"_s, {{u"whiteLevel"_s, 101}, {u"blackLevel"_s, 100}})
                                       << QString();
        // The comparison is made per channel. 1020 > 0 holds for the first two, but 0 > 0 fails
        // for the third, so the whole calibration is refused.
        QTest::newRow("nxt third channel")
            << lego(u"nxt_color"_s, {{u"white"_s, QJsonArray{1020, 1020, 0}}, {u"black"_s, QJsonArray{0, 0, 0}}},
                    u"NXT"_s)
            << u"Каждый канал белого должен быть больше соответствующего канала чёрного."_s;
        QTest::newRow("nxt light") << lego(u"light"_s, {{u"whiteLevel"_s, 10}, {u"blackLevel"_s, 20}}, u"NXT"_s)
                                   << u"Уровень белого должен быть больше уровня чёрного."_s;
        // One strength out of range is enough: 300 in the third of five positions exceeds 255.
        QTest::newRow("seeker strength") << lego(u"irseeker"_s,
                                                 {{u"simulationStrengths"_s, QJsonArray{0, 0, 300, 0, 0}}})
                                         << u"Сила сигнала должна быть в диапазоне 0–255."_s;
    }

    void levelChecks()
    {
        QFETCH(QJsonObject, sensor);
        QFETCH(QString, error);
        SensorPropertiesEditor editor(sensor, nullptr, true, true);
        QCOMPARE(apply(editor).error, error);
    }

    void fieldsPerPlatformAndType_data()
    {
        QTest::addColumn<QJsonObject>("sensor");
        QTest::addColumn<QStringList>("keys");
        // "sonar" is handled as an ultrasonic sensor, so it gets the ultrasonic fields;
        // brandKeepsTypeAndMode() checks that the type is also rewritten on apply.
        QTest::newRow("EV3 ultrasonic") << lego(u"sonar"_s) << QStringList{u"maxDistance"_s, u"simulationListen"_s};
        QTest::newRow("SPIKE ultrasonic") << lego(u"ultrasonic"_s, {}, u"SPIKE"_s) << QStringList{u"maxDistanceMm"_s};
        QTest::newRow("NXT ultrasonic") << lego(u"nxt_ultrasonic"_s, {}, u"NXT"_s) << QStringList{u"maxDistance"_s};
        QTest::newRow("VEX ultrasonic") << QJsonObject{{u"platform"_s, u"vex"_s}, {u"type"_s, u"ultrasonic"_s}}
                                        << QStringList{u"maxDistanceMm"_s};
        QTest::newRow("VEX touch") << QJsonObject{{u"platform"_s, u"vex"_s}, {u"type"_s, u"touch"_s}} << QStringList{};
        QTest::newRow("EV3 touch") << lego(u"touch"_s) << QStringList{u"debounceMs"_s, u"resetBumpsAtStart"_s};
        // An unrecognised type still gets one generic field for simulated values instead of an
        // empty form.
        QTest::newRow("unknown type") << lego(u"mystery"_s) << QStringList{u"simulationValues"_s};
        QTest::newRow("brand gyro") << brand(u"gyro"_s) << QStringList{u"offset"_s, u"zeroAtStart"_s};
        QTest::newRow("brand laser") << brand(u"laser"_s) << QStringList{};
        QTest::newRow("i2c") << lego(u"nxt_i2c"_s, {}, u"NXT"_s)
                             << QStringList{u"i2cAddress7bit"_s, u"i2cReadLength"_s, u"i2cRegister"_s, u"i2cWrite"_s,
                                            u"simulationValues"_s};
    }

    void fieldsPerPlatformAndType()
    {
        QFETCH(QJsonObject, sensor);
        QFETCH(QStringList, keys);
        SensorPropertiesEditor editor(sensor, nullptr, true, false);
        QCOMPARE(settingKeys(editor), keys);
    }

    void ev3ColourSettingsFlag()
    {
        // "black" is deliberately text and not a list, so it can survive an apply only if the
        // editor passes it through unparsed.
        const QJsonObject sensor = lego(u"color"_s, {{u"black"_s, u"kept"_s}});
        SensorPropertiesEditor hidden(sensor, nullptr, false, true);
        QVERIFY(!hidden.findChild<QLineEdit *>(u"black"_s));
        QCOMPARE(apply(hidden).settings(), (QJsonObject{{u"black"_s, u"kept"_s}}));
        // The two constructor flags are independent: the mounting controls exist even with the
        // colour calibration turned off.
        QVERIFY(hidden.findChild<QComboBox *>(u"sensorDirection"_s));
        SensorPropertiesEditor shown(sensor, nullptr, true, true);
        QVERIFY(shown.findChild<QLineEdit *>(u"black"_s));
    }

    // A record with this platform keeps its type spelling and numeric mode on apply, whereas a
    // controller record has its type normalised, here from "sonar" to "ultrasonic".
    void brandKeepsTypeAndMode()
    {
        QJsonObject sensor = brand(u"Light"_s);
        sensor.insert(u"mode"_s, 3);
        SensorPropertiesEditor editor(sensor, nullptr, true, true);
        // The editor is not shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the box itself was hidden.
        QVERIFY(editor.findChild<QComboBox *>(u"sensorInitialMode"_s)->isHidden());
        const Result r = apply(editor);
        QVERIFY(r.ok);
        QCOMPARE(r.record.value(u"type"_s).toString(), u"Light"_s);
        QCOMPARE(r.record.value(u"mode"_s).toInt(), 3);
        SensorPropertiesEditor normalised(lego(u"sonar"_s), nullptr, true, true);
        QCOMPARE(apply(normalised).record.value(u"type"_s).toString(), u"ultrasonic"_s);
    }

    void modes()
    {
        // With the mode box hidden, the stored number 1 is replaced on apply by the mode name
        // "color".
        QJsonObject vex{{u"platform"_s, u"vex"_s}, {u"type"_s, u"color"_s}, {u"mode"_s, 1}};
        SensorPropertiesEditor hiddenMode(vex, nullptr, true, true);
        QVERIFY(hiddenMode.findChild<QComboBox *>(u"sensorInitialMode"_s)->isHidden());
        QCOMPARE(apply(hiddenMode).record.value(u"mode"_s).toString(), u"color"_s);

        // For type "none" the box holds a single disabled placeholder, and no "mode" key may reach
        // the record.
        SensorPropertiesEditor none(lego(u"none"_s), nullptr, true, true);
        auto *box = none.findChild<QComboBox *>(u"sensorInitialMode"_s);
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->currentText(), u"Не применимо"_s);
        QVERIFY(!box->isEnabled());
        QVERIFY(!apply(none).record.contains(u"mode"_s));

        QJsonObject seeker = lego(u"irseeker"_s);
        SensorPropertiesEditor unsupported(seeker, nullptr, true, true);
        QVERIFY(unsupported.findChild<QLabel *>(u"sensorPhysicalSupport"_s));
    }

    // The mode remoteAdvanced works on channel 1 alone: choosing it changes the stored 3 to 1,
    // locks the field and reveals the note. The applied record must hold the forced value, not the
    // one loaded.
    void irChannel()
    {
        QJsonObject sensor = lego(u"ir"_s, {{u"channel"_s, 3}});
        sensor.insert(u"mode"_s, u"remote"_s);
        SensorPropertiesEditor editor(sensor, nullptr, true, true);
        auto *channel = editor.findChild<QDoubleSpinBox *>(u"channel"_s);
        auto *note = editor.findChild<QLabel *>(u"irChannelNote"_s);
        QCOMPARE(channel->value(), 3.0);
        QVERIFY(channel->isEnabled());
        QVERIFY(note->isHidden());
        auto *mode = editor.findChild<QComboBox *>(u"sensorInitialMode"_s);
        // Entries are looked up by their data and not by label or position. findData() returns -1
        // for an unknown key, which would clear the selection.
        mode->setCurrentIndex(mode->findData(u"remoteAdvanced"_s));
        QCOMPARE(channel->value(), 1.0);
        QVERIFY(!channel->isEnabled());
        QVERIFY(!note->isHidden());
        QCOMPARE(apply(editor).settings().value(u"channel"_s).toInt(), 1);
    }

    void mounting()
    {
        // Returns the height as "modules/millimetres", so one comparison checks both the spin box
        // and its label.
        const auto heights = [](const QJsonObject &sensor) {
            SensorPropertiesEditor editor(sensor, nullptr, true, true);
            auto *spin = editor.findChild<QSpinBox *>(u"sensorHeightModules"_s);
            auto *mm = editor.findChild<QLabel *>(u"sensorHeightMillimetres"_s);
            return QString::number(spin->value()) + u"/"_s + mm->text();
        };
        QJsonObject many = lego(u"color"_s);
        many.insert(u"heightModules"_s, 9);
        // Nine modules are limited to five, and at 8 mm per module the label reads 40 mm.
        QCOMPARE(heights(many), u"5/40 мм"_s);
        QJsonObject mm = brand(u"light"_s);
        mm.insert(u"height"_s, 40);
        // Here "height" is given in millimetres and a module counts as 10 mm, so 40 gives 4
        // modules. The 40 mm label thus matches the case above with a different module count.
        QCOMPARE(heights(mm), u"4/40 мм"_s);
        QCOMPARE(heights(lego(u"nxt_light"_s)), u"1/8 мм"_s);

        // A line sensor offers no choice of direction, yet apply still writes "down" and a height
        // of one module.
        SensorPropertiesEditor line(brand(u"line"_s), nullptr, true, true);
        QVERIFY(line.findChild<QComboBox *>(u"sensorDirection"_s)->isHidden());
        const Result r = apply(line);
        QCOMPARE(r.record.value(u"direction"_s).toString(), u"down"_s);
        QCOMPARE(r.record.value(u"heightModules"_s).toInt(), 1);

        SensorPropertiesEditor noMounting(lego(u"color"_s), nullptr, true, false);
        QVERIFY(!noMounting.findChild<QSpinBox *>(u"sensorHeightModules"_s));
    }

    // Checks that a placement update replaces the position as a whole and that settings are also
    // filed per sensor type under "profiles".
    void placementAndProfiles()
    {
        QJsonObject sensor = lego(u"gyro"_s, {{u"offset"_s, 5}});
        sensor.insert(u"x"_s, 10);
        sensor.insert(u"angle"_s, 90);
        sensor.insert(u"profiles"_s, QJsonObject{{u"color"_s, QJsonObject{{u"mode"_s, u"ambient"_s}}}});
        SensorPropertiesEditor editor(sensor, nullptr, true, true);
        QSignalSpy changed(&editor, &SensorPropertiesEditor::changed);
        // "angle" is left out on purpose: a placement key missing from the new object is removed
        // from the record, not kept at 90.
        editor.updatePlacement(QJsonObject{{u"x"_s, 20}, {u"y"_s, 5}});
        // A placement update comes from outside the form, so it must not be announced as an edit
        // made in it.
        QCOMPARE(changed.count(), 0);
        const Result r = apply(editor);
        QCOMPARE(r.record.value(u"x"_s).toInt(), 20);
        QCOMPARE(r.record.value(u"y"_s).toInt(), 5);
        QVERIFY(!r.record.contains(u"angle"_s));
        const QJsonObject profiles = r.record.value(u"profiles"_s).toObject();
        // The profile of another type must survive, while the current type gets its own entry with
        // the default mode "angle" and the offset 5.
        QCOMPARE(profiles.value(u"color"_s).toObject(), (QJsonObject{{u"mode"_s, u"ambient"_s}}));
        QCOMPARE(profiles.value(u"gyro"_s)[u"mode"_s].toString(), u"angle"_s);
        QCOMPARE(profiles.value(u"gyro"_s)[u"settings"_s][u"offset"_s].toDouble(), 5.0);
    }

    // One user action must give one signal, whichever kind of widget it touches. The counts are
    // cumulative, and each step has to change the value really, as an unchanged widget emits
    // nothing.
    void changedOncePerEdit()
    {
        SensorPropertiesEditor editor(lego(u"ultrasonic"_s), nullptr, true, true);
        QSignalSpy changed(&editor, &SensorPropertiesEditor::changed);
        setNumber(editor, u"maxDistance"_s, 100);
        QCOMPARE(changed.count(), 1);
        editor.findChild<QCheckBox *>(u"simulationListen"_s)->toggle();
        QCOMPARE(changed.count(), 2);
        auto *mode = editor.findChild<QComboBox *>(u"sensorInitialMode"_s);
        mode->setCurrentIndex(1);
        QCOMPARE(changed.count(), 3);
    }

    void i2c_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");
        // The answer must be long enough for the number format: two bytes for 16 bits, and four
        // for 32 bits in the next row, where three are refused.
        QTest::newRow("u16le one byte") << u"u16le"_s << 1 << QString()
                                        << u"Для 16-битного числа нужны как минимум два байта ответа."_s << QString();
        QTest::newRow("f32be three bytes")
            << u"f32be"_s << 3 << QString() << u"Для 32-битного числа нужны как минимум четыре байта ответа."_s
            << QString();
        // Spaces are dropped and the digits are stored in upper case: " 01 a0 " becomes "01A0".
        QTest::newRow("u8 any length") << u"u8"_s << 1 << u" 01 a0 "_s << QString() << u"01A0"_s;
        QTest::newRow("odd digits") << u"u8"_s << 1 << u"1A0"_s
                                    << u"Команда HEX должна содержать полные пары шестнадцатеричных цифр."_s
                                    << QString();
        QTest::newRow("not hex") << u"u8"_s << 1 << u"0G"_s
                                 << u"Команда HEX должна содержать полные пары шестнадцатеричных цифр."_s << QString();
        // Two hex digits make a byte, so 66 digits are 33 bytes, one above the limit of 32.
        QTest::newRow("33 bytes") << u"u8"_s << 1 << QString(66, u'a') << u"Команда I²C не должна превышать 32 байта."_s
                                  << QString();
        // An empty command is valid. The comparison reads a missing key as an empty string too, so
        // it accepts either form of storage.
        QTest::newRow("empty") << u"bytes"_s << 1 << QString() << QString() << QString();
    }

    void i2c()
    {
        QFETCH(QString, format);
        QFETCH(int, length);
        QFETCH(QString, command);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        // The address is stored under "i2cAddress" but has to appear in the field named
        // i2cAddress7bit, unchanged at 17.
        SensorPropertiesEditor editor(lego(u"i2c"_s, {{u"i2cAddress"_s, 17}}), nullptr, true, true);
        QCOMPARE(editor.findChild<QDoubleSpinBox *>(u"i2cAddress7bit"_s)->value(), 17.0);
        auto *box = editor.findChild<QComboBox *>(u"i2cFormat"_s);
        box->setCurrentIndex(box->findData(format));
        setNumber(editor, u"i2cReadLength"_s, length);
        setText(editor, u"i2cWrite"_s, command);
        const Result r = apply(editor);
        QCOMPARE(r.error, error);
        if (r.ok) {
            QCOMPARE(r.settings().value(u"i2cWrite"_s).toString(), stored);
            QCOMPARE(r.settings().value(u"i2cFormat"_s).toString(), format);
        }
    }

    // The format name "s16be" is mapped to "i16be", and an unknown one such as "u64" falls back to
    // "bytes" instead of leaving the box without a selection.
    void i2cOlderFormats()
    {
        SensorPropertiesEditor editor(lego(u"i2c"_s, {{u"i2cFormat"_s, u"s16be"_s}}), nullptr, true, true);
        QCOMPARE(editor.findChild<QComboBox *>(u"i2cFormat"_s)->currentData().toString(), u"i16be"_s);
        SensorPropertiesEditor odd(lego(u"i2c"_s, {{u"i2cFormat"_s, u"u64"_s}}), nullptr, true, true);
        QCOMPARE(odd.findChild<QComboBox *>(u"i2cFormat"_s)->currentData().toString(), u"bytes"_s);
    }

    void aiAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QJsonValue>("stored");
        const QString bad = u"В ответе камеры нужен корректный JSON."_s;
        QTest::newRow("empty") << QString() << bad << QJsonValue();
        // The text must be exactly one JSON value; a bare pair of numbers would need array
        // brackets.
        QTest::newRow("two elements") << u"1, 2"_s << bad << QJsonValue();
        QTest::newRow("object") << u"{\"x\": 3}"_s << QString() << QJsonValue(QJsonObject{{u"x"_s, 3}});
        QTest::newRow("string") << u"\"left\""_s << QString() << QJsonValue(u"left"_s);
        // Null is a legitimate answer. A missing key would read as Undefined, which differs from
        // Null, so this row also proves that the key is written.
        QTest::newRow("null") << u"null"_s << QString() << QJsonValue(QJsonValue::Null);
        // 70000 letters plus two quotes make 70002 bytes, above the limit of 65536.
        QTest::newRow("too large") << u"\""_s + QString(70000, u'a') + u"\""_s
                                   << u"Ответ камеры не должен быть больше 64 КиБ."_s << QJsonValue();
    }

    void aiAnswer()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QJsonValue, stored);
        SensorPropertiesEditor editor(brand(u"ai_camera"_s), nullptr, true, true);
        auto *edit = editor.findChild<QLineEdit *>(u"simulationValue"_s);
        // Without a stored answer the field starts with "0", which is itself valid JSON.
        QCOMPARE(edit->text(), u"0"_s);
        // QLineEdit cuts text at 32767 characters by default. Without a higher limit the oversized
        // row would lose its closing quote and fail as bad JSON, not for its size.
        edit->setMaxLength(1 << 20);
        edit->setText(text);
        const Result r = apply(editor);
        QCOMPARE(r.error, error);
        if (r.ok)
            QCOMPARE(r.settings().value(u"simulationValue"_s), stored);
    }

    void aiAnswerShown()
    {
        SensorPropertiesEditor editor(brand(u"ai_camera"_s, {{u"simulationValue"_s, QJsonObject{{u"a"_s, 1}}}}),
                                      nullptr, true, true);
        QCOMPARE(editor.findChild<QLineEdit *>(u"simulationValue"_s)->text(), u"{\"a\":1}"_s);
    }

    void brandColours()
    {
        // Three stored colours are filled up to seven with the value 7, which the fourth box shows
        // as white. Box names count from one, so lineColor2 shows the second array element.
        SensorPropertiesEditor line(brand(u"line"_s, {{u"lineColors"_s, QJsonArray{1, 2, 3}}}), nullptr, true, true);
        QCOMPARE(line.findChild<QComboBox *>(u"lineColor2"_s)->currentText(), u"Зелёный"_s);
        QCOMPARE(line.findChild<QComboBox *>(u"lineColor4"_s)->currentText(), u"Белый"_s);
        QCOMPARE(apply(line).settings().value(u"lineColors"_s).toArray(), (QJsonArray{1, 2, 3, 7, 7, 7, 7}));

        // An effect number out of range is clamped to the nearest end of the list: 12 selects 9
        // and -3 selects 0.
        for (const auto &[stored, shown] : {std::pair{12, 9}, std::pair{-3, 0}}) {
            SensorPropertiesEditor eye(brand(u"eye"_s, {{u"eyeMode"_s, stored}}), nullptr, true, true);
            QCOMPARE(eye.findChild<QComboBox *>(u"eyeMode"_s)->currentIndex(), shown);
        }
        SensorPropertiesEditor led(brand(u"led"_s, {{u"initialColor"_s, 4}}), nullptr, true, true);
        QCOMPARE(apply(led).settings().value(u"initialColor"_s).toInt(), 4);
    }

    void eyeColoursThroughPrompts()
    {
        ScriptedPrompts prompts;
        // The answers are used up in click order: the effect colour, then eyeColor3, then a cancel
        // for eyeColor5. Adding or reordering clicks shifts them. The prompts object is declared
        // before the editor, so it outlives the editor that points to it.
        prompts.answerColor(0xff102030).answerColor(0xff00ff00).answerCancel();
        SensorPropertiesEditor eye(brand(u"eye"_s, {{u"eyeMode"_s, 4}}), nullptr, true, true, &prompts);
        QSignalSpy changed(&eye, &SensorPropertiesEditor::changed);
        auto *effect = eye.findChild<QComboBox *>(u"eyeMode"_s);
        auto *effectColour = eye.findChild<QPushButton *>(u"eyeEffectColor"_s);
        QCOMPARE(effectColour->text(), u"#FF0000"_s);

        QTest::mouseClick(effectColour, Qt::LeftButton);
        // Choosing the effect colour keeps the running effect, unlike choosing the colour of a
        // single light below.
        QCOMPARE(effect->currentIndex(), 4);
        QCOMPARE(effectColour->text(), u"#102030"_s);
        QCOMPARE(prompts.requests().at(0).title, u"Цвет светодиода"_s);
        // The prompt receives the current colour with its alpha part, while the button text shows
        // the six RGB digits alone.
        QCOMPARE(prompts.requests().at(0).initial, u"#ffff0000"_s);

        QTest::mouseClick(eye.findChild<QPushButton *>(u"eyeColor3"_s), Qt::LeftButton);
        // Setting one light by hand switches the effect back to entry 0.
        QCOMPARE(effect->currentIndex(), 0);
        // This click changes both a colour and the effect, so the number of signals is bounded
        // from below and not fixed.
        QVERIFY(changed.count() >= 2);

        // A cancelled prompt must leave the form untouched and emit nothing.
        const int before = changed.count();
        QTest::mouseClick(eye.findChild<QPushButton *>(u"eyeColor5"_s), Qt::LeftButton);
        QCOMPARE(changed.count(), before);

        const QJsonObject s = apply(eye).settings();
        // Alpha is dropped on storing: 0xff00ff00 is saved as 0x00ff00 in the third of eight
        // places, and the cancelled fifth stays 0.
        QCOMPARE(s.value(u"eyeColors"_s).toArray(), (QJsonArray{0, 0, 0x00ff00, 0, 0, 0, 0, 0}));
        QCOMPARE(s.value(u"eyeMode"_s).toInt(), 0);
        // The effect colour is still saved although the effect itself has been reset to 0.
        QCOMPARE(s.value(u"eyeColor"_s).toInt(), 0x102030);
    }

    // Covers the path without a prompts object, where the editor opens a real QColorDialog.
    void realColourDialog()
    {
        SensorPropertiesEditor eye(brand(u"eye"_s), nullptr, true, true);
        eye.show();
        // The click below does not return until the modal dialog closes. The timer is therefore
        // armed first, so that it fires inside the dialog's own event loop, picks the colour and
        // accepts.
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
            dialog->accept();
        });
        QTest::mouseClick(eye.findChild<QPushButton *>(u"eyeColor1"_s), Qt::LeftButton);
        QCOMPARE(eye.findChild<QPushButton *>(u"eyeColor1"_s)->text(), u"#123456"_s);
    }

    void manualModelValues_data()
    {
        QTest::addColumn<QJsonObject>("sensor");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("key");
        QTest::newRow("SPIKE force") << lego(u"touch"_s, {{u"simulationForce"_s, 30}}, u"SPIKE"_s)
                                     << u"manualSimulationForce"_s << u"simulationForce"_s;
        QTest::newRow("compass") << lego(u"compass"_s, {{u"simulationHeading"_s, 30}}) << u"manualSimulationHeading"_s
                                 << u"simulationHeading"_s;
    }

    void manualModelValues()
    {
        QFETCH(QJsonObject, sensor);
        QFETCH(QString, check);
        QFETCH(QString, key);
        SensorPropertiesEditor editor(sensor, nullptr, true, true);
        auto *box = editor.findChild<QCheckBox *>(check);
        auto *value = editor.findChild<QDoubleSpinBox *>(key);
        // The box starts checked because the record already holds a value for the key.
        QVERIFY(box->isChecked());
        QVERIFY(value->isEnabled());
        QCOMPARE(apply(editor).settings(), (QJsonObject{{key, 30}}));
        // Unchecking has to remove the key from the settings altogether, not merely disable its
        // field or store a zero.
        box->setChecked(false);
        QVERIFY(!value->isEnabled());
        QCOMPARE(apply(editor).settings(), QJsonObject());
    }

    // A setting the form has no field for must come through an apply unchanged, or opening and
    // applying the dialog would lose data.
    void unmanagedSettingsPassThrough()
    {
        SensorPropertiesEditor editor(lego(u"gyro"_s, {{u"calibrated"_s, true}}), nullptr, true, true);
        QCOMPARE(apply(editor).settings().value(u"calibrated"_s).toBool(), true);
    }

    void dialogTitles_data()
    {
        QTest::addColumn<QJsonObject>("sensor");
        QTest::addColumn<QString>("title");
        // SPIKE ports are shown as letters, so port 3 is C. Ports 27 and 0 below have no letter
        // and are shown as plain numbers.
        QTest::newRow("SPIKE 3") << QJsonObject{{u"controller"_s, u"SPIKE"_s}, {u"port"_s, 3}, {u"type"_s, u"color"_s}}
                                 << u"C · Датчик цвета (SPIKE)"_s;
        QTest::newRow("SPIKE 27") << QJsonObject{{u"controller"_s, u"SPIKE"_s},
                                                 {u"port"_s, 27},
                                                 {u"type"_s, u"color"_s}}
                                  << u"27 · Датчик цвета (SPIKE)"_s;
        QTest::newRow("SPIKE 0") << QJsonObject{{u"controller"_s, u"SPIKE"_s}, {u"port"_s, 0}, {u"type"_s, u"color"_s}}
                                 << u"0 · Датчик цвета (SPIKE)"_s;
        // EV3 ports get an "S" prefix. The VEX record below has no controller, so its title shows
        // the bare number and no name in brackets.
        QTest::newRow("EV3 2") << QJsonObject{{u"controller"_s, u"EV3"_s}, {u"port"_s, 2}, {u"type"_s, u"gyro"_s}}
                               << u"S2 · Гироскоп (EV3)"_s;
        QTest::newRow("VEX 5") << QJsonObject{{u"platform"_s, u"vex"_s}, {u"port"_s, 5}, {u"type"_s, u"gyro"_s}}
                               << u"5 · Гироскоп"_s;
    }

    void dialogTitles()
    {
        QFETCH(QJsonObject, sensor);
        QFETCH(QString, title);
        SensorPropertiesDialog dialog(sensor, nullptr);
        QCOMPARE(dialog.windowTitle(), title);
    }

    void dialogFailsThenAccepts()
    {
        const QJsonObject sensor = lego(u"color"_s, {{u"black"_s, QJsonArray{0, 0, 0}}});
        SensorPropertiesDialog dialog(sensor, nullptr);
        dialog.show();
        auto *error = dialog.findChild<QLabel *>(u"sensorPropertiesError"_s);
        // Inside this slot the local button hides the apply() helper of the same name.
        auto *apply = dialog.findChild<QPushButton *>(u"applySensorProperties"_s);
        QCOMPARE(apply->text(), u"Применить"_s);
        dialog.findChild<QLineEdit *>(u"white"_s)->setText(u"1, x"_s);
        QTest::mouseClick(apply, Qt::LeftButton);
        // A failed apply must keep the dialog open with the message visible, and sensor() must
        // still return the record it was opened with.
        QVERIFY(dialog.isVisible());
        QVERIFY(!error->isHidden());
        QCOMPARE(error->text(), u"В поле «white» нужны числа через запятую."_s);
        QCOMPARE(dialog.sensor(), sensor);
        // Corrects the field in the same dialog, which proves that a failed attempt does not block
        // a later one.
        dialog.findChild<QLineEdit *>(u"white"_s)->setText(u"9 9 9"_s);
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.sensor().value(u"settings"_s)[u"white"_s].toArray(), (QJsonArray{9, 9, 9}));
    }

    // Rejecting after a failed apply is the case where half-entered text could leak into the
    // record; sensor() must still equal the input.
    void dialogCancelKeepsTheRecord()
    {
        const QJsonObject sensor = lego(u"color"_s);
        SensorPropertiesDialog dialog(sensor, nullptr);
        dialog.show();
        dialog.findChild<QLineEdit *>(u"white"_s)->setText(u"x"_s);
        QTest::mouseClick(dialog.findChild<QPushButton *>(u"applySensorProperties"_s), Qt::LeftButton);
        // QDialog treats Escape as reject(), so no cancel button has to be found.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.sensor(), sensor);
    }
};

// Widgets need a QApplication, which this macro creates before running the test slots.
QTEST_MAIN(SensorEditorTest)
#include "tst_sensoreditor.moc"
