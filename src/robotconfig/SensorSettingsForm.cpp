/*
 * Turns rows of a settings table into widgets and registers writers that check the input and store
 * it as JSON. `add` picks a method by the row's field kind; widgets start from `stored`, and
 * writers join the editor's list, which `applyTo` runs in the same order on one shared object. An
 * empty string from a writer means success, other text is the error to show. Some rows depend on
 * earlier ones, through an object name, the remembered manual check or a value already written, so
 * row order matters. Writers capture widgets and plain values, not the form object, which lives
 * only while rows are built.
 */
#include "robotconfig/SensorSettingsForm.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "robotconfig/ScrollSafeSpinBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace studio {

using namespace Qt::StringLiterals;
using namespace sensorsettings;

namespace {

// The line edit counts characters against this limit and the writer counts UTF-8 bytes. A Cyrillic
// letter takes two bytes, so text that fits the edit can still be refused.
constexpr qsizetype kMaxAiAnswerBytes = 64 * 1024;

QString L(const char *text)
{
    return Localization::tr(text);
}

// For labels that come out of the settings tables at run time, while `L` takes literals.
QString T(const QString &text)
{
    return Localization::translate(text);
}

// Free functions have no `tr` of their own, so these texts are looked up under the editor's Qt
// translation context.
QString editorTr(const char *text)
{
    return SensorPropertiesEditor::tr(text);
}

// The position in the list is the stored value, from 0 for off to 7 for white. Reordering or
// inserting entries would change what saved records mean, and the clamps to 0–7 in the callers
// depend on the eight entries.
QStringList colourNames()
{
    return {editorTr("Выкл."),  editorTr("Красный"),    editorTr("Зелёный"), editorTr("Синий"),
            editorTr("Жёлтый"), editorTr("Фиолетовый"), editorTr("Голубой"), editorTr("Белый")};
}

// Stored by position as well, 0 to 9. Manual colours must stay first, because `pickColour` selects
// index 0 to end an effect.
QStringList eyeEffects()
{
    return {editorTr("Ручные цвета"), editorTr("Постоянный свет"),    editorTr("Мигание"),
            editorTr("Пульс"),        editorTr("По часовой стрелке"), editorTr("Против часовой стрелки"),
            editorTr("Два огня"),     editorTr("Чётные / нечётные"),  editorTr("Заполнение"),
            editorTr("Искры")};
}

// `data` is the id written to the settings, `text` the label shown through `L`.
struct I2cFormatItem
{
    const char *data;
    const char *text;
};

// The first entry is the fallback for unknown ids. The width digits in the ids matter: the writer
// in `addI2cFormat` looks for "16" and "32" to demand enough bytes.
constexpr I2cFormatItem kI2cFormats[] = {
    {"bytes", "Байты"},
    {"u8", "Беззнаковое 8 бит"},
    {"i8", "Знаковое 8 бит"},
    {"u16le", "Беззнаковое 16 бит LE"},
    {"u16be", "Беззнаковое 16 бит BE"},
    {"i16le", "Знаковое 16 бит LE"},
    {"i16be", "Знаковое 16 бит BE"},
    {"u32le", "Беззнаковое 32 бит LE"},
    {"u32be", "Беззнаковое 32 бит BE"},
    {"i32le", "Знаковое 32 бит LE"},
    {"i32be", "Знаковое 32 бит BE"},
    {"f32le", "Число float32 LE"},
    {"f32be", "Число float32 BE"},
};

// The separator is one that `parseNumberList` reads back. The fallback serves only when no array
// is stored: an empty array gives an empty text, which the list's writer refuses. Array elements
// that are not numbers show as 0.
QString listText(const QJsonValue &stored, const QList<double> &fallback)
{
    QStringList parts;
    if (stored.isArray()) {
        for (const QJsonValue &v : stored.toArray())
            parts.append(QString::number(v.isDouble() ? v.toDouble() : 0.0, 'g', 12));
    } else {
        for (double v : fallback)
            parts.append(QString::number(v, 'g', 12));
    }
    return parts.join(u", "_s);
}

// Padding keeps six digits: 255 is "ff" in hex and becomes "#0000FF".
QString colourName(unsigned rgb)
{
    return u"#"_s + QString::number(rgb & 0xffffff, 16).rightJustified(6, u'0').toUpper();
}

// The "rgb" property holds the button's colour; the writers and `pickColour` read it, not the text
// or the icon. The mask drops the alpha byte, so 0xFFFF0000 is kept as 0xFF0000 and stays positive
// as an int.
void setButtonColour(QPushButton *button, unsigned rgb)
{
    button->setProperty("rgb", int(rgb & 0xffffff));
    button->setText(colourName(rgb));
    QPixmap swatch(16, 16);
    swatch.fill(QColor::fromRgb(rgb & 0xffffff));
    button->setIcon(QIcon(swatch));
}

} // namespace

