/*
 * Checks the EV3 command help from its data to its display: category names and colours, the
 * command table and its lookups, the generated HTML and the drawn icons. Most inputs come from
 * functions ending in _data, whose rows the test of the same name fetches one at a time. Expected
 * texts and colours are written out as literals, so a change to the help data or palette has to be
 * matched here. The tests share application-wide state, namely the commands/coloured setting, the
 * palette and the studioLightTheme property. The setting is cleared before each test function and
 * data row, so a test that switches colouring off does not affect the next.
 */
#include "editor/CommandCategories.h"
#include "editor/CommandEntryText.h"
#include "editor/CommandIcons.h"
#include "editor/Ev3CommandHelp.h"
#include "editor/Ev3CommandPage.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace studio;

namespace {

// Antialiased edges keep the hue within a step or two.
bool near(QRgb pixel, const char *hex)
{
    // QColor built from a QRgb ignores the alpha byte, so this compares red, green and blue only.
    // Callers that care whether the pixel was painted at all check qAlpha separately.
    const QColor a(pixel);
    const QColor b(hex);
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
           && std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

class CommandHelpTest : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points the writable standard locations at test folders, which keeps files reached
    // through QStandardPaths apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Removing the key, rather than storing true, lets each test start from the default, which the
    // expectations take to be coloured.
    void init() { QSettings().remove(QStringLiteral("commands/coloured")); }

    void folding_data();
    void folding();
    void lightColoursReachContrast();
    void lightThemeFlag();

    void tableShape();
    void sensorEntries_data();
    void sensorEntries();
    void postProcessing();
    void basicList();
    void callNames_data();
    void callNames();
    void htmlHelpers();

    void catalogueEntries();
    void identifierLookup_data();
    void identifierLookup();

    void helpPage();
    void codeTokens_data();
    void codeTokens();
    void codeColouringOff();

    void icons();
};

void CommandHelpTest::folding_data()
{
    // Each row gives a raw category text, the name it folds to and the colour expected for the raw
    // text. A text that matches no known category keeps its own name and gets the neutral #adbdcf.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::addColumn<QString>("colour");
    QTest::newRow("wheels") << "Колёса"
                            << "Моторы"
                            << "#f3b061";
    QTest::newRow("servo") << "Серво"
                           << "Моторы"
                           << "#f3b061";
    // Matching ignores case: DRIVE lands in the same category as the Russian words for wheels and
    // servo.
    QTest::newRow("DRIVE") << "DRIVE"
                           << "Моторы"
                           << "#f3b061";
    // A known word at the start of a longer one is not enough: drive folds, drivetrain stays as it
    // is. The controls row below holds the same rule for control.
    QTest::newRow("drivetrain") << "drivetrain"
                                << "drivetrain"
                                << "#adbdcf";
    QTest::newRow("Control") << "Control"
                             << "Управление"
                             << "#d5a0e9";
    QTest::newRow("controls") << "controls"
                              << "controls"
                              << "#adbdcf";
    // The Russian word for ultrasound ends in the word for sound, so the ultrasound check has to
    // win. Otherwise this row would get #eb9fc9, the colour of the sound row.
    QTest::newRow("ultrasound before sound") << "Ультразвук"
                                             << "Ультразвук"
                                             << "#69c7ec";
    QTest::newRow("sound") << "Звук"
                           << "Звук"
                           << "#eb9fc9";
    QTest::newRow("ir remote") << "ИК-пульт"
                               << "ИК"
                               << "#e1b27a";
    QTest::newRow("infrared") << "Инфракрасный датчик"
                              << "ИК"
                              << "#e1b27a";
    QTest::newRow("colour") << "Цвет"
                            << "Датчик цвета"
                            << "#6dd3a5";
    // A path under the sensors heading is folded by its second part when that names a sensor with
    // its own category, as the gyroscope does here. The general and colour paths below fold back
    // to the heading.
    QTest::newRow("sensor path gyro") << "Датчики / Гироскоп"
                                      << "Гироскоп"
                                      << "#b6a2ef";
    QTest::newRow("sensor path general") << "Датчики / Общие"
                                         << "Датчики"
                                         << "#6dd3a5";
    // On its own the word for colour folds to the colour sensor category, but below the sensors
    // heading it folds to the heading. The hue is #6dd3a5 either way.
    QTest::newRow("sensor path colour") << "Датчики / Цвет"
                                        << "Датчики"
                                        << "#6dd3a5";
    QTest::newRow("output and screen") << "Вывод и экран"
                                       << "Экран"
                                       << "#8eb5f4";
    // The 2D debug category shares the screen's colour yet keeps its own name, so equal colours do
    // not imply equal categories.
    QTest::newRow("debug 2D") << "Отладка 2D"
                              << "Отладка 2D"
                              << "#8eb5f4";
    QTest::newRow("buttons") << "Кнопки и свет"
                             << "Кнопки и свет"
                             << "#b8d584";
    QTest::newRow("energy") << "Энергометр"
                            << "Энергометр"
                            << "#d7ca78";
    QTest::newRow("i2c") << "I2C и NXT"
                         << "I2C и NXT"
                         << "#a9c4e1";
    QTest::newRow("operators") << "operators"
                               << "Математика"
                               << "#c0b2ed";
    QTest::newRow("hub") << "hub"
                         << "Контроллер"
                         << "#c7d77b";
    QTest::newRow("empty") << ""
                           << ""
                           << "#adbdcf";
    // The name passes through unchanged and only the colour falls back, so a category without a
    // hue of its own can still be shown under its name.
    QTest::newRow("pneumatics has no colour") << "Пневматика"
                                              << "Пневматика"
                                              << "#adbdcf";
}

void CommandHelpTest::folding()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QFETCH(QString, colour);
    QCOMPARE(normalizedCommandCategory(text), folded);
    // The colour is asked for with the raw text, not the folded name, so callers need not
    // normalize a category before colouring it.
    QCOMPARE(categoryColor(text).name(), colour);
}

