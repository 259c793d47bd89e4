// The dialogs of the code commands: the EV3 toolchain setup and the
// installation notice, the NXC and Python tools and the compiler settings.
#include "mainwindow/project/ProjectRules.h"
#include "mainwindow/code/CodeWorkspace.h"

#include "builds/BuildManager.h"
#include "canvas/Canvas.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "editor/CodeEditor.h"
#include "mainwindow/CodeRoutes.h"
#include "mainwindow/DialogButtons.h"
#include "core/TranslateHtml.h"
#include "projects/ProgramKinds.h"
#include "world/World.h"
#include "core/RobotKinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef KV_SOURCE_DIR
// Builds that do not define the source folder get an empty string. The macro must stay a string
// literal, because the two find functions below join it to a path literal at compile time.
#define KV_SOURCE_DIR ""
#endif

namespace studio {

namespace {

// Tries the candidates in list order and returns the absolute path of the first hit, so callers
// must list the preferred place first. With filesOnly a folder of the same name is passed over;
// without it, bare existence is enough. An empty string means that nothing was found.
QString firstExisting(const QStringList &candidates, bool filesOnly)
{
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (filesOnly ? info.isFile() : info.exists())
            return info.absoluteFilePath();
    }
    return {};
}

// The setup dialog's texts: what is needed, the reason, the Windows steps,
// the command to copy and the status line.
void addToolchainSetupTexts(QVBoxLayout *layout, const QString &reason, const QString &command,
                            CodeWorkspace::ToolchainSetupParts &parts)
{
    auto *intro = new QLabel(
        Localization::tr("Для нативной сборки EV3 нужен ARM-компилятор. Его устанавливают на этот компьютер."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // The object name is a contract: showBrickToolchainSetup looks this label up by it to replace
    // the reason in a dialog that is already open. The command box below is found the same way.
    auto *reasonLabel = new QLabel(reason);
    reasonLabel->setObjectName(QStringLiteral("armToolchainReason"));
    reasonLabel->setWordWrap(true);
    layout->addWidget(reasonLabel);
    // The command is inserted through %1, which keeps it out of the translated text. Its bold tag
    // makes the label render as rich text.
    auto *windows =
        new QLabel(Localization::tr(
                       "На Windows используется Ubuntu в WSL. Если Ubuntu ещё не установлена, выполни в PowerShell от "
                       "имени администратора: %1. После установки открой Ubuntu и создай пользователя Linux. "
                       "Windows может предложить перезагрузку. Затем запусти настройку компилятора кнопкой ниже.")
                       .arg(QStringLiteral("<b>wsl --install -d Ubuntu</b>")));
    windows->setWordWrap(true);
    // Lets the user select the WSL command in this label; the copy button only takes the text of
    // the command box below.
    windows->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(windows);
    auto *commandBox = new QPlainTextEdit(command);
    commandBox->setObjectName(QStringLiteral("armToolchainCommand"));
    commandBox->setReadOnly(true);
    commandBox->setMaximumHeight(86);
    commandBox->setFont(QFont(QStringLiteral("Consolas"), 10));
    layout->addWidget(commandBox);
    auto *status =
        new QLabel(Localization::tr("На Linux путь к готовому ARM-компилятору задаётся в параметрах компилятора."));
    status->setObjectName(QStringLiteral("armToolchainSetupStatus"));
    status->setWordWrap(true);
    layout->addWidget(status);
    // Only the widgets that the button handlers use are handed back. The dialog owns them through
    // its layout, so parts holds plain pointers that are valid only as long as the dialog lives.
    parts.commandBox = commandBox;
    parts.status = status;
}

// The setup dialog's two rows of buttons and its Close / retry box.
void addToolchainSetupButtons(QVBoxLayout *layout, CodeWorkspace::ToolchainSetupParts &parts)
{
    auto *row1 = new QHBoxLayout;
    // The buttons are only created and placed here; connectToolchainSetup gives them their
    // behaviour and needs every button pointer in parts to be filled first.
    parts.launch = addButton(row1, "Запустить настройку", QStringLiteral("launchArmToolchainSetup"));
    parts.copy = addButton(row1, "Копировать команду", QStringLiteral("copyArmToolchainCommand"));
    layout->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    parts.settings = addButton(row2, "Параметры компилятора…", QStringLiteral("openArmCompilerSettings"));
    parts.instructions = addButton(row2, "Инструкция", QStringLiteral("openArmToolchainInstructions"));
    layout->addLayout(row2);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(Localization::tr("Закрыть"));
    // The action role neither accepts nor rejects the box, so a click leaves the dialog alone
    // until the retry handler hides it. The Close button carries the reject role and arrives as
    // the rejected signal.
    QPushButton *retry = buttons->addButton(Localization::tr("Проверить и загрузить"), QDialogButtonBox::ActionRole);
    retry->setObjectName(QStringLiteral("retryArmToolchainUpload"));
    layout->addWidget(buttons);
    parts.retry = retry;
    parts.buttons = buttons;
}

// A tool's path (read from and kept under key in the settings) with a
// button that picks the file.
QLineEdit *addToolPathRow(QVBoxLayout *layout, QDialog &dialog, const ShellState &shell, const QString &key,
                          const QString &placeholder, const QString &browseText, const QString &pickTitle)
{
    // The row only reads the setting. The caller writes the text back after its dialog is
    // accepted, so Cancel leaves the stored path as it was. The key doubles as the object name of
    // the edit.
    auto *path = new QLineEdit(QSettings().value(key).toString());
    path->setObjectName(key);
    path->setPlaceholderText(placeholder);
    layout->addWidget(path);
    auto *browse = new QPushButton(browseText);
    layout->addWidget(browse);
    // The handler holds shell and dialog by reference, so shell must outlive the dialog, while the
    // title is copied because it is a parameter of this function. With the dialog as context, the
    // connection ends when the dialog is destroyed.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&shell, &dialog, path, pickTitle] {
        const QString chosen = shell.prompts->openFile(&dialog, pickTitle, path->text(), QString());
        // An empty result means that no file was picked, and the path typed so far stays.
        if (!chosen.isEmpty())
            path->setText(chosen);
    });
    return path;
}

// The buttons keep their standard roles under the new labels, so callers still connect accepted
// and rejected. Nothing is connected here.
QDialogButtonBox *saveCancelButtons()
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Localization::tr("Сохранить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    return buttons;
}

// The compilers' and folders' rows: each an edit (named by its settings key)
// and, for paths, a button that picks a file or the runtime folder.
QList<std::pair<QString, QLineEdit *>> addCompilerPathRows(QFormLayout *form, QDialog &dialog,
                                                           const QSettings &settings, const ShellState &shell,
                                                           QWidget *frame)
{
    // Settings key and untranslated label of each row, in display order. The labels are translated
    // when the rows are built, since a static table is filled only once. The key also steers the
    // row: its ending or exact value decides on the placeholder, the browse button and the kind of
    // picker.
    static const std::pair<const char *, const char *> rows[] = {
        {"compiler/desktop", "Компилятор ПК (cl.exe / g++)"},
        {"compiler/arm", "Компилятор EV3 (ARM Linux g++)"},
        {"runtime/path", "Папка runtime (пусто — автоматически)"},
        {"compiler/wslDistro", "Дистрибутив WSL (пусто — автоматически)"},
        {"compiler/cmake", "CMake (пусто — автоматически)"},
        {"compiler/ninja", "Ninja (пусто — автоматически)"},
        {"compiler/desktopFlags", "Дополнительные флаги ПК"},
        {"compiler/armFlags", "Дополнительные флаги EV3"},
    };
    QList<std::pair<QString, QLineEdit *>> edits;
    for (const auto &[key, label] : rows) {
        const QString name = QString::fromLatin1(key);
        auto *rowWidget = new QWidget;
        auto *rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *edit = new QLineEdit(settings.value(name).toString());
        edit->setObjectName(name);
        // The desktop row shows the value of desktopCompiler() in grey while it is empty. A
        // placeholder is not part of the text, so it is not saved as a setting.
        if (name == QLatin1String("compiler/desktop"))
            edit->setPlaceholderText(BuildManager::desktopCompiler());
        rowLayout->addWidget(edit);
        // Flags and the WSL distribution name are not paths and get no browse button. For example,
        // "compiler/armFlags" ends in "Flags" and stays a bare edit, while "compiler/cmake" gets a
        // button named "compiler/cmake/browse" that opens the file picker.
        if (!name.endsWith(QLatin1String("Flags")) && name != QLatin1String("compiler/wslDistro")) {
            auto *browse = new QPushButton(QStringLiteral("…"));
            browse->setObjectName(name + QStringLiteral("/browse"));
            rowLayout->addWidget(browse);
            // The name and the edit are captured by value because both are loop locals that are
            // gone when the click comes. Only "runtime/path" asks for a folder; the other keys ask
            // for a file.
            QObject::connect(browse, &QPushButton::clicked, &dialog, [&shell, frame, name, edit] {
                const QString chosen =
                    name == QLatin1String("runtime/path")
                        ? shell.prompts->directory(frame, Localization::tr("Папка runtime"), QString())
                        : shell.prompts->openFile(frame, Localization::tr("Компилятор"), QString(), QString());
                if (!chosen.isEmpty())
                    edit->setText(chosen);
            });
        }
        form->addRow(Localization::tr(label), rowWidget);
        // The key travels with its edit, so saveCompilerSettings can write each row without
        // knowing the table.
        edits.append({name, edit});
    }
    return edits;
}

// The compiler settings as the dialog holds them; a new EV3 compiler drops
// the C compiler found beside the old one.
void saveCompilerSettings(bool advancedCustom, bool armUseWsl, const QList<std::pair<QString, QLineEdit *>> &edits)
{
    // The rows are written even when the custom tools are switched off, so the paths are still
    // there when the user switches them on again.
    QSettings out;
    out.setValue(QStringLiteral("compiler/advancedCustom"), advancedCustom);
    out.setValue(QStringLiteral("compiler/armUseWsl"), armUseWsl);
    for (const auto &[key, edit] : edits) {
        const QString text = edit->text().trimmed();
        // The comparison has to come before setValue below, or the stored and the new path would
        // always be equal. With "/opt/a/g++" stored, typing the same path with a trailing space
        // changes nothing after trimming, while "/opt/b/g++" removes "compiler/armC".
        if (key == QLatin1String("compiler/arm") && out.value(key).toString() != text)
            out.remove(QStringLiteral("compiler/armC"));
        out.setValue(key, text);
    }
    // Writes the values out at once instead of leaving that to a later turn of the event loop.
    out.sync();
}

} // namespace