// The manual writer and the order and range checks add a writer but no widget. Such a writer sees
// only what earlier rows have written, so it belongs after the rows whose values it tests or
// removes.
void SensorPropertiesEditor::SettingsForm::add(const SettingRow &setting)
{
    switch (setting.field) {
    case Field::Note:
    case Field::IrNote: addNote(setting); break;
    case Field::Number:
    case Field::IrChannel: addNumber(setting, storedNumber(setting.key, setting.value)); break;
    case Field::ManualNumber: addManualNumber(setting); break;
    case Field::Check:
    case Field::ManualCheck: addCheck(setting); break;
    case Field::ManualWriter: addManualWriter(setting); break;
    case Field::NumberList: addNumberList(setting); break;
    case Field::LineColors: addLineColours(setting); break;
    case Field::EyeColors: addEyeColours(setting); break;
    case Field::EyeMode: addEyeMode(); break;
    case Field::EyeEffectColor: addEyeEffectColour(); break;
    case Field::InitialColor: addInitialColour(); break;
    case Field::AiAnswer: addAiAnswer(setting); break;
    case Field::I2cAddress: addI2cAddress(setting); break;
    case Field::I2cFormat: addI2cFormat(); break;
    case Field::I2cWrite: addI2cWrite(); break;
    case Field::LevelOrder: addLevelOrder(setting); break;
    case Field::RgbOrder: addRgbOrder(setting); break;
    case Field::StrengthRange: addStrengthRange(setting); break;
    }
}

QDoubleSpinBox *SensorPropertiesEditor::SettingsForm::addNumber(const SettingRow &setting, double value)
{
    auto *box = new ScrollSafeSpinBox<QDoubleSpinBox>(parent);
    box->setObjectName(setting.key);
    // Decimals and range come before the value, because setValue rounds and clamps. With the spin
    // box defaults of two decimals and a maximum of 99.99, a stored 250 would turn into 99.99.
    box->setDecimals(setting.decimals);
    box->setRange(setting.minimum, setting.maximum);
    box->setValue(value);
    form->addRow(T(QString::fromUtf8(setting.label)), box);
    const QString key = setting.key;
    editor.settingsWriters.append([box, key](QJsonObject &s) {
        s.insert(key, box->value());
        return QString();
    });
    return box;
}

// Only a JSON number counts; a missing key, a string or a boolean gives the fallback.
double SensorPropertiesEditor::SettingsForm::storedNumber(const QString &key, double fallback) const
{
    const QJsonValue v = stored.value(key);
    return v.isDouble() ? v.toDouble() : fallback;
}

// `name` is more than a label: `pickColour` treats a button whose name starts with "eyeColor" as a
// single LED.
QPushButton *SensorPropertiesEditor::SettingsForm::addColourButton(const QString &label, const QString &name,
                                                                   unsigned rgb)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    setButtonColour(button, rgb);
    form->addRow(label, button);
    // Captures the editor and not `this`: the form object is a local of `rebuildSettings` and is
    // gone by the time of a click.
    QObject::connect(button, &QPushButton::clicked, &editor,
                     [editor = &editor, button] { pickColour(editor, button); });
    return button;
}