void CommandHelpTest::lightColoursReachContrast()
{
    // This is the background that the light help page uses, as the body rule checked in helpPage
    // shows.
    const double background = relativeLuminance(QColor("#d8ddd4"));
    for (const char *hex :
         {"#f3b061", "#6dd3a5", "#69c7ec", "#b6a2ef", "#ee9eaa", "#e1b27a", "#d7ca78", "#a9c4e1", "#eb9fc9", "#c7d77b",
          "#c5ae8f", "#c0b2ed", "#8eb5f4", "#ded16e", "#b8d584", "#d5a0e9", "#6dcbd0", "#adbdcf"}) {
        QColor base(hex);
        // Half transparency makes the alpha check below meaningful: with an opaque base, a
        // conversion that dropped alpha and returned 255 would go unnoticed.
        base.setAlphaF(0.5f);
        const QColor themed = themedCategoryColor(base, true);
        // The usual contrast ratio, with the background as the lighter side. To reach 5.2, the
        // themed colour's luminance plus 0.05 may be at most the background's luminance plus 0.05,
        // divided by 5.2.
        QVERIFY2((background + 0.05) / (relativeLuminance(themed) + 0.05) >= 5.2, hex);
        // Only lightness may change. Hue and saturation are compared in thousandths, which absorbs
        // the small rounding differences of a colour conversion.
        QCOMPARE(qRound(themed.hslHueF() * 1000), qRound(base.hslHueF() * 1000));
        QCOMPARE(qRound(themed.hslSaturationF() * 1000), qRound(base.hslSaturationF() * 1000));
        QCOMPARE(themed.alpha(), base.alpha());
        QCOMPARE(themedCategoryColor(base, false), base);
    }
    // Black already has enough contrast, so it must come back untouched, and an invalid colour
    // must stay invalid instead of turning into a real one.
    QCOMPARE(themedCategoryColor(QColor(Qt::black), true), QColor(Qt::black));
    QVERIFY(!themedCategoryColor(QColor(), true).isValid());
}

