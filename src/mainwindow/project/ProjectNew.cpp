// New projects: the new-project and water-robot dialogs, and the draft
// project with its starter program.
#include "mainwindow/project/ProjectController.h"
#include "mainwindow/run2d/Run2DRules.h"
#include "mainwindow/MainWindowState.h"

#include "arduino/workspace/ComponentCards.h"
#include "builds/T2cBuilder.h"
#include "core/DefaultFolders.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/PlatformCatalog.h"
#include "core/RobotKinds.h"
#include "core/Prompts.h"
#include "devices/QueltaPresets.h"
#include "editor/CodeEditor.h"
#include "mainwindow/AddRobot.h"
#include "mainwindow/Presentations.h"
#include "mainwindow/ProjectSupport.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectFiles.h"
#include "translators/EV3BasicCompiler.h"
#include "translators/NbcCompiler.h"
#include "web/BlocksEditor.h"
#include "web/Simulation3DPage.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QVBoxLayout>

#include <functional>
#include <span>

namespace studio {

// Row enabling in addControllerRows and the install check after the dialog closes both go through
// this function, so they ask about the same component for a board.
unsigned arduinoBoardComponent(const QString &board)
{
    return arduino::boardInstallerComponent(board);
}

QByteArray vexStarterProgram(bool python)
{
    if (python)
        return QByteArrayLiteral("from vex import *\n\nbrain = Brain()\n");
    return QByteArrayLiteral("#include \"vex.h\"\n\nint main() {\n    \n    return 0;\n}\n");
}

// Tests run from the most specific controller down to a fallback. A key that controllerOf doesn't
// know gives an empty optional, which equals no controller, so it reaches the last return and gets
// the Quelta Python program. The profile is read only for Spike.
QByteArray starterProgramText(const QString &controllerKey, const QString &spikeProfile)
{
    const std::optional<Controller> controller = controllerOf(controllerKey);
    if (controller == Controller::Uno)
        return QByteArrayLiteral("void setup() {\n}\n\nvoid loop() {\n}\n");
    if (controller == Controller::Nxt)
        return defaultNxcProgram().toUtf8();
    // The optional is tested before it is dereferenced, because an unknown key gets this far. VEX
    // always gets the C++ text here; the Python one is chosen in createDraftProject, which knows
    // the picked language.
    if (controller && controllerTraits(*controller).platform == RobotPlatform::Vex)
        return vexStarterProgram(false);
    if (controller == Controller::Spike) {
        // Only the exact profile "pybricks-essential" selects EssentialHub; other "pybricks-"
        // profiles get PrimeHub. The name goes in twice, giving "from pybricks.hubs import
        // EssentialHub" and then "hub = EssentialHub()". A profile without the prefix, an empty
        // one included, takes the runloop program below.
        if (spikeProfile.startsWith(QLatin1String("pybricks-"))) {
            const QByteArray hub = spikeProfile == QLatin1String("pybricks-essential") ? "EssentialHub" : "PrimeHub";
            return "from pybricks.hubs import " + hub + "\n\nhub = " + hub + "()\n";
        }
        return QByteArrayLiteral("import runloop\n\nasync def main():\n    pass\n\nrunloop.run(main())\n");
    }
    if (controller == Controller::Ev3)
        return QByteArrayLiteral("int main()\n{\n    return 0;\n}\n");
    return defaultQueltaPythonProgram();
}

namespace {

// The list is built on the first call and kept for the whole run, so the returned reference stays
// valid. Its order is that of controllerTable, which makes it the order of the rows in the dialog.
const QStringList &newProjectControllers()
{
    static const QStringList controllers = [] {
        QStringList keys;
        for (const ControllerTraits &row : controllerTable())
            if (row.newProject)
                keys.append(QLatin1String(row.key));
        return keys;
    }();
    return controllers;
}

// The platform of the record a controller's robot gets (robotForController).
std::optional<RobotPlatform> recordPlatform(const QString &controller)
{
    return robotPlatformOf(robotForController(controller).value(QLatin1String("platform")).toString());
}

// Board rows hold their lower-case key in the second data role and controller rows leave that role
// unset, so its presence tells them apart. The main data can't do this: the Uno board stores
// "UNO", which is shaped like a controller key.
bool isBoardRow(const QComboBox *combo)
{
    return combo->currentIndex() >= 0 && combo->currentData(Qt::UserRole + 1).isValid();
}

// The button has the action role, so a click neither accepts nor rejects the dialog and the form
// stays as filled in. Callers connect the click themselves because each opens a different deck.
QPushButton *addPresentationButton(QDialogButtonBox *buttons)
{
    auto *button = buttons->addButton(QStringLiteral("?"), QDialogButtonBox::ActionRole);
    button->setObjectName(QStringLiteral("projectPresentationButton"));
    button->setFixedWidth(28);
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter could then
    // open the deck instead of creating the project.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The languages a new program of the controller may be written in beside
// its own (the "text" row), in the dialog's order.
struct OtherLanguages
{
    Controller controller;
    // A span is a view and copies nothing, so it has to point at arrays that outlive it, as the
    // namespace-level ones below do.
    std::span<const ProgramLanguage> languages;
};

constexpr ProgramLanguage kEv3Languages[] = {ProgramLanguage::Basic, ProgramLanguage::Python};
constexpr ProgramLanguage kQueltaLanguages[] = {ProgramLanguage::C, ProgramLanguage::Cpp};
constexpr ProgramLanguage kIq2Languages[] = {ProgramLanguage::Python};

// A controller without a row here is offered its own language and the visual kinds only. A
// language added to a row also needs a branch in createDraftProject; without one the final else
// there writes the controller's default starter and suffix.
constexpr OtherLanguages kOtherLanguages[] = {
    {Controller::Ev3, kEv3Languages},   {Controller::T2, kQueltaLanguages}, {Controller::W2, kQueltaLanguages},
    {Controller::T3, kQueltaLanguages}, {Controller::Iq2, kIq2Languages},
};

QString languageTitle(ProgramLanguage language)
{
    // There is no default label, so a compiler can warn when a new language is left out. Cpp and
    // Ino break out to the shared "C++" below.
    switch (language) {
    case ProgramLanguage::C: return QStringLiteral("C");
    case ProgramLanguage::Python: return QStringLiteral("Python");
    case ProgramLanguage::Nxc: return QStringLiteral("NXC");
    case ProgramLanguage::Basic: return QStringLiteral("BASIC");
    case ProgramLanguage::Cpp:
    case ProgramLanguage::Ino: break;
    }
    return QStringLiteral("C++");
}

// The program kinds of a controller row, in the dialog's order.
QList<QPair<QString, QString>> programKindsFor(const QString &controllerKey, const QString &spikeProfile, bool board)
{
    // A board has a single kind, and showNewProjectDialog turns to the circuit project before it
    // reads the kind. The row matters only when boards are listed beside controllers, where the
    // kind box is visible.
    if (board)
        return {{Localization::tr("Код и схема Arduino"), QStringLiteral("text")}};
    const std::optional<Controller> controller = controllerOf(controllerKey);
    QList<QPair<QString, QString>> kinds;
    // The first row's title comes from this language, but its value is "text" in every case.
    // createDraftProject takes the suffix for "text" from the same robot record, so title and file
    // agree on the source.
    const ProgramLanguage own = defaultLanguageForRobot(robotForController(controllerKey));
    // The controller's own language: Python, NXC or C++.
    kinds.append({own == ProgramLanguage::Python || own == ProgramLanguage::Nxc ? languageTitle(own)
                                                                                : languageTitle(ProgramLanguage::Cpp),
                  QStringLiteral("text")});
    // For EV3 this adds BASIC and Python after the first row, for T2 it adds C and C++, and for
    // Iq2 just Python. The value is the language key, which programKindOf turns back into a
    // language when the dialog is accepted.
    for (const OtherLanguages &row : kOtherLanguages)
        if (controller == row.controller)
            for (const ProgramLanguage language : row.languages)
                kinds.append({languageTitle(language), programLanguageKey(language)});
    // Controllers other than Spike pass on the first test. For Spike the profile decides:
    // "lego-prime" gets the blocks row and both Pybricks profiles go without it, which is why the
    // list is rebuilt when the hub changes.
    if (controller != Controller::Spike || spikeProfile == QLatin1String("lego-prime"))
        kinds.append({Localization::tr("Блоки"), programKindKey(VisualKind::Blocks)});
    // This row depends on the controller alone, so changing the Spike hub doesn't add or remove
    // it.
    if (supportsBlocks(controllerKey))
        kinds.append({Localization::tr("Блок-схема"), programKindKey(VisualKind::Diagram)});
    return kinds;
}

// The new-project dialog's widgets, shared by its building and wiring steps.
struct NewProjectForm
{
    // Kept because hiding a row goes through the layout: setRowVisible takes the label away
    // together with the field, while hiding the box alone would leave the label behind.
    QFormLayout *form = nullptr;
    QComboBox *controllerBox = nullptr;
    QComboBox *spikeBox = nullptr;
    QComboBox *kindBox = nullptr;
    QComboBox *vexBox = nullptr;
    QLabel *notice = nullptr;
    // Null until showNewProjectDialog stores the result of buildNewProjectButtons.
    // wireNewProjectForm copies the struct and uses this pointer at once, so the buttons have to
    // be built first.
    QPushButton *presentation = nullptr;
};

// Fills the controller rows (and the Arduino boards) of the platform; selects the first enabled row and
// tells whether any is enabled.
bool addControllerRows(QComboBox *controllerBox, const QString &platform, bool arduinoOnly,
                       const Services::ComponentTitle &title)
{
    const std::optional<RobotPlatform> wanted = robotPlatformOf(platform);
    // Holds one entry for each combo row, in the same order. Each addItem below must be paired
    // with one append, or the index found at the end would select the wrong row.
    QList<bool> enabledRows;
    for (const QString &controller : newProjectControllers()) {
        // An empty platform means no filter, so each newProject controller is listed. A text that
        // isn't empty but names no platform leaves wanted unset and lists none of them.
        if (!platform.isEmpty() && (!wanted || recordPlatform(controller) != wanted))
            continue;
        controllerBox->addItem(controllerTitle(controller), controller);
        enabledRows.append(setComponentItemEnabled(controllerBox, controllerBox->count() - 1,
                                                   componentForController(controller), false));
    }
    if (platform.isEmpty() || arduinoOnly) {
        for (const QString &board : {QStringLiteral("uno"), QStringLiteral("nano"), QStringLiteral("mega")}) {
            const QString label = title ? title(QStringLiteral("arduino-") + board) : QString();
            // The title callback may be unset, and then no board is listed. A board for which the
            // callback returns an empty title is skipped in the same way.
            if (label.isEmpty())
                continue;
            // For "nano" the row stores "NANO" as its main data and "nano" in the second role.
            // isBoardRow looks for the second value, and showNewProjectDialog passes it on as the
            // board key.
            controllerBox->addItem(label, board.toUpper());
            controllerBox->setItemData(controllerBox->count() - 1, board, Qt::UserRole + 1);
            enabledRows.append(setComponentItemEnabled(controllerBox, controllerBox->count() - 1,
                                                       arduinoBoardComponent(board), false));
        }
    }
    const bool anyEnabled = enabledRows.contains(true);
    // With flags false, false, true the third row, index 2, is selected. With no enabled row
    // indexOf gives -1, which clears the selection the combo made on its first addItem;
    // currentControllerOf then returns an empty string and the notice appears.
    controllerBox->setCurrentIndex(int(enabledRows.indexOf(true)));
    return anyEnabled;
}

// The form's rows (controller, hub, program kind, robot) and the missing-platform notice.
NewProjectForm buildNewProjectRows(QDialog &dialog, QVBoxLayout *layout, const QString &platform, bool arduinoOnly,
                                   bool &anyEnabled, const Services::ComponentTitle &title)
{
    NewProjectForm f;
    f.form = new QFormLayout;
    layout->addLayout(f.form);

    f.controllerBox = new QComboBox(&dialog);
    f.controllerBox->setObjectName(QStringLiteral("projectController"));
    anyEnabled = addControllerRows(f.controllerBox, platform, arduinoOnly, title);
    if (arduinoOnly) {
        f.controllerBox->setMinimumWidth(245);
        f.controllerBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    f.form->addRow(arduinoOnly ? Localization::tr("Плата") : Localization::tr("Контроллер программы"), f.controllerBox);

    f.spikeBox = new QComboBox(&dialog);
    f.spikeBox->setObjectName(QStringLiteral("projectSpikeProfile"));
    // The second argument of each row is the profile key that programKindsFor and
    // starterProgramText compare against, so a key changed here must change there too. The first
    // row is the initial choice.
    f.spikeBox->addItem(QStringLiteral("SPIKE Prime · LEGO SPIKE App 3"), QStringLiteral("lego-prime"));
    f.spikeBox->addItem(QStringLiteral("SPIKE Prime · Pybricks"), QStringLiteral("pybricks-prime"));
    f.spikeBox->addItem(QStringLiteral("SPIKE Essential · Pybricks"), QStringLiteral("pybricks-essential"));
    f.form->addRow(Localization::tr("Хаб и прошивка"), f.spikeBox);

    f.kindBox = new QComboBox(&dialog);
    f.kindBox->setObjectName(QStringLiteral("projectProgramKind"));
    f.form->addRow(Localization::tr("Программа"), f.kindBox);
    // Only the row is hidden. The box exists and is still filled, so the wiring code can read it
    // without a special case for Arduino.
    if (arduinoOnly)
        f.form->setRowVisible(f.kindBox, false);

    f.vexBox = new QComboBox(&dialog);
    f.vexBox->setObjectName(QStringLiteral("projectVexSetup"));
    // The flag stored with each row is what showNewProjectDialog reads as the standard-robot
    // choice; the first row makes true the initial value.
    f.vexBox->addItem(Localization::tr("Стандартный робот в симуляторе"), true);
    f.vexBox->addItem(Localization::tr("Своя сборка · пустые порты"), false);
    f.form->addRow(Localization::tr("Робот"), f.vexBox);

    // Created for every dialog; rebuildKinds shows it only while no controller is selected.
    f.notice = new QLabel(Localization::tr("Установи нужную платформу через установщик Kelvaris."), &dialog);
    f.notice->setObjectName(QStringLiteral("projectPlatformNotice"));
    f.notice->setWordWrap(true);
    layout->addWidget(f.notice);
    return f;
}

// Create/Cancel and the presentation button.
QPushButton *buildNewProjectButtons(QDialog &dialog, QVBoxLayout *layout, bool anyEnabled)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Localization::tr("Создать"));
    // Nothing turns this button on later. If no platform row was enabled, the dialog can only be
    // cancelled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(anyEnabled);
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    QPushButton *presentation = addPresentationButton(buttons);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return presentation;
}

// For a board row this returns text such as "MEGA", so a caller that needs a real controller key
// has to check isBoardRow first.
QString currentControllerOf(const QComboBox *controllerBox)
{
    return controllerBox->currentIndex() >= 0 ? controllerBox->currentData().toString() : QString();
}

// Keeps the kind list, the hub and robot rows, the notice and the presentation button in step with the
// chosen controller; showPresentation opens a deck.
void wireNewProjectForm(QDialog &dialog, const NewProjectForm &f, const QString &platform,
                        const std::function<void(int)> &showPresentation)
{
    // These lambdas capture by value because the connections outlive this function. The copied
    // pointers refer to widgets the dialog owns, and the dialog is also the context object, so the
    // connections end with it. The robot row appears just for VEX with a program that isn't
    // visual.
    const auto updateVexRow = [=] {
        const QString controller = currentControllerOf(f.controllerBox);
        f.form->setRowVisible(f.vexBox, isVexController(controller)
                                            && !programKindOf(f.kindBox->currentData().toString()).isVisual());
    };
    const auto rebuildKinds = [=] {
        const QString controller = currentControllerOf(f.controllerBox);
        // Clearing drops the previous kind, so a change of controller or hub puts the choice back
        // on the first row.
        f.kindBox->clear();
        f.form->setRowVisible(f.spikeBox, controllerOf(controller) == Controller::Spike);
        f.notice->setVisible(controller.isEmpty());
        if (!controller.isEmpty()) {
            for (const auto &[label, value] :
                 programKindsFor(controller, f.spikeBox->currentData().toString(), isBoardRow(f.controllerBox)))
                f.kindBox->addItem(label, value);
        }
        // Filling the kind box usually triggers this through its change signal, but with no
        // controller the box stays empty and may send none. The direct call hides the robot row in
        // that case too.
        updateVexRow();
    };
    // A dialog opened for one platform keeps that platform's deck whatever row is chosen.
    // Otherwise a board row gives deck 4 and a controller gives the deck of its record's platform.
    // Zero means there is no deck, and updatePresentation hides the button for it.
    const auto deck = [=] {
        if (!platform.isEmpty())
            return presentationForPlatform(platform);
        if (isBoardRow(f.controllerBox))
            return 4;
        const QString controller = currentControllerOf(f.controllerBox);
        if (controller.isEmpty())
            return 0;
        const std::optional<RobotPlatform> kind = recordPlatform(controller);
        return kind ? presentationForPlatform(*kind) : 0;
    };
    const auto updatePresentation = [=] {
        const int current = deck();
        f.presentation->setToolTip(presentationTitle(current));
        f.presentation->setAccessibleName(presentationTitle(current));
        f.presentation->setVisible(current != 0);
    };
    QObject::connect(f.controllerBox, &QComboBox::currentIndexChanged, &dialog, [=] {
        rebuildKinds();
        updatePresentation();
    });
    QObject::connect(f.spikeBox, &QComboBox::currentIndexChanged, &dialog, rebuildKinds);
    QObject::connect(f.kindBox, &QComboBox::currentIndexChanged, &dialog, updateVexRow);
    // The deck is worked out at the click, not when connecting, so it follows the row selected at
    // that moment.
    QObject::connect(f.presentation, &QPushButton::clicked, &dialog,
                     [showPresentation, deck] { showPresentation(deck()); });
    // The boxes were filled before these connections existed, so their first change signals
    // reached nobody. Both updates run once by hand to give the form its starting state.
    rebuildKinds();
    updatePresentation();
}

} // namespace

void ProjectController::newProject()
{
    showNewProjectDialog(QString());
}

void ProjectController::showNewProjectDialog(const QString &platform)
{
    const bool arduinoOnly = robotPlatformOf(platform) == RobotPlatform::ArduinoUno;
    // The dialog lives on the stack and owns the form's widgets, so the pointers in f can still be
    // read after exec returns, up to the end of this method.
    QDialog dialog(frame);
    dialog.setObjectName(QStringLiteral("projectLanguageDialog"));
    dialog.setWindowTitle(Localization::tr("Создать проект")
                          + (arduinoOnly ? QStringLiteral(" · Arduino") : QString()));
    auto *layout = new QVBoxLayout(&dialog);
    bool anyEnabled = false;
    NewProjectForm f =
        buildNewProjectRows(dialog, layout, platform, arduinoOnly, anyEnabled, shell.services.circuitComponentTitle);
    f.presentation = buildNewProjectButtons(dialog, layout, anyEnabled);
    wireNewProjectForm(dialog, f, platform, [this, &dialog](int deck) { window.showPresentation(deck, &dialog); });

    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString controller = currentControllerOf(f.controllerBox);
    if (controller.isEmpty())
        return;
    // This comes before controllerOf because a board's main data isn't meant as a controller key.
    // The installation is checked again before anything is created, and the method ends here for
    // boards either way.
    if (isBoardRow(f.controllerBox)) {
        const QString board = f.controllerBox->currentData(Qt::UserRole + 1).toString();
        if (isComponentInstalled(arduinoBoardComponent(board), installationDirectory()))
            newCircuitProject(board);
        return;
    }
    const QString kindKey = f.kindBox->currentData().toString();
    const std::optional<Controller> chosen = controllerOf(controller);
    if (!chosen || kindKey.isEmpty())
        return;
    // "text": a program in the controller's own language (no kind).
    const ProgramKind kind = programKindOf(kindKey);
    // Visual programs always take the standard robot, since the robot row is hidden for them.
    // Other kinds use the flag stored in that row.
    const bool standard = kind.isVisual() || f.vexBox->currentData().toBool();
    createDraftProject(*chosen, kind, chosen == Controller::Spike ? f.spikeBox->currentData().toString() : QString(),
                       standard);
}

void ProjectController::createDraftProject(Controller controllerKind, ProgramKind programKind,
                                           const QString &spikeProfile, bool standardRobot)
{
    const QString controller = controllerKey(controllerKind);
    // The component check comes first, so nobody is asked about unsaved work for a project that
    // can't be created. A false result from maybeSave leaves the open project as it is.
    if (!isComponentInstalled(componentForController(controller), installationDirectory()) || !maybeSave())
        return;
    const QString title = Localization::tr("Создание проекта");
    // mkpath also succeeds when the folder already exists. It is needed because QTemporaryDir
    // doesn't create missing parent folders.
    if (!QDir().mkpath(draftsFolder())) {
        shell.prompts->warning(frame, title, Localization::tr("Не удалось создать папку черновика."));
        return;
    }
    // Qt replaces the X letters with random characters, so drafts don't collide. Until
    // auto-removal is switched off below, each early return deletes the folder.
    QTemporaryDir draft(QDir(draftsFolder()).filePath(QStringLiteral("draft-XXXXXX")));
    if (!draft.isValid()) {
        shell.prompts->warning(frame, title, Localization::tr("Не удалось создать папку черновика."));
        return;
    }
    const QString projectFile = draft.filePath(QStringLiteral("Untitled/Untitled.kelvaris"));
    const bool quelta = isQlNativeController(controller);
    // Empty for visual kinds and for "text", so those fail the language comparisons below. The
    // dereference in the C and C++ branch is covered by its own condition.
    const std::optional<ProgramLanguage> language = programKind.language();
    QString suffix;
    QByteArray starter;
    // Visual kinds are settled first, then the pairs of controller and extra language. What
    // remains, "text" above all, takes the controller's default suffix and starter.
    if (programKind == VisualKind::Diagram) {
        suffix = QStringLiteral(".kvdiagram");
        starter = QJsonDocument(BlocksEditor::defaultDiagram(controller, spikeProfile)).toJson(QJsonDocument::Indented);
    } else if (programKind == VisualKind::Blocks) {
        suffix = QStringLiteral(".qlblocks");
        starter = QJsonDocument(BlocksEditor::defaultDocument(controller)).toJson(QJsonDocument::Indented);
    } else if (quelta && (language == ProgramLanguage::C || language == ProgramLanguage::Cpp)) {
        suffix = programLanguageSuffix(*language);
        // C and C++ start from the same source here; only the file suffix differs.
        starter = t2cDefaultSource().toUtf8();
    } else if (controllerKind == Controller::Ev3 && language == ProgramLanguage::Basic) {
        suffix = QStringLiteral(".bas");
        starter = defaultBasicProgram().toUtf8();
    } else if (controllerKind == Controller::Ev3 && language == ProgramLanguage::Python) {
        suffix = QStringLiteral(".py");
        starter = QByteArrayLiteral("import ev3\n\nev3.PlayTone(440, 150)\nev3.Wait(150)\n");
    } else if (controllerKind == Controller::Iq2 && language == ProgramLanguage::Python) {
        suffix = QStringLiteral(".py");
        // starterProgramText would return C++ for this controller, so the Python text is asked for
        // directly.
        starter = vexStarterProgram(true);
    } else {
        suffix = defaultProgramSuffix(robotForController(controller));
        starter = starterProgramText(controller, spikeProfile);
    }
    // The program sits beside the project file's path, for instance
    // draft-a1B2c3/Untitled/Untitled.py when the suffix is .py.
    const QString programFile = QFileInfo(projectFile).absolutePath() + QStringLiteral("/Untitled") + suffix;
    QString error;
    if (!writeFileAtomically(programFile, starter, &error)) {
        shell.prompts->warning(frame, title, error);
        return; // the temporary folder goes with everything in it
    }
    // From here the folder must survive this method. Left on, auto-removal would delete the new
    // project's files when draft goes out of scope.
    draft.setAutoRemove(false);
    activateNewProject(projectFile, programFile, controller, spikeProfile, {}, {}, false, standardRobot);
    // An extra language such as Python on Iq2 isn't "none", so only the C++ starter gets this. The
    // cursor ends up behind the four spaces of the blank line in main, ready for typing at the
    // right indent.
    if (isVexController(controller) && programKind.isNone()) {
        if (CodeEditor *editor = codeEditing.currentCodeEditor()) {
            editor->goToLine(4);
            QTextCursor cursor = editor->textCursor();
            cursor.movePosition(QTextCursor::EndOfLine);
            editor->setTextCursor(cursor);
        }
    }
}

void ProjectController::showWaterProjectDialog()
{
    if (!isComponentInstalled(2048, installationDirectory()))
        return;
    QDialog dialog(frame);
    dialog.setObjectName(QStringLiteral("waterProjectDialog"));
    dialog.setWindowTitle(Localization::tr("Создать проект") + QStringLiteral(" · ") + Localization::tr("Аквароботы"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    auto *robotBox = new QComboBox(&dialog);
    robotBox->setObjectName(QStringLiteral("waterProjectRobot"));
    const struct
    {
        const char *label;
        const char *profile;
        const char *controller;
    } rows[] = {
        {"Катамаран EV3", "aqua-ev3", "EV3"},
        {"Лодка QUELTA T2", "aqua-quelta", "T2"},
        {"Катамаран Arduino Uno", "aqua-uno", "UNO"},
    };
    // Robots whose controller has no 3D simulation are left out, so the list can end up empty; the
    // index is then -1 and the Create button is disabled. The profile is the row's main data and
    // the controller key goes in the second role.
    for (const auto &row : rows) {
        if (!isSimulation3DAvailable(QString::fromLatin1(row.controller), true))
            continue;
        robotBox->addItem(Localization::translate(QString::fromUtf8(row.label)), QString::fromLatin1(row.profile));
        robotBox->setItemData(robotBox->count() - 1, QString::fromLatin1(row.controller), Qt::UserRole + 1);
    }
    // The robot already in the pool is the one the 3D page holds.
    const QString inPool =
        shell.simulation3DPage ? shell.simulation3DPage->waterProfile() : runState().waterRobotProfile;
    // An empty or unlisted profile gives -1, and the choice falls back to the first row.
    const int current = robotBox->findData(inPool, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    robotBox->setCurrentIndex(current >= 0 ? current : (robotBox->count() ? 0 : -1));
    robotBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    robotBox->setMinimumWidth(245);
    form->addRow(Localization::tr("Робот"), robotBox);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Localization::tr("Создать"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(robotBox->count() > 0);
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    QPushButton *presentation = addPresentationButton(buttons);
    presentation->setToolTip(presentationTitle(5));
    presentation->setAccessibleName(presentationTitle(5));
    layout->addWidget(buttons);
    connect(presentation, &QPushButton::clicked, &dialog, [this, &dialog] { window.showPresentation(5, &dialog); });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Accepting goes through this check instead of straight to accept. Choosing the robot already
    // in the pool, or having none there, closes the dialog at once. Otherwise the user must answer
    // Yes; No is the preset answer and keeps the dialog open for another choice.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, &dialog, robotBox, inPool] {
        const QString chosen = robotBox->currentData().toString();
        if (!inPool.isEmpty() && inPool != chosen
            && shell.prompts->question(
                   &dialog, Localization::tr("Аквароботы"),
                   Localization::tr(
                       "Заменить робота в бассейне? Текущие настройки робота и привязка программы будут сброшены."),
                   Prompts::Yes | Prompts::No, Prompts::No)
                   != Prompts::Yes)
            return;
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted || robotBox->currentIndex() < 0)
        return;
    // The first signal carries the choice as profile and controller, such as "aqua-uno" and "UNO";
    // the second carries nothing and follows it.
    emit waterRobotRequested(robotBox->currentData().toString(), robotBox->currentData(Qt::UserRole + 1).toString());
    emit waterRobotsRequested();
}

void ProjectController::newCircuitProject(const QString &board)
{
    // The open project is left behind, from whatever page.
    if (maybeSave())
        arduino.newArduinoProject(board);
}

} // namespace studio