// Asks for a colour (through the prompts where there are some); picking an
// LED's own colour ends its effect.
void SensorPropertiesEditor::SettingsForm::pickColour(SensorPropertiesEditor *editor, QPushButton *button)
{
    const unsigned current = unsigned(button->property("rgb").toInt());
    std::optional<QColor> picked;
    if (editor->prompts) {
        Prompts::Request request;
        request.kind = Prompts::Kind::Color;
        request.title = editorTr("Цвет светодиода");
        request.initial = QColor::fromRgb(current).name(QColor::HexArgb);
        if (const std::optional<unsigned> argb = editor->prompts->color(editor, request))
            picked = QColor::fromRgba(*argb);
    } else {
        const QColor colour = QColorDialog::getColor(QColor::fromRgb(current), editor, editorTr("Цвет светодиода"));
        if (colour.isValid())
            picked = colour;
    }
    // A cancelled dialog gives an invalid colour, and a prompt without an answer an empty
    // optional. Both end here, with the button unchanged and no signal sent.
    if (!picked || !picked->isValid())
        return;
    setButtonColour(button, picked->rgb() & 0xffffff);
    // The effect's button is named "eyeEffectColor" and does not match this prefix, so choosing
    // the effect's colour keeps the effect.
    if (button->objectName().startsWith(u"eyeColor"_s)) {
        if (auto *effect = editor->findChild<QComboBox *>(u"eyeMode"_s))
            effect->setCurrentIndex(0);
    }
    // Buttons are not among the widgets `rebuildSettings` connects, so the change is announced
    // here.
    emit editor->changed();
}

// A note row; the IR channel note shows, and fixes the channel at 1, in the
// advanced remote mode.
void SensorPropertiesEditor::SettingsForm::addNote(const SettingRow &setting)
{
    auto *label = new QLabel(T(QString::fromUtf8(setting.label)), parent);
    label->setWordWrap(true);
    if (setting.field == Field::IrNote)
        label->setObjectName(u"irChannelNote"_s);
    form->addRow(label);
    if (setting.field == Field::IrNote) {
        // The channel box has its settings key as object name and is found only if its row was
        // added before this one. Otherwise the note alone follows the mode.
        auto *channel = parent->findChild<QDoubleSpinBox *>(u"channel"_s);
        // Leaving the advanced mode enables the channel again but keeps it at 1; the earlier
        // number is not restored.
        const auto follow = [ed = &editor, channel, label] {
            const bool advanced = ed->modeBox->currentData().toString() == u"remoteAdvanced";
            if (channel) {
                if (advanced)
                    channel->setValue(1);
                channel->setEnabled(!advanced);
            }
            label->setVisible(advanced);
        };
        // The direct call sets the state for the stored mode, and the connection covers later
        // changes for as long as the label lives.
        follow();
        QObject::connect(editor.modeBox, &QComboBox::currentIndexChanged, label, follow);
    }
}

// A number enabled while the manual check above it is checked.
void SensorPropertiesEditor::SettingsForm::addManualNumber(const SettingRow &setting)
{
    // A disabled box still has a writer that stores its number; the manual writer row takes it out
    // again. With no manual check before it, the box stays enabled.
    QDoubleSpinBox *box = addNumber(setting, storedNumber(setting.key, setting.value));
    if (manualCheck) {
        box->setEnabled(manualCheck->isChecked());
        QObject::connect(manualCheck, &QCheckBox::toggled, box, &QWidget::setEnabled);
    }
}

// A check box; a manual check is checked while its guarded value is stored.
void SensorPropertiesEditor::SettingsForm::addCheck(const SettingRow &setting)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(setting.key);
    const QJsonValue v = stored.value(setting.key);
    // `other` names the guarded key. A plain check takes the stored boolean or, failing that, is
    // checked when the row's `value` is not 0.
    box->setChecked(setting.field == Field::ManualCheck ? stored.contains(setting.other)
                                                        : (v.isBool() ? v.toBool() : setting.value != 0));
    form->addRow(T(QString::fromUtf8(setting.label)), box);
    const QString key = setting.key;
    editor.settingsWriters.append([box, key](QJsonObject &s) {
        s.insert(key, box->isChecked());
        return QString();
    });
    // Kept for the rows that follow. A later manual check replaces it, so guarded rows must stand
    // between their own check and the next one.
    if (setting.field == Field::ManualCheck)
        manualCheck = box;
}

// Drops the guarded value unless the manual check is checked, and the check's own key.
void SensorPropertiesEditor::SettingsForm::addManualWriter(const SettingRow &setting)
{
    QCheckBox *box = manualCheck;
    const QString key = setting.key, guarded = setting.other;
    // Has to run after the writers of the check and the number, since those insert both keys on
    // each save. When checked, the number stays and the helper key goes; otherwise both go, and
    // the next load finds nothing guarded and starts unchecked.
    editor.settingsWriters.append([box, key, guarded](QJsonObject &s) {
        if (!box || !box->isChecked())
            s.remove(guarded);
        s.remove(key);
        return QString();
    });
}