void CommandHelpTest::lightThemeFlag()
{
    // The palette belongs to the whole application, so the original is kept and set again at the
    // end for the tests that follow.
    const QPalette saved = QGuiApplication::palette();
    QPalette light = saved;
    // The pair 128 and 127 pins the threshold: with no property set, a grey base of 128 counts as
    // light and one of 127 as dark.
    light.setColor(QPalette::Base, QColor(128, 128, 128));
    QGuiApplication::setPalette(light);
    // Setting an invalid QVariant removes a dynamic property, so the palette alone decides the
    // result.
    qApp->setProperty("studioLightTheme", QVariant());
    QVERIFY(catalogLightTheme());
    // An explicit false outranks the palette, which is still light at this point.
    qApp->setProperty("studioLightTheme", false);
    QVERIFY(!catalogLightTheme());
    qApp->setProperty("studioLightTheme", QVariant());
    QPalette dark = saved;
    dark.setColor(QPalette::Base, QColor(127, 127, 127));
    QGuiApplication::setPalette(dark);
    QVERIFY(!catalogLightTheme());
    QGuiApplication::setPalette(saved);
}

void CommandHelpTest::tableShape()
{
    const QList<Ev3CommandHelp> &table = ev3CommandHelpTable();
    // The exact size and both ends are pinned, so adding, removing or moving entries at the ends
    // of the table means updating these three lines.
    QCOMPARE(table.size(), 166);
    QCOMPARE(table.first().name, QStringLiteral("SetMotorSpeed"));
    QCOMPARE(table.last().name, QStringLiteral("taskRunning"));
    QSet<QString> names;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const Ev3CommandHelp &entry = table.at(i);
        // Lookups go by name, so a duplicate would leave one of the two entries out of reach.
        QVERIFY2(!names.contains(entry.name), qPrintable(entry.name));
        names.insert(entry.name);
        // No text field may be blank, not even notes or returns. A command with nothing to say
        // there still needs a phrase.
        for (const QString &text : {entry.title, entry.signature, entry.snippet, entry.description, entry.parameters,
                                    entry.returns, entry.example, entry.notes})
            QVERIFY2(!text.trimmed().isEmpty(), qPrintable(entry.name));
        QVERIFY(entry.color.isValid());
        // Sign has a fixed place between two library functions. Reading both neighbours stays in
        // range because the checks above have shown that the first and last entries have other
        // names.
        if (entry.name == QLatin1String("Sign")) {
            QCOMPARE(table.at(i - 1).name, QStringLiteral("std::fabs"));
            QCOMPARE(table.at(i + 1).name, QStringLiteral("std::floor"));
        }
    }
    // The direct lookup wants the full table name, with exact case. SendMessage exists there only
    // with a suffix, as in SendMessage.number, and a miss returns an entry whose name is empty.
    QVERIFY(findEv3CommandHelp(QStringLiteral("SendMessage")).name.isEmpty());
    QVERIFY(findEv3CommandHelp(QStringLiteral("setmotorspeed")).name.isEmpty());
    const Ev3CommandHelp speed = findEv3CommandHelp(QStringLiteral("SetMotorSpeed"));
    QCOMPARE(speed.title, QStringLiteral("Задать скорость"));
    QCOMPARE(speed.snippet, QStringLiteral("SetMotorSpeed(B, 40);"));
    QCOMPARE(speed.color, QColor("#f3b061"));
    QCOMPARE(findEv3CommandHelp(QStringLiteral("task")).signature, QStringLiteral("task Monitor()"));
}

