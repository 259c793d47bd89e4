/*
 * Turns the JSON report of a failed build or run into one localized message, shows it in a warning
 * box and returns the same text. The phase in the report picks the path: "compile" has the
 * compiler's log parsed into a short list of errors, and other phases get a fixed sentence filled
 * with the report's log and number. The line of the first error travels from the parsing step to
 * the box, where 0 means there is nowhere to jump. The box is shown before the text is returned.
 */
#include "builds/BuildReport.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "sources/CompilerDiagnostics.h"

#include <QFile>
#include <QJsonArray>

namespace studio {

namespace {

using Localization::pick;

// The first five errors of the compiler's log, each on its line; firstLine
// is set to the first one's line.
QString compileMessage(const QString &log, const QString &path, const QString &programText, int &firstLine)
{
    // Warnings are skipped before counting, so they don't use up the five places: three warnings
    // and six errors give the first five errors. The caller must pass firstLine as 0, because a
    // value already set would be kept.
    QStringList lines;
    for (const QJsonValue &v : parseCompilerDiagnostics(log, path, programText)) {
        const QJsonObject d = v.toObject();
        if (d.value(QStringLiteral("warning")).toBool())
            continue;
        const int line = d.value(QStringLiteral("line")).toInt();
        // An error without a line number leaves this at 0, so the next error that has one supplies
        // the target of the jump.
        if (firstLine == 0)
            firstLine = line;
        lines.append(Localization::lineLabel(line) + QStringLiteral(". ")
                     + d.value(QStringLiteral("message")).toString());
        if (lines.size() == 5)
            break;
    }
    // A build can fail with no error the parser recognizes, and the general advice then keeps the
    // message from being empty.
    return lines.isEmpty()
               ? pick("Не удалось собрать программу. Проверь подключённые библиотеки и выбранный контроллер.",
                      "Build failed. Check the included libraries and selected controller.",
                      "Зборка не ўдалася. Правер бібліятэкі і выбраны кантролер.",
                      "Бағдарлама жиналмады. Кітапханалар мен таңдалған контроллерді тексеріңіз.",
                      "编译失败。请检查引入的库和所选控制器。")
               : lines.join(QLatin1Char('\n'));
}

// The message of a phase after the build.
QString runPhaseMessage(const QString &phase, const QString &log, int number)
{
    // The meaning of log and number depends on the phase. For "memory" they are the address used
    // and the highest valid cell: log "12" with number 10 gives GetData(12) and a range from 1 to
    // 10. For "initialization" log is the command's name, and for "load" number is a Windows error
    // code.
    QString message;
    if (phase == QLatin1String("memory")) {
        // Both values go into a single arg call, so a percent sign with a digit inside log isn't
        // taken for the second placeholder.
        message = pick("GetData(%1) вызвана с неверным адресом. Выбери ячейку от 1 до %2.",
                       "Invalid GetData(%1) address. Choose a cell from 1 to %2.",
                       "Няправільны адрас GetData(%1). Выберы ячэйку ад 1 да %2.",
                       "GetData(%1) мекенжайы қате. 1 мен %2 арасындағы ұяшықты таңдаңыз.",
                       "GetData(%1) 地址无效。请选择 1 到 %2 之间的存储单元。")
                      .arg(log, QString::number(number));
    } else if (phase == QLatin1String("initialization")) {
        message =
            pick("Команда %1 вызвана до начала программы. Перенеси вызов в task1().",
                 "%1 called before startup. Move it into task1().", "Выклік %1 да запуску. Перанясі яго ў task1().",
                 "%1 іске қосылғанға дейін шақырылды. Оны task1() ішіне көшіріңіз.",
                 "启动前调用了 %1。请移至 task1()。")
                .arg(log);
    } else if (phase == QLatin1String("load")) {
        message = pick("Модель не смогла загрузить библиотеку программы. task1() ещё не запускалась.",
                       "The simulator could not load the program library. task1() has not started.",
                       "Мадэль не загрузіла бібліятэку. task1() яшчэ не запускалася.",
                       "Бағдарлама кітапханасы жүктелмеді. task1() іске қосылмады.",
                       "模拟器无法加载程序库。task1() 尚未运行。");
        // Zero means that no system error code is known, and the suffix is left out.
        if (number != 0)
            message += QStringLiteral(" (WinError ") + QString::number(number) + QLatin1Char(')');
    } else if (phase == QLatin1String("runtime")) {
        // A runtime log can be long, so just its first 300 characters go into the box.
        message = pick("Ошибка выполнения", "Runtime error", "Памылка выканання", "Орындау қатесі", "运行错误")
                  + QStringLiteral(" · ") + log.left(300);
    } else {
        // An unknown or missing phase also ends here, so the report has a message even then.
        message = pick("Не удалось запустить модель. Проверь настройки контроллера и включи одну задачу task1().",
                       "Could not start the simulator. Check the controller settings and enable only task1().",
                       "Не ўдалося запусціць мадэль. Правер налады кантролера і ўключы толькі task1().",
                       "Модель іске қосылмады. Контроллер баптауларын тексеріп, тек task1() қосыңыз.",
                       "模拟器启动失败。请检查控制器设置并仅启用 task1()。");
    }
    return message;
}

// The warning box, with a button to the first error's line when there is one.
void showReport(QWidget *parent, const QString &message, int firstLine, const JumpToLine &jump, Prompts &prompts)
{
    Prompts::Request request;
    request.icon = Prompts::Icon::Warning;
    request.title = QStringLiteral("Kelvaris · C/C++");
    request.text = message;
    // Calling an empty std::function throws, so the jump button is offered only when there is both
    // a line and a callback. Without either the box is a plain message.
    if (firstLine != 0 && jump) {
        request.kind = Prompts::Kind::Choice;
        request.choices = {Localization::lineLabel(firstLine), pick("Закрыть", "Close", "Закрыць", "Жабу", "关闭")};
        // Index 1 is the close button, so the default choice leaves the editor where it is. Index
        // 0 is the line button, and choosing it passes on the line and the first line of the
        // message, which describes that same error when the first error has a line.
        request.defaultIndex = 1;
        if (prompts.choose(parent, request) == 0)
            jump(firstLine, message.section(QLatin1Char('\n'), 0, 0));
    } else {
        request.kind = Prompts::Kind::Message;
        request.buttons = Prompts::Close;
        prompts.message(parent, request);
    }
}

} // namespace

QString buildReportMessage(QWidget *parent, const QJsonObject &report, const JumpToLine &jump, QString programText,
                           Prompts &prompts)
{
    // Missing fields read as empty strings and 0, so an incomplete report still gives a general
    // message.
    const QString phase = report.value(QStringLiteral("phase")).toString();
    const QString path = report.value(QStringLiteral("path")).toString();
    const QString log = report.value(QStringLiteral("log")).toString();
    const int number = report.value(QStringLiteral("number")).toInt();
    // The source is read from disk only when the caller has no text at hand, up to 2097152 bytes,
    // which is 2 MiB. If the file can't be opened, the log is parsed with an empty text.
    if (programText.isEmpty() && phase == QLatin1String("compile")) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            programText = QString::fromUtf8(file.read(2097152));
    }
    int firstLine = 0;
    const QString message = phase == QLatin1String("compile") ? compileMessage(log, path, programText, firstLine)
                                                              : runPhaseMessage(phase, log, number);
    showReport(parent, message, firstLine, jump, prompts);
    return message;
}

} // namespace studio