// A list of numbers, of a fixed count or bytes where the row says.
void SensorPropertiesEditor::SettingsForm::addNumberList(const SettingRow &setting)
{
    auto *edit = new QLineEdit(listText(stored.value(setting.key), setting.list), parent);
    edit->setObjectName(setting.key);
    form->addRow(T(QString::fromUtf8(setting.label)), edit);
    const QString key = setting.key;
    const int count = setting.count;
    const bool bytes = setting.bytes;
    // A `count` of 0 accepts 1 to 32 numbers. With a `count` of 3, "1, 2" is refused and "[1 2 3]"
    // is stored as an array of three. The key is copied because the lambda outlives this call.
    editor.settingsWriters.append([edit, key, count, bytes](QJsonObject &s) {
        QList<double> values;
        if (!parseNumberList(edit->text(), &values))
            return editorTr("В поле «%1» нужны числа через запятую.").arg(key);
        if (count > 0 && values.size() != count)
            return editorTr("В поле «%1» нужно %2 значений.").arg(key).arg(count);
        if (values.size() > 32)
            return L("Не больше 32 значений в ответе.");
        QJsonArray array;
        for (double v : values) {
            // Comparing with the floor finds fractions: 1.5 has the floor 1 and is refused, as are
            // -1 and 256, while 0 and 255 pass.
            if (bytes && (v < 0 || v > 255 || v != std::floor(v)))
                return L("Байты ответа должны быть целыми числами 0–255.");
            array.append(v);
        }
        s.insert(key, array);
        return QString();
    });
}

// The seven colours of a line sensor's cells.
void SensorPropertiesEditor::SettingsForm::addLineColours(const SettingRow &setting)
{
    const QJsonArray colours = stored.value(setting.key).toArray();
    QList<QComboBox *> boxes;
    for (int i = 0; i < 7; ++i) {
        auto *box = new QComboBox(parent);
        box->setObjectName(u"lineColor%1"_s.arg(i + 1));
        box->addItems(colourNames());
        // Cells missing from the stored array start at 7, white. Numbers outside the list are
        // pulled in, 12 to 7 and -1 to 0.
        box->setCurrentIndex(std::clamp(i < colours.size() ? intOf(colours.at(i), 7) : 7, 0, 7));
        form->addRow(L("Цвет %1").arg(i + 1), box);
        boxes.append(box);
    }
    // Writes all seven indexes, so a shorter stored array is filled up on saving.
    editor.settingsWriters.append([boxes](QJsonObject &s) {
        QJsonArray array;
        for (QComboBox *box : boxes)
            array.append(box->currentIndex());
        s.insert(u"lineColors"_s, array);
        return QString();
    });
}

// The eight LED colour buttons.
void SensorPropertiesEditor::SettingsForm::addEyeColours(const SettingRow &setting)
{
    const QJsonArray colours = stored.value(setting.key).toArray();
    QList<QPushButton *> buttons;
    for (int j = 0; j < 8; ++j) {
        // LEDs missing from the stored array start at 0, which shows as "#000000".
        const int rgb = j < colours.size() ? intOf(colours.at(j), 0) : 0;
        buttons.append(addColourButton(editorTr("Светодиод %1").arg(j + 1), u"eyeColor%1"_s.arg(j + 1), unsigned(rgb)));
    }
    // "eyeColors" holds the eight LED colours, while "eyeColor" without the s holds the effect's
    // colour.
    editor.settingsWriters.append([buttons](QJsonObject &s) {
        QJsonArray array;
        for (QPushButton *button : buttons)
            array.append(button->property("rgb").toInt());
        s.insert(u"eyeColors"_s, array);
        return QString();
    });
}

// The LED effect; stored with the effect colour.
void SensorPropertiesEditor::SettingsForm::addEyeMode()
{
    // No writer is added here. The effect colour row finds this box by its object name and stores
    // the index, so that row has to come after this one.
    auto *box = new QComboBox(parent);
    box->setObjectName(u"eyeMode"_s);
    box->addItems(eyeEffects());
    box->setCurrentIndex(std::clamp(intOf(stored.value(u"eyeMode"_s), 0), 0, 9));
    form->addRow(L("Режим"), box);
}