void CommandHelpTest::sensorEntries_data()
{
    // An entry carries a general category, a sensor category and a shorter group name. The last
    // two stay empty for a command that is not about a sensor, as the Wait row shows.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("sensorCategory");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("colour");
    QTest::newRow("colour") << "GetColor"
                            << "Датчики"
                            << "Датчик цвета"
                            << "Цвет"
                            << "#6dd3a5";
    QTest::newRow("beacon") << "GetIRBeacon"
                            << "Датчики"
                            << "Инфракрасный датчик"
                            << "ИК"
                            << "#e1b27a";
    // The colour follows the sensor category, not the general one: this entry gets #a9c4e1 of the
    // I2C and NXT category, although plain sensors are #6dd3a5.
    QTest::newRow("generic") << "GetSensorValue"
                             << "Датчики"
                             << "I2C и NXT"
                             << "Общие"
                             << "#a9c4e1";
    QTest::newRow("gyro") << "GetGyroAngle"
                          << "Датчики"
                          << "Гироскоп"
                          << "Гироскоп"
                          << "#b6a2ef";
    QTest::newRow("wait") << "Wait"
                          << "Время"
                          << ""
                          << ""
                          << "#ded16e";
}

void CommandHelpTest::sensorEntries()
{
    QFETCH(QString, name);
    const Ev3CommandHelp entry = findEv3CommandHelp(name);
    QTEST(entry.category, "category");
    QTEST(entry.sensorCategory, "sensorCategory");
    QTEST(entry.sensorGroup, "group");
    QTEST(entry.color.name(), "colour");
}

void CommandHelpTest::postProcessing()
{
    // One shared note is expected for these cmath functions, whether their table name has the
    // std:: prefix or, like round, has none.
    const QString cmath =
        QStringLiteral("Добавь #include <cmath> в начало файла. Проверь допустимую область определения функции.");
    QCOMPARE(findEv3CommandHelp(QStringLiteral("std::sqrt")).notes, cmath);
    QCOMPARE(findEv3CommandHelp(QStringLiteral("round")).notes, cmath);
    QCOMPARE(findEv3CommandHelp(QStringLiteral("std::log10")).notes, cmath);
    // The std:: prefix alone does not bring the shared note: std::sin and the random generator
    // std::mt19937 carry different ones.
    QVERIFY(findEv3CommandHelp(QStringLiteral("std::sin")).notes != cmath);
    QVERIFY(findEv3CommandHelp(QStringLiteral("std::mt19937")).notes != cmath);
    QVERIFY(findEv3CommandHelp(QStringLiteral("SinDegrees"))
                .notes.startsWith(QStringLiteral("Функция доступна из библиотеки Kelvaris.")));
    // The leading space in the expected ending shows that the line ranges are appended to a note
    // already there. The QueueTone range is instead put in front of the parameters, on a line of
    // its own.
    QVERIFY(findEv3CommandHelp(QStringLiteral("ScreenTextLine"))
                .notes.endsWith(
                    QStringLiteral(" Полностью видимые строки: Normal 0–11, Small 0–13, Large 0–7, Tiny 0–15.")));
    QVERIFY(findEv3CommandHelp(QStringLiteral("ScreenBigTextLine"))
                .notes.endsWith(QStringLiteral(" Крупный шрифт: строки 0–7.")));
    QVERIFY(findEv3CommandHelp(QStringLiteral("QueueTone"))
                .parameters.startsWith(QStringLiteral("frequency — 0 (тишина) либо 250–10000 Гц.\n")));
    QCOMPARE(findEv3CommandHelp(QStringLiteral("EraseCircle")).description,
             QStringLiteral("Очищает белым всю внутреннюю область фигуры, включая её границу."));
    QVERIFY(findEv3CommandHelp(QStringLiteral("InvertRect"))
                .description.startsWith(QStringLiteral("Инвертирует все пиксели")));
}

