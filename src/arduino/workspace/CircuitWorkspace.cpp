/*
 * Ties the circuit document to the widgets that edit, run and show it. The public methods are
 * mostly a thin layer over the private Impl, which holds the document, the undo stack, the
 * toolchain and the simulation state. New and opened projects both go through replaceDocument,
 * which stops running work, swaps the document and rebuilds the page from it. Edits to the circuit
 * take a snapshot, change the document and record the difference as an undo step. Whether the
 * project counts as modified is decided by comparing its JSON with the text kept at the last save.
 */
#include "arduino/workspace/CircuitWorkspace.h"

#include "arduino/circuit/Contacts.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/toolchain/ArduinoToolchain.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/workspace/CircuitScope.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/ComponentCards.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"
#include "arduino/workspace/WorkspaceFormat.h"
#include "core/Localization.h"
#include "core/DefaultFolders.h"
#include "core/Theme.h"
#include "core/WidgetPrompts.h"
#include "editor/CodeEditor.h"
#include "arduino/components/ArduinoBoard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QUndoStack>

namespace studio::arduino {

namespace {

const QString kDefaultSketch = QStringLiteral("void setup() {\n}\n\nvoid loop() {\n}\n");

// Made on first use and shared by all workspaces that were given no prompts of their own. They
// hold only a pointer to it and must not delete it.
WidgetPrompts &defaultPrompts()
{
    static WidgetPrompts prompts;
    return prompts;
}

bool isKnownBoard(const QString &board)
{
    return arduinoBoardOf(board).has_value();
}

} // namespace

// The undo stack, toolchain and simulator are children of the widget, so Qt deletes them with it
// and the destructor here has nothing to free. The widget base is already built at this point,
// which lets it serve as their parent.
CircuitWorkspace::Impl::Impl(CircuitWorkspace *widget)
    : owner(widget)
    , undoStack(new QUndoStack(widget))
    , toolchain(new ArduinoToolchain(widget))
    , avr(new AvrSimulator(widget))
    , prompts(&defaultPrompts())
{}

CircuitWorkspace::Impl::~Impl() = default;

CircuitWorkspace::CircuitWorkspace(QWidget *parent)
    : QWidget(parent)
    , d(std::make_unique<Impl>(this))
{
    setObjectName(QStringLiteral("arduinoCircuitWorkspace"));
    d->lightTheme = studio::isLightTheme();
    // The widgets must exist before newProject, which fills them from the fresh document. The
    // theme comes last so that it also reaches the source editors and catalog cards created by the
    // two calls in between.
    d->buildUi();
    newProject(QString());
    d->populateCatalog(QString());
    setLightTheme(d->lightTheme);
}

CircuitWorkspace::~CircuitWorkspace()
{
    // The children outlive this destructor's body and are deleted by the QWidget base later.
    // Cutting their connections to the workspace first keeps a late signal, such as one sent while
    // the simulation stops, from running a handler on a half-destroyed object.
    const QList<QObject *> children = findChildren<QObject *>();
    for (QObject *child : children)
        QObject::disconnect(child, nullptr, this, nullptr);
    // Only the workspace's own signals: Qt's observers of destroyed() (the
    // style sheet caches among them) must still hear of its end, or they keep
    // a dangling pointer that the next style sheet change reads.
    for (int i = staticMetaObject.methodOffset(); i < staticMetaObject.methodCount(); ++i)
        if (const QMetaMethod signal = staticMetaObject.method(i); signal.methodType() == QMetaMethod::Signal)
            QObject::disconnect(this, signal, nullptr, QMetaMethod());
    // An exception leaving a destructor would end the program, so a failing stop is swallowed and
    // the teardown goes on.
    try {
        d->stopSimulation();
        d->toolchain->cancel();
    } catch (...) {}
    // Released here, while the widget is still whole, since Impl keeps a pointer back to it. reset
    // clears d before deleting, so an event arriving meanwhile finds it null in eventFilter.
    d.reset();
}

// --- Page helpers -----------------------------------------------------------

void CircuitWorkspace::Impl::updateModified()
{
    // Comparing contents instead of counting edits means that undoing back to the saved state
    // clears the mark again. The signal goes out only on a change, but the title is rebuilt on
    // every call because the file name can change while modified stays the same.
    const bool now = workspace::compactDocumentJson(document) != savedJson;
    if (now != modified) {
        modified = now;
        emit owner->modifiedChanged(modified);
    }
    QString title = filePath.isEmpty() ? Localization::tr("Новая схема") : QFileInfo(filePath).fileName();
    if (modified)
        title += QStringLiteral(" *");
    if (titleLabel)
        titleLabel->setText(title);
}

void CircuitWorkspace::Impl::markSaved()
{
    // The saved text has to be taken before updateModified compares against it; otherwise the
    // project would still count as modified right after a save.
    savedJson = workspace::compactDocumentJson(document);
    undoStack->setClean();
    for (CodeEditor *editor : std::as_const(sourceEditors))
        editor->markSaved();
    updateModified();
}

void CircuitWorkspace::Impl::appendOutput(const QString &text)
{
    if (!logView)
        return;
    // Text is inserted through a separate cursor placed at the end, because the view's own may
    // stand wherever the user last clicked. Handing it to the view afterwards scrolls to the new
    // text.
    QTextCursor cursor(logView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    logView->setTextCursor(cursor);
    logView->ensureCursorVisible();
}

void CircuitWorkspace::Impl::showOutputPage(QWidget *page)
{
    if (!outputTabs)
        return;
    if (page)
        outputTabs->setCurrentWidget(page);
    // Where the toggle action exists it is checked instead of showing the tabs directly, which
    // keeps its check mark in step with the panel.
    if (outputToggleAction)
        outputToggleAction->setChecked(true);
    else
        outputTabs->show();
}

void CircuitWorkspace::Impl::showStatus(const QString &text)
{
    if (statusLabel)
        statusLabel->setText(text);
    appendOutput(text + QLatin1Char('\n'));
    showOutputPage(logView);
}

void CircuitWorkspace::Impl::clearDragPreview()
{
    if (!dragPreview)
        return;
    // A scene owns its items, so the preview is taken out before it is deleted here. The pointer
    // is then cleared, which makes a second call harmless.
    if (dragPreview->scene())
        dragPreview->scene()->removeItem(dragPreview);
    delete dragPreview;
    dragPreview = nullptr;
}

// --- Public operations ------------------------------------------------------

CircuitDocument CircuitWorkspace::document() const
{
    return d->document;
}

void CircuitWorkspace::newProject(const QString &boardId)
{
    CircuitDocument fresh;
    const QString first = d->refreshBoardChoices();
    // A board id outside the four counts as none.
    const QString board = isKnownBoard(boardId) ? boardId : QString();
    // The requested board wins, then the first one available, and with neither the document keeps
    // its own default.
    if (!board.isEmpty())
        fresh.board = board;
    else if (!first.isEmpty())
        fresh.board = first;
    fresh.sources.insert(QStringLiteral("sketch.ino"), kDefaultSketch);
    // This also clears the file path and marks the result as saved, so a new project starts
    // unnamed and unmodified. Unsaved changes are not asked about here; a caller that wants that
    // must call maybeSave first.
    replaceDocument(fresh);
    if (d->view) {
        d->view->resetTransform();
        d->view->centerOn(0, 0);
    }
    showCodePage();
}

bool CircuitWorkspace::openProject(const QString &path, QString *error)
{
    CircuitDocument loaded;
    if (!CircuitDocument::load(path, &loaded, error))
        return false;
    // The file is read into a local document, so a failed load or a rejected replacement leaves
    // the open project as it was.
    if (!replaceDocument(loaded, error))
        return false;
    // replaceDocument clears the path, so it can only be set afterwards. Marking the project saved
    // once more brings the file name into the title.
    d->filePath = QFileInfo(path).absoluteFilePath();
    d->markSaved();
    if (!d->document.components.isEmpty() && d->view && d->scene)
        d->view->fitToRect(d->scene->itemsBoundingRect().adjusted(-40, -40, 40, 40));
    emit projectFileAccessed(d->filePath);
    return true;
}

bool CircuitWorkspace::saveProjectTo(const QString &path, QString *error)
{
    // The path and the saved state change only after the file is written; a failed save keeps the
    // project modified and under its old name.
    if (!d->document.save(path, error))
        return false;
    d->filePath = QFileInfo(path).absoluteFilePath();
    d->markSaved();
    emit projectFileAccessed(d->filePath);
    return true;
}

bool CircuitWorkspace::saveProject(bool saveAs)
{
    return d->saveProject(saveAs);
}

bool CircuitWorkspace::Impl::saveProject(bool saveAs)
{
    // Saving under another name starts with an empty target, which forces the dialog just as a
    // project without a file does.
    QString target = saveAs ? QString() : filePath;
    if (target.isEmpty()) {
        Prompts::Request request;
        request.kind = Prompts::Kind::SaveFile;
        request.title =
            saveAs ? Localization::tr("Сохранить проект Arduino как…") : Localization::tr("Сохранить проект Arduino");
        // A new circuit is proposed where new projects go, never inside the
        // project that was open before it, under a name not taken there.
        request.directory = !filePath.isEmpty()
                                ? filePath
                                : freeNewProjectPath(Localization::tr("Проект Arduino"), QStringLiteral(".kvcircuit"));
        request.filter = Localization::tr("Проект Arduino (*.kvcircuit)");
        target = prompts->saveFileName(owner, request);
        if (target.isEmpty())
            return false;
        // A name without a suffix gets the project's own: lamp becomes lamp.kvcircuit, while
        // lamp.json stays as typed.
        if (QFileInfo(target).suffix().isEmpty())
            target += QStringLiteral(".kvcircuit");
    }
    QString error;
    if (owner->saveProjectTo(target, &error))
        return true;
    showStatus(error);
    return false;
}

// Returns true when the caller may go on and drop the current document: nothing was changed, the
// changes were discarded, or they were saved. Cancelling the file dialog or failing to write
// counts as a refusal, just like Cancel.
bool CircuitWorkspace::Impl::maybeSave()
{
    if (!modified)
        return true;
    const Prompts::Button answer = prompts->question(owner, Localization::tr("Проект Arduino"),
                                                     Localization::tr("Сохранить изменения схемы и программы?"),
                                                     Prompts::Save | Prompts::Discard | Prompts::Cancel, Prompts::Save);
    if (answer == Prompts::Discard)
        return true;
    if (answer == Prompts::Save)
        return saveProject(false);
    return false;
}

void CircuitWorkspace::Impl::openProjectFromDialog()
{
    const QString path = prompts->openFile(owner, Localization::tr("Открыть проект Arduino"), newFilesFolder(),
                                           Localization::tr("Проекты Arduino (*.kvcircuit *.json)")
                                               + QStringLiteral(";;") + Localization::tr("Все файлы (*)"));
    // Saving is asked about only after a file was picked, so backing out of the file dialog raises
    // no question.
    if (path.isEmpty() || !maybeSave())
        return;
    QString error;
    if (!owner->openProject(path, &error))
        showStatus(error);
}

bool CircuitWorkspace::replaceDocument(const CircuitDocument &document, QString *error)
{
    CircuitDocument parsed;
    QString message;
    // The document is passed through its JSON form, so it is held to the same checks as a loaded
    // file. This comes before anything is touched: on failure the old document, its run and its
    // undo history all remain.
    if (!CircuitDocument::fromJson(document.toJson(), &parsed, &message)) {
        if (error)
            *error = message;
        return false;
    }
    if (d->view)
        d->view->cancelFit();
    // The run and the toolchain work for the old document, so both are stopped before it is
    // replaced. Clearing the two flags keeps a build requested earlier from leading to a run or an
    // upload of the new project.
    d->stopSimulation();
    d->toolchain->cancel();
    d->buildForSimulation = false;
    d->buildForUpload = false;
    d->filePath.clear();
    d->document = parsed;
    d->run.forgetSolution();
    d->runInputsCurrent = false;
    if (d->scope)
        d->scope->clearCapture();
    // The undo steps belong to the old document and would make no sense applied to the new one.
    d->undoStack->clear();
    d->rebuildSourceTabs();
    d->refreshAutomaticWireColors();
    if (d->boardCombo) {
        // With signals blocked, showing the loaded board isn't taken for a choice made by the
        // user. A board missing from the list leaves the combo box where it was, while the
        // document keeps its value.
        const QSignalBlocker blocker(d->boardCombo);
        const int index =
            d->boardCombo->findData(d->document.board, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            d->boardCombo->setCurrentIndex(index);
    }
    if (d->physicalContactsAction) {
        const QSignalBlocker blocker(d->physicalContactsAction);
        d->physicalContactsAction->setChecked(d->document.physicalContacts);
    }
    d->rebuildScene();
    if (d->readingsTable)
        d->readingsTable->setRowCount(0);
    d->updateActions();
    // Sets the reference text for the new document, so it starts out unmodified. The signals
    // follow last, when receivers find the document, scene and actions in agreement.
    d->markSaved();
    emit circuitDocumentReplaced();
    emit circuitChanged();
    return true;
}

QString CircuitWorkspace::filePath() const
{
    return d->filePath;
}

bool CircuitWorkspace::isModified() const
{
    return d->modified;
}

void CircuitWorkspace::setLightTheme(bool light)
{
    d->lightTheme = light;
    if (d->view) {
        // The view, the parts and the wires each hold their own copy of the flag, so it has to be
        // passed to each of them and a repaint requested.
        d->view->lightTheme = light;
        d->view->viewport()->update();
    }
    if (d->scope)
        d->scope->setLightTheme(light);
    for (PartItem *item : std::as_const(d->partItems)) {
        item->lightTheme = light;
        item->update();
    }
    for (WireItem *item : std::as_const(d->wireItems)) {
        item->lightTheme = light;
        item->update();
    }
    for (CodeEditor *editor : std::as_const(d->sourceEditors))
        editor->setLightTheme(light);
    // The colours below are read from the application's palette, which therefore has to be
    // switched before this call, or the style sheets keep the old theme's colours.
    const QPalette palette = QApplication::palette();
    const QString base = palette.color(QPalette::ToolTipBase).name();
    const QString line = palette.color(QPalette::Mid).name();
    const QString button = palette.color(QPalette::Button).name();
    if (d->statusLabel)
        d->statusLabel->setStyleSheet(QStringLiteral("QLabel {color:%1;}").arg(mutedAccentColor().name()));
    if (d->componentPopover)
        d->componentPopover->setStyleSheet(
            QStringLiteral("QWidget#componentPopover {background:%1;border:1px solid %2;border-radius:7px;} "
                           "QWidget#componentPopover QLabel {border:0;}")
                .arg(base, line));
    if (d->simulateAction)
        d->simulateAction->setIcon(workspace::runControlIcon(false, light));
    if (d->stopAction)
        d->stopAction->setIcon(workspace::runControlIcon(true, light));
    if (d->uploadAction)
        d->uploadAction->setIcon(workspace::uploadIcon(light));
    if (d->runControls)
        d->runControls->setStyleSheet(
            QStringLiteral(
                "QWidget#arduinoRunControls {background:%1;border:1px solid %2;border-radius:9px;} "
                "QWidget#arduinoRunControls QToolButton {border:1px solid %2;border-radius:7px;background:%3;} "
                "QWidget#arduinoRunControls QToolButton:hover {border:2px solid %4;} ")
                .arg(base, line, button, accentColor().name()));
    if (d->catalogCards) {
        for (int i = 0; i < d->catalogCards->count(); ++i) {
            QListWidgetItem *card = d->catalogCards->item(i);
            const QString type = card->data(Qt::UserRole).toString();
            // Types with a picture keep it in both themes; the other cards have their icon made
            // again for the new one.
            if (hasComponentImage(type))
                continue;
            if (const ComponentDefinition *definition = componentDefinition(type))
                card->setIcon(componentCardIcon(*definition, light));
        }
    }
    d->refreshPinStates();
    d->updateWirePreview();
    d->positionComponentPopover();
    d->positionRunControls();
    d->updateActions();
}

bool CircuitWorkspace::isLightTheme() const
{
    return d->lightTheme;
}

void CircuitWorkspace::setToolbarsHidden(bool hidden)
{
    d->toolbarsHidden = hidden;
    // The bars and actions are looked up by object name, and a name that isn't found is skipped,
    // so renaming one elsewhere would quietly exclude it from hiding.
    for (const char *name : {"circuitToolbar", "arduinoBuildToolbar"})
        if (QWidget *widget = findChild<QWidget *>(QLatin1String(name)))
            widget->setVisible(!hidden);
    for (const char *name : {"arduinoConnect", "arduinoOpenMessages", "arduinoAddLibrary"})
        if (QAction *action = findChild<QAction *>(QLatin1String(name)))
            action->setVisible(!hidden);
}

bool CircuitWorkspace::isCodePageActive() const
{
    return d->sectionTabs && d->sectionTabs->currentIndex() == 0;
}

void CircuitWorkspace::showCodePage()
{
    if (d->sectionTabs)
        d->sectionTabs->setCurrentIndex(0);
}

void CircuitWorkspace::copySelection()
{
    d->copySelection();
}

void CircuitWorkspace::pasteSelection()
{
    d->pasteSelection();
}

void CircuitWorkspace::setUnoAlwaysAvailable(bool available)
{
    if (available == d->unoAlwaysAvailable)
        return;
    d->unoAlwaysAvailable = available;
    // The board choices are refreshed before the catalog is filled again, and the search text is
    // passed along so the user's filter survives.
    d->refreshBoardChoices();
    d->populateCatalog(d->componentSearch ? d->componentSearch->text() : QString());
    d->updateActions();
}

void CircuitWorkspace::showDevicesAndPorts()
{
    QDialog dialog(this);
    dialog.setWindowTitle(Localization::tr("Устройства и порты · Arduino"));
    auto *form = new QFormLayout(&dialog);
    auto *board = new QComboBox(&dialog);
    board->setObjectName(QStringLiteral("devicesBoard"));
    // Both lists share their models with the page's combo boxes, so an index picked here means the
    // same row there.
    board->setModel(d->boardCombo->model());
    board->setCurrentIndex(d->boardCombo->currentIndex());
    form->addRow(Localization::tr("Плата"), board);
    auto *port = new QComboBox(&dialog);
    port->setObjectName(QStringLiteral("devicesPort"));
    port->setEditable(true);
    // A port typed by hand must not be added as a row, since the list is shared with the page.
    port->setInsertPolicy(QComboBox::NoInsert);
    port->setModel(d->portCombo->model());
    port->setEditText(d->portCombo->currentText());
    port->lineEdit()->setPlaceholderText(Localization::tr("COM-порт подключённой платы"));
    port->setMinimumWidth(230);
    form->addRow(Localization::tr("Порт"), port);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Localization::tr("Применить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Localization::tr("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Kept so that cancelling can put the page's port text back, whatever the shared list went
    // through while the dialog was open.
    const QString keptPort = d->portCombo->currentText();
    if (dialog.exec() != QDialog::Accepted) {
        d->portCombo->setEditText(keptPort);
        return;
    }
    const QString chosenPort = port->currentText().trimmed();
    // Signals are not blocked here, unlike in replaceDocument: an accepted board is meant to act
    // like a choice made on the page.
    d->boardCombo->setCurrentIndex(board->currentIndex());
    d->portCombo->setEditText(chosenPort);
}

QJsonArray CircuitWorkspace::commandCatalog() const
{
    return {};
}

void CircuitWorkspace::insertSnippet(const QString &snippet)
{
    auto *editor = d->sourceTabs ? qobject_cast<QPlainTextEdit *>(d->sourceTabs->currentWidget()) : nullptr;
    if (!editor)
        return;
    QString text = snippet;
    // Placeholders with a default shrink to that default and bare ones vanish:
    // digitalWrite(${1:13}, $2) becomes digitalWrite(13, ). The order matters, because the bare
    // pattern would also match the start of ${1:13} and leave :13} behind.
    static const QRegularExpression withDefault(QStringLiteral("\\$\\{[0-9]+:([^}]+)\\}"));
    static const QRegularExpression bare(QStringLiteral("\\$\\{?[0-9]+\\}?"));
    text.replace(withDefault, QStringLiteral("\\1"));
    text.remove(bare);
    showCodePage();
    editor->insertPlainText(text);
    editor->setFocus();
}

// Returns the new component's id, or an empty string with the document unchanged if the type is
// unknown or unavailable, or if it is a board that can't be used now.
QString CircuitWorkspace::addComponent(const QString &type, QPointF scenePos)
{
    const ComponentDefinition *definition = componentDefinition(type);
    if (!definition || !definition->available)
        return {};
    const QString board = boardIdFromFqbn(*definition);
    if (!board.isEmpty() && !d->isBoardAvailable(board))
        return {};
    const GraphState before = d->snapshot();
    CircuitComponent component;
    component.id = newObjectId();
    component.type = type;
    component.version = definition->version;
    component.position = snapToGrid(scenePos);
    component.parameters = definition->defaults;
    d->document.components.append(component);
    // Snapping to contacts looks the component up by its id, so it has to be in the document
    // first. The grid position is the starting point for it.
    d->document.components.last().position =
        snapComponentToContacts(d->document, component.id, component.position, 7.25);
    d->record(before, QStringLiteral("Добавление компонента"), true, true);
    d->scene->clearSelection();
    // The item is looked up only after the change is recorded, and a missing one is tolerated: the
    // id is returned either way.
    if (PartItem *item = d->partItems.value(component.id))
        item->setSelected(true);
    return component.id;
}

bool CircuitWorkspace::connectContacts(const PinRef &from, const PinRef &to, const QColor &colour)
{
    if (from == to)
        return false;
    // A pin counts only if its component is in the document, the type has a definition and that
    // definition lists the pin's name.
    auto exists = [this](const PinRef &pin) {
        const CircuitComponent *component = d->document.component(pin.component);
        const ComponentDefinition *definition = component ? componentDefinition(component->type) : nullptr;
        if (!definition)
            return false;
        return std::any_of(definition->pins.begin(), definition->pins.end(),
                           [&](const PinDefinition &p) { return p.name == pin.pin; });
    };
    // Unknown pins and pairs that are already joined are refused before the snapshot, so a refused
    // connection leaves no undo step.
    if (!exists(from) || !exists(to) || d->wireJoins(from, to))
        return false;
    const GraphState before = d->snapshot();
    CircuitWire wire;
    wire.id = newObjectId();
    wire.from = from;
    wire.to = to;
    // A valid colour is fixed for this wire; an invalid one, such as a default QColor, leaves the
    // choice to the automatic colouring.
    if (colour.isValid())
        wire.color = colour;
    else
        wire.automaticColor = true;
    d->document.wires.append(wire);
    d->record(before, QStringLiteral("Соединение контактов"), true, true);
    return true;
}

bool CircuitWorkspace::setSourceFile(const QString &name, const QString &text)
{
    if (!isValidSourceFileName(name))
        return false;
    // The run is stopped before the program text changes under it. No snapshot is taken, so this
    // change isn't a step on the circuit's undo stack.
    d->stopSimulation();
    d->document.sources.insert(name, text);
    if (CodeEditor *editor = d->sourceEditors.value(name)) {
        // Equal text isn't set again, which leaves the editor undisturbed when it already shows
        // it.
        if (editor->sourceText() != text)
            editor->setSourceText(text);
    } else {
        d->addSourceTab(name, text);
    }
    d->updateModified();
    return true;
}

QUndoStack *CircuitWorkspace::undoStack() const
{
    return d->undoStack;
}

ArduinoToolchain *CircuitWorkspace::toolchain() const
{
    return d->toolchain;
}

void CircuitWorkspace::applySimulationState(const CircuitSolution &solution)
{
    d->applySimulationState(solution, false, 0);
}

void CircuitWorkspace::setRunClock(std::function<qint64()> nanoseconds)
{
    d->runClockSource = std::move(nanoseconds);
}

void CircuitWorkspace::setDisplayClock(Clock *clock)
{
    // The run display is dropped while the old clock is still in place, and only then is the new
    // one taken.
    d->dropRunDisplay();
    d->displayShown = false;
    d->displayClock = clock;
}

double CircuitWorkspace::simulatedSeconds() const
{
    return d->simulatedSeconds;
}

const ScopeCapture &CircuitWorkspace::scopeCapture() const
{
    // A reference to the live record, not a copy: its contents change as the run goes on, and it
    // is valid only while the scope page exists.
    return d->scope->captureRecord();
}

void CircuitWorkspace::setSolverRepeats(bool enabled)
{
    d->solver.setRepeatsEnabled(enabled);
}

int CircuitWorkspace::solverRepeatCount() const
{
    return d->solver.repeatCount();
}

int CircuitWorkspace::solverRecallCount() const
{
    return d->solver.recallCount();
}

int CircuitWorkspace::solverServedCount() const
{
    return d->solver.servedCount();
}

void CircuitWorkspace::stopSimulation()
{
    d->stopSimulation();
    d->updateActions();
}

void CircuitWorkspace::appendOutput(const QString &text)
{
    d->appendOutput(text);
}

void CircuitWorkspace::setPrompts(Prompts *prompts)
{
    // Null brings back the shared default. A pointer given here is not owned and must outlive its
    // use by the workspace.
    d->prompts = prompts ? prompts : &defaultPrompts();
}

// --- Event filter ------------------------------------------------------------

bool CircuitWorkspace::eventFilter(QObject *watched, QEvent *event)
{
    // Events can arrive before the view is built and while Impl is being destroyed; both cases go
    // straight to the base class.
    if (!d || !d->view)
        return QWidget::eventFilter(watched, event);
    const bool onView = watched == d->view || watched == d->view->viewport();
    const QEvent::Type type = event->type();
    // When the view loses the mouse grab or the window is deactivated, the button release may
    // never arrive, so a control being held is let go here.
    if ((type == QEvent::UngrabMouse && onView) || (type == QEvent::WindowDeactivate && watched == window()))
        d->endControlGesture();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        if (onView) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool duplicate = key->key() == Qt::Key_D && (key->modifiers() & Qt::ControlModifier);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) || duplicate) {
                event->accept();
                // Accepting the override makes Qt deliver the keys to the view as an ordinary
                // press instead of triggering a shortcut elsewhere. The action itself waits for
                // that press, so it happens once and not twice.
                if (type == QEvent::ShortcutOverride)
                    return true;
                if (key->matches(QKeySequence::Copy))
                    d->copySelection();
                else if (key->matches(QKeySequence::Paste))
                    d->pasteSelection();
                else
                    d->duplicateSelection();
                return true;
            }
            if (type == QEvent::KeyPress) {
                if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
                    d->deleteSelection();
                    return true;
                }
                // Only a plain R rotates, so combinations such as Ctrl+R pass through.
                if (key->key() == Qt::Key_R && key->modifiers() == Qt::NoModifier) {
                    d->rotateSelection();
                    return true;
                }
                if (key->key() == Qt::Key_Escape) {
                    d->clearDragPreview();
                    // Escape undoes one thing per press, the most immediate first: a held control,
                    // then a wire being edited, then one being drawn, and the popover only when
                    // none of these is going on.
                    if (!d->controlPartId.isEmpty())
                        d->endControlGesture();
                    else if (d->wireEdit.mode != 0)
                        d->cancelWireEdit();
                    else if (!d->wireStart.component.isEmpty())
                        d->cancelWireDrawing(true);
                    else if (d->componentPopover)
                        d->componentPopover->hide();
                    return true;
                }
                if (key->matches(QKeySequence::Undo)) {
                    d->undoStack->undo();
                    return true;
                }
                if (key->matches(QKeySequence::Redo)) {
                    d->undoStack->redo();
                    return true;
                }
            }
        }
    } else if (type == QEvent::Resize && (onView || watched == d->codePage || watched == d->runControls)) {
        d->positionRunControls();
        // The filter sees the resize before the widget itself handles it, so sizes set by layouts
        // may still be old. Placing everything again from the event loop uses the final ones, and
        // with this as context the call is dropped if the workspace is gone by then.
        QTimer::singleShot(0, this, [this] {
            d->positionComponentPopover();
            d->positionRunControls();
        });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace studio::arduino