// Its writer stores two keys, the effect and its colour. If no "eyeMode" box was built before,
// effect 0 is stored. The default colour 16711680 is 0xFF0000 and shows as "#FF0000".
void SensorPropertiesEditor::SettingsForm::addEyeEffectColour()
{
    QPushButton *button = addColourButton(editorTr("Цвет эффекта"), u"eyeEffectColor"_s,
                                          unsigned(intOf(stored.value(u"eyeColor"_s), 16711680)));
    auto *effect = parent->findChild<QComboBox *>(u"eyeMode"_s);
    editor.settingsWriters.append([button, effect](QJsonObject &s) {
        s.insert(u"eyeMode"_s, effect ? effect->currentIndex() : 0);
        s.insert(u"eyeColor"_s, button->property("rgb").toInt());
        return QString();
    });
}

void SensorPropertiesEditor::SettingsForm::addInitialColour()
{
    auto *box = new QComboBox(parent);
    box->setObjectName(u"initialColor"_s);
    box->addItems(colourNames());
    // An index outside the list would clear the selection, and the writer would then store -1; the
    // clamp prevents that.
    box->setCurrentIndex(std::clamp(intOf(stored.value(u"initialColor"_s), 0), 0, 7));
    form->addRow(L("Цвет при запуске"), box);
    editor.settingsWriters.append([box](QJsonObject &s) {
        s.insert(u"initialColor"_s, box->currentIndex());
        return QString();
    });
}