void CommandHelpTest::basicList()
{
    const QList<Ev3CommandHelp> &basic = basicEv3Commands();
    // This count is separate from the 166 of the whole table, so a new command may require
    // changing one number or both, depending on whether it is basic.
    QCOMPARE(basic.size(), 153);
    for (const Ev3CommandHelp &entry : basic)
        QVERIFY(entry.category != QLatin1String("Отладка 2D"));
    QVERIFY(!isBasicEv3Command(QStringLiteral("Watch")));
    // Two names that differ only in case are different commands here: StartTask is not basic,
    // while startTask is.
    QVERIFY(!isBasicEv3Command(QStringLiteral("StartTask")));
    QVERIFY(isBasicEv3Command(QStringLiteral("SetMotorSpeed")));
    QVERIFY(isBasicEv3Command(QStringLiteral("task")));
    QVERIFY(isBasicEv3Command(QStringLiteral("startTask")));
    QVERIFY(!isBasicEv3Command(QString()));
    QVERIFY(!isBasicEv3Command(QStringLiteral("Nothing")));
}

void CommandHelpTest::callNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("call");
    // The suffix after the dot only tells overloads apart in the table and is dropped from the
    // call. A namespace prefix, as in std::atan2, is part of the call and stays.
    QTest::newRow("overload") << "SendMessage.bool"
                              << "SendMessage";
    QTest::newRow("task") << "task"
                          << "task";
    QTest::newRow("global round") << "round"
                                  << "round";
    QTest::newRow("generator") << "std::mt19937"
                               << "std::mt19937";
    QTest::newRow("template") << "SharedValue"
                              << "SharedValue";
    QTest::newRow("atan2") << "std::atan2"
                           << "std::atan2";
}

void CommandHelpTest::callNames()
{
    QFETCH(QString, name);
    QTEST(ev3CommandCallName(findEv3CommandHelp(name)), "call");
    const QStringList names = ev3CommandCallNames();
    QVERIFY(!names.contains(QStringLiteral("Watch")));
    // The overloads of SendMessage share one call name, so it must be listed once and not once per
    // table entry.
    QCOMPARE(names.count(QStringLiteral("SendMessage")), 1);
    // The order ignores case. Allowing 0 leaves room for neighbours that differ only in case, as
    // they compare equal here.
    for (qsizetype i = 1; i < names.size(); ++i)
        QVERIFY(names.at(i - 1).compare(names.at(i), Qt::CaseInsensitive) <= 0);
}

void CommandHelpTest::htmlHelpers()
{
    // Escaping has to come before the line breaks are replaced, or the inserted br tag would
    // itself be escaped and shown as text.
    QCOMPARE(htmlWithLineBreaks(QStringLiteral("a<b\nc")), QStringLiteral("a&lt;b<br>c"));
    QString html;
    // An invalid colour means no span at all, just the escaped text.
    appendColoredHtmlSpan(html, QStringLiteral("x<y"), 0, 3, QColor());
    QCOMPARE(html, QStringLiteral("x&lt;y"));
    html.clear();
    // A start beyond the end of the text gives an empty span instead of failing: position 5 in a
    // text of 2 characters.
    appendColoredHtmlSpan(html, QStringLiteral("ab"), 5, 2, QColor("#112233"));
    QCOMPARE(html, QStringLiteral("<span style=\"color:#112233\"></span>"));
    html.clear();
    // A length past the end is cut to what is there, 5 characters of the 9 asked for. The %1 must
    // survive, so the text cannot be used as a pattern for a later arg() call.
    appendColoredHtmlSpan(html, QStringLiteral("%1 ab"), 0, 9, QColor("#112233"));
    QCOMPARE(html, QStringLiteral("<span style=\"color:#112233\">%1 ab</span>"));
}

