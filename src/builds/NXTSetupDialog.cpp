/*
 * Drives the brick utility from a window of buttons, one process at a time. A button's handler
 * collects and checks its input and hands a list of arguments to runTool, which queues them and
 * disables the buttons. runNextArgument starts one process for the head of the queue, and
 * onFinished judges that run and calls it again. A failure, a failed start or a timeout empties
 * the queue, and an empty queue is what enables the buttons again.
 */
#include "builds/NXTSetupDialog.h"

#include "core/Clock.h"
#include "core/Localization.h"

#include "translators/NbcCompiler.h"

#include "builds/BuildManager.h"
#include "builds/ProcessTree.h"
#include "core/Prompts.h"
#include "core/FileWrite.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace studio {

namespace {

// Appended to the failure messages and to the recovery instructions.
const char *const kHint = "Проверь USB и драйвер Fantom.";

QString text(const char *utf8)
{
    return Localization::tr(utf8);
}

} // namespace

// Two patterns count as failure: a failure word that opens a line, or a transfer word followed by
// "failed" within 80 characters on the same line. "Download of a.rxe failed" matches; "errors: 0"
// does not, because a word boundary must follow "error".
bool outputReportsFailure(const QString &output)
{
    static const QRegularExpression failure(
        QStringLiteral("(?:^|\\n)\\s*(?:error\\b|failed\\b|unable\\b|cannot\\b|could\\s+not\\b)|(?:firmware|download|"
                       "upload|transfer|connection)[^\\r\\n]{0,80}\\bfailed\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return failure.match(output).hasMatch();
}

NXTSetupDialog::NXTSetupDialog(QWidget *parent, const QString &program, const QString &root, Prompts &prompts,
                               Clock &clock)
    : QDialog(parent)
    , programPath(program)
    , prompts(prompts)
    , clock(clock)
{
    setObjectName(QStringLiteral("nxtSetupDialog"));
    setWindowTitle(text("NXT — подключение, программы и прошивка"));
    resize(740, 650);
    auto *layout = new QVBoxLayout(this);
    // An empty root selects the nxt folder beside the runtime; the tool, the firmware and its
    // manifest are all looked up below it.
    nxtRoot = root.isEmpty() ? BuildManager::runtimeDirectory() + QStringLiteral("/nxt") : root;
    toolPath = nxtRoot + QStringLiteral("/tools/NeXTTool.exe");
    buildIntro(layout);
    watchProcess();
    buildOperations(layout);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(box, &QDialogButtonBox::rejected, this, &NXTSetupDialog::reject);
    layout->addWidget(box);

    // Needs the buttons from buildOperations, and the append after it needs the output pane from
    // buildIntro, so both stay behind those calls.
    setOperationsEnabled(false);
    append(text("В этом комплекте USB-инструмент NXT отсутствует. Виртуальный NXT доступен на Linux."));
}

void NXTSetupDialog::buildIntro(QVBoxLayout *layout)
{
    auto *intro = new QLabel(text("Подключи один NXT или NXT 2.0 по USB. Закрой другие программы, работающие с блоком. "
                                  "Для расширенного NXC используется прошивка 1.32 из комплекта Kelvaris. Перепрошивка "
                                  "стирает файлы блока."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *manual = new QCheckBox(text("Указать USB-адрес вручную"), this);
    manual->setObjectName(QStringLiteral("nxtManualResource"));
    layout->addWidget(manual);
    resource = new QLineEdit(QStringLiteral("usb"), this);
    resource->setObjectName(QStringLiteral("nxtResource"));
    resource->setPlaceholderText(text("usb или выбранный USB resource из списка найденных блоков"));
    // The check box changes visibility alone: the text, "usb" at first, goes into the /COM=
    // argument whether the field is shown or hidden.
    resource->setVisible(false);
    connect(manual, &QCheckBox::toggled, resource, &QWidget::setVisible);
    layout->addWidget(resource);
    output = new QPlainTextEdit(this);
    output->setObjectName(QStringLiteral("nxtDeviceOutput"));
    output->setReadOnly(true);
    layout->addWidget(output);
}

void NXTSetupDialog::watchProcess()
{
    // Merging the channels lets outputReportsFailure see error messages too, and keeps them in
    // order with the rest in the pane.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // What the tool starts goes with it when it is ended.
    useOwnProcessGroup(process);
    connect(&process, &QProcess::readyRead, this, [this] {
        const QString chunk = QString::fromLocal8Bit(process.readAll());
        // insertPlainText writes at the cursor, which a click in the pane may have moved.
        output->moveCursor(QTextCursor::End);
        // The utility's output starts below the line that names the run.
        output->insertPlainText(outputText.isEmpty() ? QLatin1Char('\n') + chunk : chunk);
        outputText += chunk;
    });
    connect(&process, &QProcess::finished, this, &NXTSetupDialog::onFinished);
    // A crash is also followed by finished, so onFinished deals with it. A process that failed to
    // start never emits finished, so its time limit and queue have to be dropped here.
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        delete runLimit;
        queue.clear();
        append(text("Не удалось запустить инструмент NXT. ") + text(kHint));
        // With the queue empty this starts nothing; it takes the branch that enables the buttons
        // again.
        runNextArgument();
    });
}

void NXTSetupDialog::buildOperations(QVBoxLayout *layout)
{
    // Each row pairs a button label with its action, and the buttons appear in this order.
    // Arguments listed together run as separate processes, and a failing one drops those after it.
    const QList<QPair<const char *, std::function<void()>>> operations = {
        {"Найти USB-блоки", [this] { runTool({QStringLiteral("-listbricks=0")}); }},
        {"Проверить блок и версию прошивки",
         [this] {
             runTool({QStringLiteral("-versions"), QStringLiteral("-deviceinfo"), QStringLiteral("-battery")});
         }},
        {"Сохранить файлы блока…", [this] { backUp(); }},
        {"Установить Enhanced NXC 1.32…", [this] { installFirmware(); }},
        {"Восстановление не загружающегося NXT",
         [this] {
             this->prompts.information(this, text("Восстановление NXT"),
                                       text("Подключи USB и обеспечь питание. Удерживай аппаратную кнопку Reset на "
                                            "задней стороне NXT около 5 секунд: в режиме загрузчика блок может "
                                            "щёлкать. Затем выбери установку Enhanced NXC 1.32. ")
                                           + text(kHint));
         }},
        {"Загрузить программу RXE…", [this] { uploadProgram(); }},
        {"Загрузить файл ресурса…", [this] { uploadResource(); }},
        {"Запустить программу на NXT…", [this] { startProgram(); }},
        {"Остановить программу NXT", [this] { runTool({QStringLiteral("-stop")}); }},
    };
    for (const auto &operation : operations) {
        auto *button = new QPushButton(text(operation.first), this);
        buttons.append(button);
        layout->addWidget(button);
        // The connection holds its own copy of the action, so the local table may go when this
        // method returns.
        connect(button, &QPushButton::clicked, this, operation.second);
    }
}

NXTSetupDialog::~NXTSetupDialog()
{
    // Ending the tree waits for the process, which can emit finished. Without the disconnect,
    // onFinished would run during destruction and could start the next queued argument.
    process.disconnect(this);
    endProcessTree(process);
}

void NXTSetupDialog::enableOperationsForTests()
{
    setOperationsEnabled(true);
}

void NXTSetupDialog::append(const QString &line)
{
    output->appendPlainText(line);
}

void NXTSetupDialog::setOperationsEnabled(bool enabled)
{
    for (QPushButton *b : std::as_const(buttons))
        b->setEnabled(enabled);
}

// Reached from the Close button and the Esc key. Destroying the window ends the tool's process
// tree, so it refuses to close while a run is on.
void NXTSetupDialog::reject()
{
    if (process.state() != QProcess::NotRunning) {
        prompts.information(this, QStringLiteral("NXT"), text("Дождись завершения операции с блоком."));
        return;
    }
    QDialog::reject();
}

void NXTSetupDialog::closeEvent(QCloseEvent *event)
{
    // Closing from the window frame is refused under the same condition, but without the message.
    if (process.state() != QProcess::NotRunning) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Starts a sequence of runs; a call during a run is ignored. The working directory is the given
// folder or else the temporary one, so the arguments can carry bare file names.
void NXTSetupDialog::runTool(const QStringList &arguments, bool longRun, const QString &folder)
{
    if (process.state() != QProcess::NotRunning)
        return;
    workingDirectory = folder.isEmpty() ? (tempDir.isValid() ? tempDir.path() : QString()) : folder;
    if (workingDirectory.isEmpty()) {
        append(text("Не удалось создать временную папку для USB-операции."));
        return;
    }
    longOperation = longRun;
    queue = arguments;
    setOperationsEnabled(false);
    runNextArgument();
}

// Takes the next argument or, when none is left, returns the window to its idle state. It is
// called to begin a sequence, after each finished run and after a failed start.
void NXTSetupDialog::runNextArgument()
{
    if (queue.isEmpty()) {
        setOperationsEnabled(true);
        resource->setEnabled(true);
        longOperation = false;
        return;
    }
    // Kept after it leaves the queue because onFinished treats the "-versions" run specially.
    currentArgument = queue.takeFirst();
    // Shows the option without its value: "-download=a.rxe" appears as "-download…".
    append(currentArgument.section(QLatin1Char('='), 0, 0) + QStringLiteral("…"));
    process.setWorkingDirectory(workingDirectory);
    // Each run is judged by its own output alone; the empty text also makes the first chunk start
    // on a new line.
    outputText.clear();
    resource->setEnabled(false);
    // The QPointer is null if onFinished has already deleted the holder, and deleting null does
    // nothing.
    delete runLimit;
    runLimit = new QObject(this);
    // The limit applies to each argument, not to the whole queue: a firmware install of three runs
    // allows 180 s for each of them.
    clock.singleShot(longOperation ? 180000 : 30000, runLimit, [this] {
        // Cleared before the tree is ended, because waiting for that end can run onFinished. If
        // the tool had just exited normally by itself, onFinished would otherwise start the next
        // argument.
        queue.clear();
        endProcessTree(process);
        append(text("Превышено время ожидания. Если прошивка прервана, используй режим восстановления NXT и повтори "
                    "установку."));
    });
    // The arguments go as a list with no shell between, so spaces in a name need no quoting. A
    // typical run gets "/COM=usb" and "-battery".
    process.start(toolPath, {QStringLiteral("/COM=") + resource->text().trimmed(), currentArgument});
}

void NXTSetupDialog::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // Dropped first, so the limit of a finished run cannot fire during a later one.
    delete runLimit;
    // Takes whatever readyRead has not yet delivered, so that the judgement below covers the full
    // output.
    outputText += QString::fromLocal8Bit(process.readAll());
    // A zero exit code is not enough: output that reports a failure also fails the run and cancels
    // the arguments still queued.
    if (exitCode != 0 || status != QProcess::NormalExit || outputReportsFailure(outputText)) {
        queue.clear();
        append(text("Операция не завершена успешно. ") + text(kHint));
    } else if (currentArgument == QLatin1String("-versions")
               && outputText.contains(QLatin1String("firmware"), Qt::CaseInsensitive)) {
        // The digits around the version are checked: "firmware 1.32" matches, while "11.32" and
        // "1.321" do not.
        static const QRegularExpression version(QStringLiteral("(?:^|[^0-9])1\\.32(?:[^0-9]|$)"));
        // Set just by a "-versions" run that succeeded and mentions firmware; otherwise both flags
        // keep their earlier values.
        firmwareChecked = true;
        enhancedFirmware = version.match(outputText).hasMatch();
        append(enhancedFirmware
                   ? text("Подтверждена Enhanced NXC 1.32. Профиль компилятора будет обновлён после "
                          "закрытия окна.")
                   : text("Прошивка 1.32 не подтверждена. Для полного справочника установи Enhanced NXC 1.32."));
    }
    runNextArgument();
}

// Copies the source into the temporary folder and passes its bare name. This relies on runTool
// choosing that same folder when none is given.
void NXTSetupDialog::sendFile(const QString &source, const QString &argumentPrefix, bool firmware)
{
    const QString name = firmware ? QStringLiteral("firmware.rfw") : QFileInfo(source).fileName();
    const QString target = QDir(tempDir.path()).filePath(name);
    if (!tempDir.isValid() || !copyFileInside(tempDir.path(), source, target, nullptr)) {
        prompts.warning(this, QStringLiteral("NXT"), text("Не удалось подготовить файл для передачи."));
        return;
    }
    QStringList arguments = {argumentPrefix + name};
    // Asking for the versions after flashing lets onFinished update enhancedFirmware from what the
    // brick now reports.
    if (firmware)
        arguments << QStringLiteral("-versions") << QStringLiteral("-deviceinfo");
    runTool(arguments, firmware);
}

void NXTSetupDialog::backUp()
{
    const QString folder = prompts.directory(this, text("Папка резервной копии NXT"), backupDirectory);
    if (folder.isEmpty())
        return;
    // Remembered for the life of the window as the starting folder of the next backup.
    backupDirectory = folder;
    // The tool runs inside the chosen folder. If the listing fails, the upload is not started.
    runTool({QStringLiteral("-listfiles=*.*"), QStringLiteral("-upload=*.*")}, false, folder);
}

// Checks the firmware against the manifest before asking for consent, so a missing or altered file
// never reaches the question.
void NXTSetupDialog::installFirmware()
{
    const QString firmwarePath = nxtRoot + QStringLiteral("/firmware/lms_arm_nbcnxc_132.rfw");
    QFile firmware(firmwarePath);
    QFile manifest(nxtRoot + QStringLiteral("/firmware/manifest.json"));
    if (!firmware.open(QIODevice::ReadOnly) || !manifest.open(QIODevice::ReadOnly)) {
        prompts.warning(this, QStringLiteral("NXT"), text("Прошивка отсутствует в комплекте Kelvaris."));
        return;
    }
    // At most 1 MiB of the manifest is read. Broken JSON or a missing key gives an empty string,
    // which the check below refuses.
    const QString expected = QJsonDocument::fromJson(manifest.read(1024 * 1024))
                                 .object()
                                 .value(QStringLiteral("files"))
                                 .toObject()
                                 .value(QStringLiteral("lms_arm_nbcnxc_132.rfw"))
                                 .toString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&firmware);
    // The comparison is case-sensitive and toHex gives lower case, so the manifest must hold its
    // hash in lower case.
    if (expected.isEmpty() || expected != QString::fromLatin1(hash.result().toHex())) {
        prompts.warning(this, QStringLiteral("NXT"),
                        text("Контрольная сумма прошивки не совпадает. Установка отменена."));
        return;
    }
    Prompts::Request request;
    request.kind = Prompts::Kind::Message;
    request.icon = Prompts::Icon::Warning;
    request.title = text("Перепрошивка NXT");
    request.text =
        text("Все файлы NXT будут стёрты. Сохрани резервную копию. Обеспечь питание блока и не отключай USB. "
             "Подтверждаешь установку на единственный подключённый NXT?");
    request.buttons = Prompts::Yes | Prompts::Cancel;
    // Cancel is the default because flashing erases the files on the brick.
    request.defaultButton = Prompts::Cancel;
    if (prompts.message(this, request) == Prompts::Yes)
        sendFile(firmwarePath, QStringLiteral("-firmware="), true);
}

void NXTSetupDialog::uploadProgram()
{
    // A program given to the constructor skips the file dialog; an empty path after the dialog
    // means it was cancelled.
    QString path = programPath;
    if (path.isEmpty())
        path = prompts.openFile(this, text("Программа NXT"), QString(), QStringLiteral("NXT (*.rxe)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // Judges the content and not the suffix: an RXE file begins with this 13-character text.
    if (!file.open(QIODevice::ReadOnly) || !file.read(16).startsWith("MindstormsNXT")) {
        prompts.warning(this, QStringLiteral("NXT"), text("Файл не является программой RXE."));
        return;
    }
    const QString name = QFileInfo(path).fileName();
    // The two encodings agree just for ASCII: "é" is one byte in Latin-1 and two in UTF-8. The 19
    // characters include the suffix, so ".rxe" leaves 15 for the name.
    if (name.toLatin1() != name.toUtf8() || name.size() > 19) {
        prompts.warning(this, QStringLiteral("NXT"),
                        text("Для блока нужно латинское имя файла не длиннее 19 символов."));
        return;
    }
    sendFile(path, QStringLiteral("-download="), false);
}

void NXTSetupDialog::uploadResource()
{
    const QString path =
        prompts.openFile(this, text("Ресурс NXT"), QString(), text("Ресурсы NXT (*.rso *.ric *.txt *.dat)"));
    if (path.isEmpty())
        return;
    // Stricter than the check for programs: spaces and other punctuation are refused too. A size
    // of exactly 60000 bytes still passes.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.-]{1,19}$"));
    if (!plainName.match(QFileInfo(path).fileName()).hasMatch() || QFileInfo(path).size() > 60000) {
        prompts.warning(this, QStringLiteral("NXT"),
                        text("Ресурс: латинское имя до 19 символов и размер не более 60000 байтов."));
        return;
    }
    sendFile(path, QStringLiteral("-download="), false);
}

void NXTSetupDialog::startProgram()
{
    Prompts::Request request;
    request.kind = Prompts::Kind::Text;
    request.title = QStringLiteral("NXT");
    request.text = text("Имя программы на блоке (*.rxe)");
    const std::optional<QString> name = prompts.text(this, request);
    // Cancelling, an empty name or a path separator ends the operation silently. The name is
    // otherwise passed as typed, with no suffix added.
    if (!name || name->isEmpty() || name->contains(QLatin1Char('/')) || name->contains(QLatin1Char('\\')))
        return;
    runTool({QStringLiteral("-run=") + *name});
}

QString nbcCompilerPath(QString *errorText)
{
    return findNbcCompiler(errorText);
}

} // namespace studio
