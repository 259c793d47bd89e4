/*
 * Builds the help text for one controller as HTML. helpPageHtml() either loads the quick-start
 * file, for the EV3 and for a profile that names no controller, or assembles a page from a title,
 * one of the constant paragraphs below, the key line and a fragment per catalogue entry. The
 * fragments come from the caller's commandHelp callback, so this code decides which commands
 * appear but not how they look. Both routes end in the same pass through QTextDocument.
 */
#include "mainwindow/HelpPage.h"

#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "projects/ProgramKinds.h"
#include "core/RobotKinds.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>

namespace studio {

namespace {

// Pairs of dark and light colour. They are applied one after another to the whole text, so a light
// value must not equal the dark value of a later pair, or it would be replaced a second time.
// Several dark colours share one light colour, so the mapping cannot be run backwards.
const char *const kColours[][2] = {
    {"#121923", "#d8ddd4"}, {"#d9e2ee", "#20312d"}, {"#72c9ff", "#174b42"}, {"#1c2939", "#e5e8df"},
    {"#9cadc2", "#65756f"}, {"#9eafc3", "#65756f"}, {"#dce4ef", "#20312d"}, {"#354b65", "#c5d0c1"},
    {"#aac0d7", "#65756f"}, {"#c792ea", "#7745a2"}, {"#80d4c6", "#156b62"}, {"#8eb5f4", "#285f9c"},
    {"#f3b061", "#925300"}, {"#c3e88d", "#3b702c"}, {"#f78c6c", "#a33d29"}, {"#f0ce80", "#7b5a10"},
};

// Stands in for the quick-start page when its file cannot be opened.
const char kFirstSteps[] =
    "<h2>Первый запуск</h2><p>Создай проект C++. Напиши команды внутри int main(). Открой 2D (F5), затем нажми "
    "Старт для запуска в модели.</p><p>Моторы: Motor(B, 40); StopMotor(B); Encoder(B). Время: Wait(1000). "
    "Датчики: ReadColorLight(S1), ReadUltrasonic(S2), ReadGyro(S3).</p><p>Функции и классы C++ доступны. Для "
    "параллельности: StartTask, WaitTask, StopTask, TaskShouldStop.</p><p>Перед F6 настрой ARM-компилятор и "
    "подключи EV3. Справочник API находится в runtime/ev3.h.</p>";

const char kNxt[] =
    "<p>Программа NXT использует NXC: точка входа <code>task main()</code>, моторы OUT_A–OUT_C, датчики "
    "IN_1–IN_4. Кнопка проверки собирает файл .rxe встроенным NBC; запуск в 2D использует поддерживаемую часть "
    "NXC. Подключение NXT открывает поиск USB-блоков, установку драйвера и Enhanced NXC 1.32, резервную копию и "
    "восстановление. «Проверить и загрузить» собирает RXE и открывает загрузку. После проверки прошивки 1.32 "
    "профиль компилятора переключается автоматически.</p>";

const char kPybricks[] =
    "<p>Программа использует Pybricks. Устройства создаются по портам, движение двух моторов задаёт DriveBase, а "
    "экран и гироскоп доступны через объект хаба. Справа в редакторе показаны команды для выбранной модели "
    "SPIKE.</p>";

const char kSpike[] =
    "<p>Программа SPIKE использует Python и отдельные библиотеки LEGO API 3: <code>hub</code>, <code>motor</code>, "
    "<code>motor_pair</code>, <code>color_sensor</code>, <code>distance_sensor</code>, <code>force_sensor</code>, "
    "<code>runloop</code>. Разъёмы A–F общие для моторов и датчиков. Асинхронная программа запускается через "
    "<code>runloop.run(main())</code>. Для SPIKE Prime доступны SPIKE App 3 и Pybricks, для SPIKE Essential — "
    "Pybricks. Блоки создают программу SPIKE App 3 для Prime. Блок-схемы доступны для SPIKE App 3 и Pybricks. Тип "
    "хаба для 2D можно выбрать в настройках робота.</p>"
    "<pre>from pybricks.pupdevices import Motor\nfrom pybricks.parameters import Port\n\n"
    "Motor(Port.B).run_angle(360, 90)</pre>";

const char kQuelta[] =
    "<p>Программа Quelta использует Python и библиотеку контроллера <code>dxu</code>. Список команд и доступные "
    "порты зависят от выбранного контроллера. Проверка выполняет синтаксический разбор; 2D воспроизводит "
    "возможности исходной модели Quelta. Команды, которым требуется физическое оборудование, остаются доступны для "
    "загрузки. USB и Bluetooth настраиваются через меню программы. F6 загружает файл, запуск на устройстве "
    "выполняется отдельной командой.</p>";

// VEX IQ, Arduino and other controllers: the page's own layout with a short
// note about where the commands come from.
const char kOther[] =
    "<p>Список ниже показывает команды выбранного контроллера. Выбери команду в дереве справа, чтобы увидеть её "
    "описание, параметры и пример.</p>";

// Ends with the heading under which helpPageHtml() appends the commands, so it has to be the last
// constant added.
const char kKeys[] =
    "<p>F5 открывает поле, Ctrl+F5 запускает программы роботов, Shift+F5 останавливает запуск. Описание, "
    "параметры и подсказки доступны у каждой команды.</p><h2>Команды контроллера</h2>";

} // namespace

QString lightHelpColours(QString html)
{
    // Matching ignores case: "#72C9FF" turns into "#174b42" just as "#72c9ff" does.
    for (const auto &pair : kColours)
        html.replace(QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]), Qt::CaseInsensitive);
    return html;
}