void CommandHelpTest::catalogueEntries()
{
    // The name comes from the end of the id, sgn, and not from the name field, sign. The category
    // control is recognised despite its lower case and brings its colour.
    const QJsonObject sgn{{"id", "control.sgn"}, {"name", "sign"}, {"category", "control"}};
    QCOMPARE(helpFromCatalogEntry(sgn).name, QStringLiteral("sgn"));
    QCOMPARE(helpFromCatalogEntry(sgn).color, QColor("#d5a0e9"));
    // A title that is present but empty is kept. The label is used when there is no title, and a
    // title that is not a string, such as 3, gives way to the name.
    const QJsonObject emptyTitle{{"name", "f"}, {"title", ""}, {"label", "L"}};
    QCOMPARE(helpFromCatalogEntry(emptyTitle).title, QString());
    QCOMPARE(helpFromCatalogEntry(QJsonObject{{"name", "f"}, {"label", "L"}}).title, QStringLiteral("L"));
    QCOMPARE(helpFromCatalogEntry(QJsonObject{{"name", "f"}, {"title", 3}}).title, QStringLiteral("f"));
    const QJsonArray catalogue{QJsonObject{{"name", "move"}, {"title", "first"}},
                               QJsonObject{{"name", "move"}, {"title", "second"}}};
    // Among entries of the same name the first in the catalogue wins, and the comparison respects
    // case.
    QCOMPARE(findCatalogHelp(QStringLiteral("move"), catalogue).title, QStringLiteral("first"));
    QVERIFY(findCatalogHelp(QStringLiteral("Move"), catalogue).name.isEmpty());
}

void CommandHelpTest::identifierLookup_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("name");
    QTest::newRow("exact") << "SetMotorSpeed"
                           << "SetMotorSpeed";
    // This lookup is more lenient than findEv3CommandHelp: a bare identifier from code also finds
    // a name in the std namespace, and an overloaded one finds its number variant.
    QTest::newRow("namespace") << "sqrt"
                               << "std::sqrt";
    QTest::newRow("overload") << "SendMessage"
                              << "SendMessage.number";
    QTest::newRow("qualified") << "std::sqrt"
                               << "std::sqrt";
    QTest::newRow("unknown") << "nothing"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void CommandHelpTest::identifierLookup()
{
    QFETCH(QString, identifier);
    QTEST(ev3HelpForIdentifier(identifier).name, "name");
}

void CommandHelpTest::helpPage()
{
    // An entry without a name is what a failed lookup returns, so it gives an empty page instead
    // of one with blank headings.
    QVERIFY(ev3CommandHelpHtml(Ev3CommandHelp{}, false).isEmpty());
    Ev3CommandHelp entry = findEv3CommandHelp(QStringLiteral("GetGyroAngle"));
    QString page = ev3CommandHelpHtml(entry, false);
    QVERIFY(page.contains(QStringLiteral("<div class='category'>Датчики · Гироскоп</div>")));
    QVERIFY(page.contains(QStringLiteral("h1{font-size:20pt;margin:0 0 5px;color:%1;}").arg(entry.color.name())));
    // Percent signs in help texts must reach the page literally. If the page were filled by
    // chained arg() calls, this %1 would be replaced by a later argument.
    entry.description = QStringLiteral("%1 <b>x</b> %2");
    page = ev3CommandHelpHtml(entry, true);
    QVERIFY(page.contains(QStringLiteral("<p>%1 &lt;b&gt;x&lt;/b&gt; %2</p>")));
    QVERIFY(page.contains(QStringLiteral("body{background:#d8ddd4;color:#20312d;")));
    QVERIFY(page.contains(themedCategoryColor(entry.color, true).name()));
    // The setting takes effect on the next call, with no restart or reset in between. The heading
    // then has the neutral #dce6f2 instead of the category colour.
    QSettings().setValue(QStringLiteral("commands/coloured"), false);
    page = ev3CommandHelpHtml(entry, false);
    QVERIFY(page.contains(QStringLiteral("h1{font-size:20pt;margin:0 0 5px;color:#dce6f2;}")));
}

