/*
 * Produces the texts and icons that the circuit workspace shows. Pin descriptions join the
 * component's title with a pin text, which board and driver pins extend with a suffix from a rule
 * table. Measured values are scaled to a readable unit, and the icons are painted in code with
 * colours for the light or dark theme.
 */
#include "arduino/workspace/WorkspaceFormat.h"

#include "core/Localization.h"
#include "arduino/components/ArduinoBoard.h"

#include <QJsonDocument>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace studio::arduino::workspace {

namespace {

// Pairs a pin name, matched whole or as a prefix, with its explanation. The suffix holds source
// text that is translated at each lookup, not when the static table is built.
struct SuffixRule
{
    const char *name;
    bool prefix;
    const char *suffix;
};

bool ruleMatches(const SuffixRule &rule, const QString &name)
{
    const QString text = QString::fromUtf8(rule.name);
    return rule.prefix ? name.startsWith(text) : name == text;
}

bool isAnalogInputName(const QString &name)
{
    // The digit test keeps AREF and AVCC out.
    if (name.size() < 2 || !name.startsWith(QLatin1Char('A')) || !name.at(1).isDigit())
        return false;
    bool ok = false;
    const int number = name.mid(1).toInt(&ok);
    // A0 to A15 count as analog and A16 does not. A name whose rest is not a plain number, such as
    // "A4x", is taken as 0 and passes.
    return (ok ? number : 0) <= 15;
}

QString boardSuffix(const QString &name)
{
    if (name.startsWith(QLatin1Char('D')))
        return Localization::tr(" — цифровой вход / выход");
    if (isAnalogInputName(name))
        return Localization::tr(" — аналоговый вход");
    static const SuffixRule rules[] = {
        {"GND", true, " — общий провод (−)"},     {"5V", false, " — питание (+)"},   {"3V3", false, " — питание (+)"},
        {"3.3V", false, " — питание (+)"},        {"VIN", false, " — вход питания"}, {"RESET", false, " — сброс платы"},
        {"AREF", false, " — опорное напряжение"},
    };
    // The first matching rule wins. GND is a prefix rule so that numbered grounds such as GND2
    // match as well.
    for (const SuffixRule &rule : rules)
        if (ruleMatches(rule, name))
            return Localization::tr(rule.suffix);
    return {};
}

// Kept apart from the board table because the same name can mean something else here: RESET is
// explained by its active level. IN, MS and MODE are prefixes, so IN1 or MS2 match, while EN and
// ENABLE need the whole name.
QString driverSuffix(const QString &name)
{
    static const SuffixRule rules[] = {
        {"STEP", false, " — импульсы шагов"},
        {"DIR", false, " — направление вращения"},
        {"EN", false, " — разрешение: низкий уровень включает выходы"},
        {"ENABLE", false, " — разрешение: низкий уровень включает выходы"},
        {"SLEEP", false, " — сон: высокий уровень разрешает работу"},
        {"RESET", false, " — сброс: высокий уровень разрешает работу"},
        {"GND", true, " — общий провод (−)"},
        {"VMOT", false, " — питание двигателя (+)"},
        {"VM", false, " — питание двигателя (+)"},
        {"VDD", false, " — питание логики (+)"},
        {"VIO", false, " — питание логики (+)"},
        {"IN", true, " — вход управления обмоткой"},
        {"MS", true, " — выбор микрошага"},
        {"MODE", true, " — выбор микрошага"},
    };
    for (const SuffixRule &rule : rules)
        if (ruleMatches(rule, name))
            return Localization::tr(rule.suffix);
    return {};
}

QPixmap blankIconPixmap()
{
    QPixmap pixmap(64, 64);
    // A new pixmap has undefined contents, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QString pinDescription(const ComponentDefinition *definition, const PinDefinition &pin)
{
    // An empty result stands for a pin without a description; this also covers a null definition,
    // which the lines below would dereference.
    if (!definition || definition->model == QLatin1String("breadboard"))
        return {};
    QString text = Localization::translate(pin.label.isEmpty() ? pin.name : pin.label);
    const QString &model = definition->model;
    if (isBoardModel(model)) {
        text += boardSuffix(pin.name);
    } else if (model == QLatin1String("led") || model == QLatin1String("diode") || model == QLatin1String("zener")) {
        // For diodes the polarity text replaces the label; a pin with another name keeps its
        // label.
        if (pin.name == QLatin1String("p"))
            text = Localization::tr("Анод (+)");
        else if (pin.name == QLatin1String("n"))
            text = Localization::tr("Катод (−)");
    } else if (model == QLatin1String("potentiometer")) {
        if (pin.name == QLatin1String("w"))
            text = Localization::tr("Средний вывод — движок");
        else if (pin.name == QLatin1String("a"))
            text = Localization::tr("Крайний вывод 1");
        else
            text = Localization::tr("Крайний вывод 3");
    } else if (definition->type.startsWith(QLatin1String("stepper-driver-"))) {
        text += driverSuffix(pin.name);
    }
    return Localization::translate(definition->title) + QLatin1Char('\n') + text;
}

QString formatVolts(double volts)
{
    // Five significant digits, not five decimals: 3.3 stays "3.3" and 4.98763 becomes "4.9876".
    return QString::number(volts, 'g', 5) + Localization::tr(" В");
}

QString formatCurrent(double amperes)
{
    // The unit is chosen by magnitude, so negative currents scale too: 0.02 gives 20 mA and -0.5
    // gives -500 mA.
    if (std::abs(amperes) < 1)
        return QString::number(amperes * 1000, 'g', 5) + Localization::tr(" мА");
    return QString::number(amperes, 'g', 5) + Localization::tr(" А");
}

QString formatResistance(double ohms)
{
    // Infinity, NaN and values above 1e9 ohms are shown as an open circuit. Testing for finiteness
    // first matters because NaN fails each comparison and would otherwise reach the last line.
    if (!std::isfinite(ohms) || ohms > 1e9)
        return Localization::tr("Обрыв");
    const double magnitude = std::abs(ohms);
    if (magnitude >= 1e6)
        return QString::number(ohms / 1e6, 'g', 5) + Localization::tr(" МОм");
    if (magnitude >= 1e3)
        return QString::number(ohms / 1e3, 'g', 5) + Localization::tr(" кОм");
    // Reached below 1000 ohms; 4700, for example, has already left as 4.7 with the kilo unit.
    return QString::number(ohms, 'g', 5) + Localization::tr(" Ом");
}

bool isStepperMotor(const QString &type)
{
    return type == QLatin1String("stepper-28byj48") || type == QLatin1String("stepper-nema17");
}

QByteArray compactDocumentJson(const CircuitDocument &document)
{
    return QJsonDocument(document.toJson()).toJson(QJsonDocument::Compact);
}

QIcon uploadIcon(bool lightTheme)
{
    QPixmap pixmap = blankIconPixmap();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(lightTheme ? "#1d5269" : "#9bdcf2"), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(lightTheme ? "#d4e8e7" : "#245067"));
    painter.drawRoundedRect(QRectF(10, 22, 39, 30), 4, 4);
    painter.setBrush(Qt::NoBrush);
    // Three legs above and three below the chip body, which spans y from 22 to 52.
    for (int x : {17, 28, 39}) {
        painter.drawLine(QPointF(x, 17), QPointF(x, 22));
        painter.drawLine(QPointF(x, 52), QPointF(x, 57));
    }
    painter.setPen(QPen(QColor(lightTheme ? "#168455" : "#62e0a4"), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow comes last so that it lies over the chip.
    painter.drawLine(QPointF(46, 45), QPointF(46, 7));
    painter.drawLine(QPointF(46, 7), QPointF(36, 17));
    painter.drawLine(QPointF(46, 7), QPointF(56, 17));
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QIcon runControlIcon(bool stop, bool lightTheme)
{
    // Draws a square for stop or a triangle for run in the given colour, so the normal and
    // disabled states share one shape.
    auto draw = [stop](const QColor &colour) {
        QPixmap pixmap = blankIconPixmap();
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        if (stop) {
            painter.drawRoundedRect(QRectF(14, 14, 36, 36), 3, 3);
        } else {
            QPainterPath path;
            path.moveTo(19, 10);
            path.lineTo(52, 32);
            path.lineTo(19, 54);
            path.closeSubpath();
            painter.drawPath(path);
        }
        painter.end();
        return pixmap;
    };
    const QColor normal =
        stop ? QColor(lightTheme ? "#b73e40" : "#ff9090") : QColor(lightTheme ? "#12834d" : "#6ce2aa");
    QIcon icon;
    icon.addPixmap(draw(normal), QIcon::Normal, QIcon::Off);
    // With its own disabled pixmap the icon does not depend on the greyed version Qt would derive
    // from the normal one.
    icon.addPixmap(draw(QColor(lightTheme ? "#8a9894" : "#91a4b0")), QIcon::Disabled, QIcon::Off);
    return icon;
}

CompactNumberSpinBox::CompactNumberSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{}

QString CompactNumberSpinBox::textFromValue(double value) const
{
    QString text = QDoubleSpinBox::textFromValue(value);
    const QString point = locale().decimalPoint();
    // Zeros are cut just behind a decimal point, so "100" stays whole. "2.50" becomes "2.5", and
    // "3.00" loses its zeros and then the point. The point comes from the widget's locale, as in
    // the base class text.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

} // namespace studio::arduino::workspace