// Looks beside the program, then one and two folders above it, and last in the source folder. For
// a program in /opt/k/bin the order is /opt/k/bin/scripts, /opt/k/scripts and /opt/scripts. Only a
// real file counts, and the result is empty when there is none.
QString findEv3SetupScript()
{
    const QString a = QCoreApplication::applicationDirPath();
    return firstExisting({a + QStringLiteral("/scripts/setup-ev3-wsl.ps1"),
                          a + QStringLiteral("/../scripts/setup-ev3-wsl.ps1"),
                          a + QStringLiteral("/../../scripts/setup-ev3-wsl.ps1"),
                          QStringLiteral(KV_SOURCE_DIR "/scripts/setup-ev3-wsl.ps1")},
                         true);
}

// The HTML page beside the program wins over the Markdown text, which is also looked for two
// folders up and in the source folder. The result may be empty, and the caller then names the
// document in the status line instead of opening it.
QString findEv3ToolchainInstructions()
{
    const QString a = QCoreApplication::applicationDirPath();
    return firstExisting({a + QStringLiteral("/docs/EV3_TOOLCHAIN_WSL_RU.html"),
                          a + QStringLiteral("/docs/EV3_TOOLCHAIN_WSL_RU.md"),
                          a + QStringLiteral("/../../docs/EV3_TOOLCHAIN_WSL_RU.md"),
                          QStringLiteral(KV_SOURCE_DIR "/docs/EV3_TOOLCHAIN_WSL_RU.md")},
                         false);
}