void CommandHelpTest::codeTokens_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("html");
    // These patterns wrap one token in the dark theme's colour for its kind. Text left outside
    // them in an expectation must come out without a span.
    const QString number = QStringLiteral("<span style=\"color:#f78c6c\">%1</span>");
    const QString string = QStringLiteral("<span style=\"color:#c3e88d\">%1</span>");
    const QString directive = QStringLiteral("<span style=\"color:#89ddff\">%1</span>");
    const QString comment = QStringLiteral("<span style=\"color:#67778e\">%1</span>");
    QTest::newRow("hex") << "0x1F" << number.arg("0x1F");
    QTest::newRow("binary") << "0b101" << number.arg("0b101");
    QTest::newRow("trailing dot") << "3." << number.arg("3.");
    QTest::newRow("leading dot") << ".5" << number.arg(".5");
    QTest::newRow("exponent suffix") << "1e-3f" << number.arg("1e-3f");
    // The dot after x is taken as the start of the number .5 and not as a separate sign, so only
    // the x stays plain.
    QTest::newRow("member then number") << "x.5"
                                        << "x" + number.arg(".5");
    // The delimiter is xy, so the parenthesis and quote inside do not end the literal. Only a
    // closing parenthesis followed by xy and a quote does.
    QTest::newRow("raw string") << "R\"xy()\")xy\"" << string.arg("R&quot;xy()&quot;)xy&quot;");
    // No opening parenthesis follows the 19 letters, and C++ allows a delimiter of at most 16.
    // Only R and the quote are coloured, and the rest is read as ordinary code.
    QTest::newRow("raw string far paren")
        << "R\"abcdefghijklmnopqrs x" << string.arg("R&quot;") + "abcdefghijklmnopqrs x";
    // The directive's span takes in the space after the word but not the indentation before it.
    // The row below shows that a hash in the middle of a line starts no directive.
    QTest::newRow("include") << "  #include <x>"
                             << "  " + directive.arg("#include ") + "&lt;x&gt;";
    QTest::newRow("hash between words") << "a # b"
                                        << "a # b";
    QTest::newRow("unterminated string") << "\"ab\ncd" << string.arg("&quot;ab\ncd");
    QTest::newRow("unterminated comment") << "/* a\nb" << comment.arg("/* a\nb");
    QTest::newRow("line comment") << "// x\ny" << comment.arg("// x") + "\ny";
    QTest::newRow("escaped quote") << "'\\''" << string.arg("'\\''");
    // An apostrophe between digits belongs to the number. Read as the start of a character
    // literal, it would colour the rest of the code as a string.
    QTest::newRow("digit separators") << "1'000'000" << number.arg("1'000'000");
    QTest::newRow("separators in a float") << "1'0.5e1'0" << number.arg("1'0.5e1'0");
    // A backslash at the end of the line carries the comment on to b, and it ends before the next
    // line break, which leaves c plain.
    QTest::newRow("continued line comment") << "// a \\\nb\nc" << comment.arg("// a \\\nb") + "\nc";
    // EV3 names as the builds take them; a word no build knows stays plain.
    const QString constant = QStringLiteral("<span style=\"color:#f0ce80\">%1</span>");
    QTest::newRow("light") << "Orange" << constant.arg("Orange");
    QTest::newRow("light, old spelling") << "LED_ORANGE" << constant.arg("LED_ORANGE");
    QTest::newRow("colour mode") << "ColorSensorMode::RGBRaw"
                                 << "<span style=\"color:#80d4c6\">ColorSensorMode</span>::" + constant.arg("RGBRaw");
    QTest::newRow("sensor port") << "IN3" << constant.arg("IN3");
    QTest::newRow("font of ev3.h") << "Tiny" << constant.arg("Tiny");
    QTest::newRow("font no build knows") << "Huge"
                                         << "Huge";
}

void CommandHelpTest::codeTokens()
{
    QFETCH(QString, code);
    QTEST(highlightCodeHtml(code, false), "html");
}