QString helpPageHtml(const HelpPageInput &input)
{
    QString controller = input.robot.value(QLatin1String("controller")).toString();
    // A profile without a controller, or with a value that is not a string, is treated as an EV3.
    if (controller.isEmpty())
        controller = controllerKey(Controller::Ev3);
    // May hold no value. The comparisons below are then false and the page gets the general
    // paragraph, kOther.
    const std::optional<Controller> kind = controllerOf(controller);
    QString page;
    if (kind == Controller::Ev3) {
        QFile file(input.quickStartPath);
        if (file.open(QIODevice::ReadOnly)) {
            page = QString::fromUtf8(file.readAll());
            // The recolouring applies to the loaded file alone; the built-in paragraphs contain no
            // colours.
            if (input.light)
                page = lightHelpColours(page);
        } else {
            page = Localization::tr(kFirstSteps);
        }
    } else {
        // The title goes into markup, so characters such as "<" and "&" are escaped.
        page = QStringLiteral("<h1>") + controllerTitle(controller).toHtmlEscaped() + QStringLiteral("</h1>");
        if (kind == Controller::Nxt)
            page += Localization::tr(kNxt);
        else if (kind == Controller::Spike && usesPybricks(input.robot))
            page += Localization::tr(kPybricks);
        else if (kind == Controller::Spike)
            page += Localization::tr(kSpike);
        else if (kind && controllerTraits(*kind).platform == RobotPlatform::Quelta)
            page += Localization::tr(kQuelta);
        else
            page += Localization::tr(kOther);
        page += Localization::tr(kKeys);
        // On this platform the entries name the controllers they belong to and are filtered by
        // that below; on others the list is not looked at.
        const bool quelta =
            robotPlatformOf(input.robot.value(QLatin1String("platform")).toString()) == RobotPlatform::Quelta;
        for (const QJsonValue &value : input.commands) {
            const QJsonObject entry = value.toObject();
            // Only an explicit false hides a command. A missing key yields an undefined value,
            // which differs from false, so the entry stays.
            if (entry.value(QLatin1String("visible")) == QJsonValue(false))
                continue;
            // An entry without the list counts as an empty array and is left out.
            if (quelta && !entry.value(QLatin1String("controllers")).toArray().contains(controller))
                continue;
            if (entry.value(QLatin1String("snippet")).toString().isEmpty())
                continue;
            // Calling an empty std::function throws, so without a callback the page simply has no
            // command entries.
            if (input.commandHelp)
                page += input.commandHelp(entry);
        }
    }
    // The round trip turns the assembled fragments into one complete document in Qt's own
    // rich-text HTML, so callers get that form and not the string built above.
    QTextDocument document;
    document.setHtml(page);
    return document.toHtml();
}

} // namespace studio