// The camera model's answer as JSON, bounded in size.
void SensorPropertiesEditor::SettingsForm::addAiAnswer(const SettingRow &setting)
{
    QString text = u"0"_s;
    if (stored.contains(setting.key)) {
        // A QJsonDocument holds an array or an object, not a bare value. The value is therefore
        // wrapped in an array and the brackets are cut off again: 5 becomes "[5]" and then "5".
        const QByteArray json = QJsonDocument(QJsonArray{stored.value(setting.key)}).toJson(QJsonDocument::Compact);
        text = QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(u"simulationValue"_s);
    edit->setMaxLength(int(kMaxAiAnswerBytes));
    form->addRow(L("Ответ модели"), edit);
    editor.settingsWriters.append([edit](QJsonObject &s) {
        // The same wrapping lets the parser take a bare number or string. The two added brackets
        // are why the size check allows 2 bytes more than the limit.
        const QByteArray json = (u"["_s + edit->text() + u"]"_s).toUtf8();
        // The answer is the user's own JSON: its size is bounded first.
        if (json.size() > kMaxAiAnswerBytes + 2)
            return L("Ответ камеры не должен быть больше 64 КиБ.");
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        // Exactly one element must come out: empty text gives "[]" and "1, 2" gives two elements,
        // and both are refused.
        if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
            return L("В ответе камеры нужен корректный JSON.");
        s.insert(u"simulationValue"_s, document.array().at(0));
        return QString();
    });
}

// The 7-bit address, the older "i2cAddress" as its default.
void SensorPropertiesEditor::SettingsForm::addI2cAddress(const SettingRow &setting)
{
    // Works on a copy, because the table's row is const and its range is replaced here.
    SettingRow address = setting;
    address.minimum = 0;
    address.maximum = 127;
    address.decimals = 0;
    // The row's own key wins, then "i2cAddress", then 1. The writer stores the number under the
    // row's key only.
    addNumber(address, storedNumber(setting.key, intOf(stored.value(u"i2cAddress"_s), 1)));
}

// The number format of the answer, the older signed names read as the new ones;
// a 16- or 32-bit number needs that many bytes read.
void SensorPropertiesEditor::SettingsForm::addI2cFormat()
{
    auto *box = new QComboBox(parent);
    box->setObjectName(u"i2cFormat"_s);
    for (const I2cFormatItem &item : kI2cFormats)
        box->addItem(L(item.text), QString::fromLatin1(item.data));
    QString format = stored.value(u"i2cFormat"_s).toString(u"bytes"_s);
    if (format == u"s8")
        format = u"i8"_s;
    else if (format == u"s16le")
        format = u"i16le"_s;
    else if (format == u"s16be")
        format = u"i16be"_s;
    // findData gives -1 for an unknown id, and the max turns that into 0, the "bytes" entry.
    box->setCurrentIndex(std::max(0, box->findData(format)));
    form->addRow(L("Формат числа"), box);
    editor.settingsWriters.append([box](QJsonObject &s) {
        const QString chosen = box->currentData().toString();
        s.insert(u"i2cFormat"_s, chosen);
        // The length is read from the object being built, so an edited length counts only if its
        // row comes before this one. "u16le" is refused with length 1 and accepted with 2, and
        // "f32be" needs 4. The format is already inserted by then, but `applyTo` discards the
        // object on an error.
        const int length = intOf(s.value(u"i2cReadLength"_s), 0);
        if (chosen.contains(u"16"_s) && length <= 1)
            return L("Для 16-битного числа нужны как минимум два байта ответа.");
        if (chosen.contains(u"32"_s) && length <= 3)
            return L("Для 32-битного числа нужны как минимум четыре байта ответа.");
        return QString();
    });
}

// The command written before the read, as pairs of hex digits.
void SensorPropertiesEditor::SettingsForm::addI2cWrite()
{
    auto *edit = new QLineEdit(stored.value(u"i2cWrite"_s).toString(), parent);
    edit->setObjectName(u"i2cWrite"_s);
    edit->setPlaceholderText(L("Например: 01 A0; пусто — только регистр"));
    form->addRow(L("Команда перед чтением (HEX)"), edit);
    editor.settingsWriters.append([edit](QJsonObject &s) {
        static const QRegularExpression space(u"\\s+"_s);
        static const QRegularExpression hex(u"^[0-9A-Fa-f]*$"_s);
        // White space goes wherever it stands: "01 A0" becomes "01A0", four digits or two bytes.
        // "1 A0" leaves three digits and is refused. An empty text passes both tests and is stored
        // as an empty string.
        const QString digits = edit->text().trimmed().remove(space);
        if (digits.size() % 2 != 0 || !hex.match(digits).hasMatch())
            return L("Команда HEX должна содержать полные пары шестнадцатеричных цифр.");
        // Two digits make one byte, so 64 digits are the 32 bytes allowed.
        if (digits.size() > 64)
            return L("Команда I²C не должна превышать 32 байта.");
        s.insert(u"i2cWrite"_s, digits.toUpper());
        return QString();
    });
}

// Checks of the stored values only, with the row's message.
void SensorPropertiesEditor::SettingsForm::addLevelOrder(const SettingRow &setting)
{
    const QString message = QString::fromUtf8(setting.label);
    // White must be strictly above black. Equal levels fail, and so do two missing ones, since
    // both read as 0.
    editor.settingsWriters.append([message](QJsonObject &s) {
        return s.value(u"whiteLevel"_s).toDouble(0) > s.value(u"blackLevel"_s).toDouble(0) ? QString() : message;
    });
}

void SensorPropertiesEditor::SettingsForm::addRgbOrder(const SettingRow &setting)
{
    const QString message = QString::fromUtf8(setting.label);
    editor.settingsWriters.append([message](QJsonObject &s) {
        const QJsonArray white = s.value(u"white"_s).toArray();
        const QJsonArray black = s.value(u"black"_s).toArray();
        // Each channel is tested by itself: white 200, 200, 100 against black 10, 10, 100 fails at
        // the third. A channel missing from its array reads as 0.
        for (int c = 0; c < 3; ++c) {
            if (!(white.at(c).toDouble(0) > black.at(c).toDouble(0)))
                return message;
        }
        return QString();
    });
}

void SensorPropertiesEditor::SettingsForm::addStrengthRange(const SettingRow &setting)
{
    const QString message = QString::fromUtf8(setting.label);
    editor.settingsWriters.append([message](QJsonObject &s) {
        // Both ends, 0 and 255, are allowed. An empty or missing list passes, because the loop
        // then has nothing to test.
        for (const QJsonValue &v : s.value(u"simulationStrengths"_s).toArray()) {
            const double strength = v.toDouble(0);
            if (strength < 0 || strength > 255)
                return message;
        }
        return QString();
    });
}

} // namespace studio