void CommandHelpTest::codeColouringOff()
{
    // The expected colour is taken from the table, so this checks that the highlighter and the
    // help agree. Only sqrt is wrapped in it, not the std:: in front.
    const QString sqrtColour = themedCategoryColor(findEv3CommandHelp(QStringLiteral("std::sqrt")).color, false).name();
    QString html = highlightCodeHtml(QStringLiteral("std::sqrt(x)"), false);
    QVERIFY(html.contains(QStringLiteral("<span style=\"color:%1\">sqrt</span>").arg(sqrtColour)));
    // A space before the parenthesis does not stop a name from being a call. A known command gets
    // its category colour, an unknown one the general call colour #a5bff1.
    html = highlightCodeHtml(QStringLiteral("SetMotorSpeed (B, 40); other (1);"), false);
    QVERIFY(html.contains(QStringLiteral("<span style=\"color:#f3b061\">SetMotorSpeed</span>")));
    QVERIFY(html.contains(QStringLiteral("<span style=\"color:#f0ce80\">B</span>")));
    QVERIFY(html.contains(QStringLiteral("<span style=\"color:#a5bff1\">other</span>")));
    // Switching off command colours affects call names only. Constants, types and comments keep
    // their syntax colours.
    QSettings().setValue(QStringLiteral("commands/coloured"), false);
    html = highlightCodeHtml(QStringLiteral("SetMotorSpeed (B, 40); other (1); int x; // c"), false);
    QVERIFY(html.startsWith(QStringLiteral("SetMotorSpeed (")));
    QVERIFY(html.contains(QStringLiteral(" other (")));
    QVERIFY(html.contains(QStringLiteral("<span style=\"color:#f0ce80\">B</span>")));
    QVERIFY(html.contains(QStringLiteral("<span style=\"color:#80d4c6\">int</span>")));
    QVERIFY(html.contains(QStringLiteral("<span style=\"color:#67778e\">// c</span>")));
}

void CommandHelpTest::icons()
{
    // ARGB32 is not premultiplied, so a half-covered edge pixel still carries the full hue in its
    // colour channels and can be compared directly.
    const QImage small =
        categoryIcon(QStringLiteral("Моторы"), 24).pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage large =
        categoryIcon(QStringLiteral("Моторы"), 48).pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(large.size(), QSize(48, 48));
    // The same picture scaled by two: the coverage of each grid cell agrees.
    int differing = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            // Four pixels of the large icon cover one cell of the small one. For alphas of 255,
            // 255, 0 and 0 the average is 127, which matches a small pixel of 128 well within the
            // tolerance of 96.
            const int quad = qAlpha(large.pixel(2 * x, 2 * y)) + qAlpha(large.pixel(2 * x + 1, 2 * y))
                             + qAlpha(large.pixel(2 * x, 2 * y + 1)) + qAlpha(large.pixel(2 * x + 1, 2 * y + 1));
            if (std::abs(quad / 4 - qAlpha(small.pixel(x, y))) > 96)
                ++differing;
        }
    }
    // Fewer than 24 of the 576 cells may differ, which leaves room for antialiasing but not for a
    // glyph that is shifted or drawn at a fixed size.
    QVERIFY2(differing < 24, qPrintable(QString::number(differing)));
    QVERIFY(qAlpha(small.pixel(0, 0)) == 0 && qAlpha(large.pixel(0, 0)) == 0);
    // The axle circle of the motor glyph: its top at (12, 7) on the grid.
    QVERIFY(qAlpha(large.pixel(24, 14)) > 128);
    QVERIFY(near(large.pixel(24, 14), "#f3b061"));
    const QImage unknown =
        categoryIcon(QStringLiteral("Нечто"), 24).pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    // The last glyph's top line runs from (9, 5) to (15, 5).
    QVERIFY(qAlpha(unknown.pixel(12, 5)) > 128);
    QVERIFY(near(unknown.pixel(12, 5), "#adbdcf"));
    // A command's icon takes the command's own colour, here the gyroscope's #b6a2ef, and not the
    // #6dd3a5 of its general sensor category.
    const QImage gyro = commandIcon(findEv3CommandHelp(QStringLiteral("GetGyroAngle")), 24)
                            .pixmap(24, 24)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(near(gyro.pixel(12, 5), "#b6a2ef"));
}

// The moc include that follows is needed because a class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(CommandHelpTest)
#include "tst_CommandHelp.moc"