// ---- EV3 toolchain setup and the installation notice ----

void CodeWorkspace::showBrickToolchainSetup(const QString &reason, const QString &command)
{
    // Repeated attempts that fail for the same reason add only one entry to the output. Saving the
    // compiler settings clears the remembered reason, so the same failure is reported again after
    // a change.
    if (reason != codeState.lastToolchainReason) {
        codeState.lastToolchainReason = reason;
        appendOutput(Localization::tr("Компилятор EV3: ") + reason + QLatin1Char('\n')
                     + Localization::tr("Открыта настройка локальной сборки для EV3."));
    }
    // Covers a visible dialog as well as one that the retry button has hidden. The stored pointer
    // must read as null once a closed dialog has been deleted, otherwise this branch would touch
    // freed memory.
    if (codeState.toolchainSetupDialog) {
        if (auto *label = codeState.toolchainSetupDialog->findChild<QLabel *>(QStringLiteral("armToolchainReason")))
            label->setText(reason);
        if (auto *box =
                codeState.toolchainSetupDialog->findChild<QPlainTextEdit *>(QStringLiteral("armToolchainCommand")))
            box->setPlainText(command);
        codeState.toolchainSetupDialog->show();
        codeState.toolchainSetupDialog->raise();
        codeState.toolchainSetupDialog->activateWindow();
        return;
    }
    auto *dialog = new QDialog(frame);
    dialog->setObjectName(QStringLiteral("armToolchainSetupDialog"));
    dialog->setWindowTitle(Localization::tr("Подготовить компилятор EV3"));
    // The dialog lives on the heap and deletes itself when closed. Merely hiding it does not count
    // as closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Stores the script path found on the dialog itself; it is empty when no candidate exists.
    dialog->setProperty("setupScriptPath", findEv3SetupScript());
    dialog->resize(690, 500);
    auto *layout = new QVBoxLayout(dialog);
    // The struct may live on the stack because it only carries pointers from the two builders to
    // connectToolchainSetup. Both builders must run before the connecting step, which uses the
    // pointers without checking them.
    ToolchainSetupParts parts;
    addToolchainSetupTexts(layout, reason, command, parts);
    addToolchainSetupButtons(layout, parts);
    connectToolchainSetup(dialog, parts);
    codeState.toolchainSetupDialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Gives the buttons of the setup dialog their actions. The widgets are copied out of parts into
// local pointers because parts belongs to the caller and is gone before any handler runs.
void CodeWorkspace::connectToolchainSetup(QDialog *dialog, const ToolchainSetupParts &parts)
{
    QLabel *status = parts.status;
    QPlainTextEdit *commandBox = parts.commandBox;
    // The setup script is for Windows: it never runs here.
    parts.launch->setProperty("primary", true);
    parts.launch->setEnabled(false);
    parts.launch->setToolTip(Localization::tr(
        "Этот сценарий предназначен для Windows. На Linux укажи готовый ARM-компилятор в параметрах."));
    connect(parts.launch, &QPushButton::clicked, status,
            [status] { status->setText(Localization::tr("На Linux укажи ARM/Linux g++ в параметрах компилятора.")); });
    connect(parts.copy, &QPushButton::clicked, commandBox,
            [commandBox] { QApplication::clipboard()->setText(commandBox->toPlainText()); });
    // The compiler settings run their own event loop, and the setup dialog may be deleted before
    // that returns. The guarded pointer then turns null and the hint is skipped.
    QPointer<QLabel> guardedStatus(status);
    connect(parts.settings, &QPushButton::clicked, this, [this, guardedStatus] {
        showCompilerSettings();
        if (guardedStatus)
            guardedStatus->setText(Localization::tr("После изменения настроек нажми «Проверить и загрузить»."));
    });
    // The document is looked up on each click, not when the dialog is built, so a file added
    // meanwhile is found.
    connect(parts.instructions, &QPushButton::clicked, status, [status] {
        const QString path = findEv3ToolchainInstructions();
        if (path.isEmpty())
            status->setText(
                Localization::tr("Инструкция находится в docs/EV3_TOOLCHAIN_WSL_RU.md в архиве исходников."));
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    // Settings are synchronised first so that the upload works with the current values, including
    // those written by another process. The dialog is hidden, not closed, so it survives; if
    // showBrickToolchainSetup is called again, it reuses this dialog with the new reason.
    connect(parts.retry, &QPushButton::clicked, this, [this, dialog] {
        QSettings().sync();
        dialog->hide();
        upload();
    });
    // Rejecting closes the dialog and, through the delete-on-close attribute, destroys it. The
    // next setup call then builds a new one.
    connect(parts.buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

// Follows the same pattern as the toolchain dialog: a message goes to the output only when it
// differs from the last one, and no second box is opened while one exists.
void CodeWorkspace::showInstallationIncomplete(const QString &text)
{
    if (text != codeState.lastInstallationMessage) {
        codeState.lastInstallationMessage = text;
        appendOutput(text);
    }
    if (codeState.installationNotice) {
        codeState.installationNotice->show();
        codeState.installationNotice->raise();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, Localization::tr("Неполная установка Kelvaris"), text,
                                QMessageBox::Close, frame);
    box->button(QMessageBox::Close)->setText(Localization::tr("Закрыть"));
    box->setObjectName(QStringLiteral("installationIncompleteDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The warning must not block the main window, so it is shown with show() instead of exec() and
    // has to live on the heap until it is closed.
    box->setModal(false);
    codeState.installationNotice = box;
    box->show();
}

// ---- Tools and compiler settings ----

void CodeWorkspace::showToolSettings()
{
    const ProgramLanguage language = fieldRules::currentCodeLanguage(fieldView());
    if (language == ProgramLanguage::Nxc) {
        showNxcToolSettings();
        return;
    }
    if (language == ProgramLanguage::Python) {
        showPythonToolSettings();
        return;
    }
    showCompilerSettings();
}

void CodeWorkspace::showNxcToolSettings()
{
    // The robot is fixed before the dialog opens, so the firmware flag is written to the robot
    // whose state the check box showed.
    const int robotId = chosenRobotId();
    QDialog dialog(frame);
    dialog.setObjectName(QStringLiteral("nxcToolsDialog"));
    dialog.setWindowTitle(Localization::tr("Средства NXC"));
    dialog.resize(650, 230);
    auto *layout = new QVBoxLayout(&dialog);
    auto *intro = new QLabel(Localization::tr(
        "Компилятор NBC создаёт программы .rxe для NXT. Для 2D используется среда NXC из комплекта Kelvaris."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *enhanced = new QCheckBox(Localization::tr("Расширенная прошивка NXC (-EF)"));
    enhanced->setObjectName(QStringLiteral("nxtEnhancedFirmware"));
    enhanced->setChecked(shell.world->robot(robotId).value(QStringLiteral("nxtEnhancedFirmware")).toBool());
    // The flag is locked while a simulation runs. Without a run state nothing can be running, and
    // the box stays enabled.
    enhanced->setEnabled(!(runState() && runState()->simulationRunning));
    layout->addWidget(enhanced);
    QLineEdit *path =
        addToolPathRow(layout, dialog, shell, QStringLiteral("tools/nbc"), Localization::tr("Автоматический поиск NBC"),
                       Localization::tr("Выбрать NBC…"), QStringLiteral("NBC"));
    QDialogButtonBox *buttons = saveCancelButtons();
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The NBC path is a setting of the program, not of the robot, so it is saved even when no
    // robot is found below.
    QSettings().setValue(QStringLiteral("tools/nbc"), path->text().trimmed());
    // The robot is read again after the dialog so that changes made to it in the meantime are not
    // overwritten by an older copy.
    QJsonObject robot = shell.world->robot(robotId);
    // An empty object means that there is no such robot. An unchanged flag is skipped as well, so
    // pressing Save does not reconfigure the robot for nothing.
    if (!robot.isEmpty() && robot.value(QStringLiteral("nxtEnhancedFirmware")).toBool() != enhanced->isChecked()) {
        robot.insert(QStringLiteral("nxtEnhancedFirmware"), enhanced->isChecked());
        if (shell.canvas)
            shell.canvas->applyRobotConfiguration(robotId, robot);
    }
}

void CodeWorkspace::showPythonToolSettings()
{
    // The tab may be null when there are no editor tabs, and the profile lookup is called with
    // that null.
    QWidget *tab = shell.editorTabs ? shell.editorTabs->currentWidget() : nullptr;
    const QJsonObject profile = fieldRules::robotProfileForProgram(fieldView(), tab);
    // Both conditions must hold: an EV3 controller and a Python program in the editor. A profile
    // without a controller text counts as EV3. So a .py program with no controller named gets the
    // EV3 wording, while the same program on another controller gets the 2D wording.
    const bool ev3Python =
        controllerOf(profile.value(QStringLiteral("controller")).toString(QStringLiteral("EV3"))) == Controller::Ev3
        && languageForPath(projectRules::editorProgramPath(shell, project)) == ProgramLanguage::Python;
    QDialog dialog(frame);
    dialog.setObjectName(QStringLiteral("pythonToolsDialog"));
    dialog.setWindowTitle(Localization::tr("Средства Python"));
    dialog.resize(650, 230);
    auto *layout = new QVBoxLayout(&dialog);
    auto *intro = new QLabel(
        ev3Python
            ? Localization::tr("Python на компьютере используется для разбора исходника при сборке программы EV3.")
            : Localization::tr(
                "Встроенный Python используется для запуска в 2D. При необходимости можно выбрать свой интерпретатор."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    QLineEdit *path = addToolPathRow(layout, dialog, shell, QStringLiteral("tools/python"),
                                     Localization::tr("Автоматически — Python из комплекта Kelvaris"),
                                     Localization::tr("Выбрать Python…"), QStringLiteral("Python"));
    QDialogButtonBox *buttons = saveCancelButtons();
    // An EV3 build also depends on the compiler settings, so they can be reached from here. That
    // dialog saves on its own, and Cancel in this one does not undo it.
    if (ev3Python) {
        QPushButton *compiler =
            buttons->addButton(Localization::tr("Параметры компилятора…"), QDialogButtonBox::ActionRole);
        compiler->setObjectName(QStringLiteral("pythonCompilerSettings"));
        connect(compiler, &QPushButton::clicked, this, &CodeWorkspace::showCompilerSettings);
    }
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted)
        QSettings().setValue(QStringLiteral("tools/python"), path->text().trimmed());
}

// Opened from the tool settings, the toolchain setup and the Python tools. It reports nothing back
// to them; whoever needs the result reads the settings again.
void CodeWorkspace::showCompilerSettings()
{
    QDialog dialog(frame);
    dialog.setObjectName(QStringLiteral("compilerSettingsDialog"));
    dialog.setWindowTitle(Localization::tr("Компиляторы и пути"));
    dialog.resize(750, 350);
    auto *layout = new QVBoxLayout(&dialog);
    auto *intro = new QLabel(Localization::tr("Обычный запуск использует встроенные компиляторы из папки Kelvaris."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    QSettings settings;
    auto *group = new QGroupBox(Localization::tr("Использовать собственные средства сборки"));
    group->setObjectName(QStringLiteral("compilerAdvancedCustom"));
    // Clearing the group's check box disables all rows inside but keeps their texts, which are
    // still saved. The box is off until the user has stored a choice.
    group->setCheckable(true);
    group->setChecked(settings.value(QStringLiteral("compiler/advancedCustom"), false).toBool());
    auto *inner = new QVBoxLayout(group);
    auto *wsl = new QCheckBox(Localization::tr("Собирать для EV3 через WSL (дополнительно)"));
    wsl->setObjectName(QStringLiteral("compilerArmUseWsl"));
    wsl->setChecked(settings.value(QStringLiteral("compiler/armUseWsl"), false).toBool());
    inner->addWidget(wsl);
    auto *form = new QFormLayout;
    inner->addLayout(form);
    // The returned list is what the save handler below walks through, so it has to stay alive
    // until exec() returns.
    const QList<std::pair<QString, QLineEdit *>> edits = addCompilerPathRows(form, dialog, settings, shell, frame);
    auto *note = new QLabel(Localization::tr(
        "Компилятор EV3 должен подходить для ARM9/Linux и штатной прошивки.\nОбычный ARM Embedded для микроконтроллеров не подходит.\nДля WSL укажи Linux-путь к g++ из проверенного комплекта."));
    note->setWordWrap(true);
    inner->addWidget(note);
    layout->addWidget(group);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Capturing the locals by reference works because the dialog is on the same stack frame and
    // the handler can only run inside exec() below.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        saveCompilerSettings(group->isChecked(), wsl->isChecked(), edits);
        // Forgets the last reported reason, so the next failure is printed even if its text has
        // not changed.
        codeState.lastToolchainReason.clear();
        dialog.accept();
    });
    dialog.exec();
}

} // namespace studio
