/*
 * Builds the widgets of the schematic page and carries its document through loading, arranging,
 * saving and export. The public methods at the end forward to Impl, and those that change or save
 * the document first check the linked flag. Redraws meet in refresh(), which makes a new exact
 * layout when the document's JSON has changed, or in showPreview(), which shifts one part of the
 * last exact layout. Both put their result in layout, which the export also draws from. The clean
 * mark of the undo stack decides whether maybeSave() asks, so loading, saving and editDocument()
 * each set it.
 */
#include "arduino/schematic/SchematicWorkspaceImpl.h"

#include "arduino/components/ComponentDefinition.h"
#include "arduino/reference/ComponentReference.h"
#include "arduino/schematic/SchematicExport.h"
#include "arduino/workspace/ComponentCards.h"
#include "core/Localization.h"
#include "core/TranslateHtml.h"
#include "core/WidgetPrompts.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace studio::arduino {

namespace {

using Localization::tr;

} // namespace

// Inside the initialiser list the bare names mean the parameters, so std::move(apply) empties the
// argument and not the member.
Edit::Edit(const SchematicDocument &before, const SchematicDocument &after,
           std::function<void(const SchematicDocument &)> apply, const QString &text)
    : QUndoCommand(Localization::translate(text))
    , before(before)
    , after(after)
    , apply(std::move(apply))
{}

void Edit::undo()
{
    apply(before);
}
// QUndoStack::push() calls redo() at once, so apply also runs with the after state when the step
// is first pushed, not only after an undo.
void Edit::redo()
{
    apply(after);
}

SchematicWorkspace::Impl::Impl(SchematicWorkspace *owner, bool linked)
    : owner(owner)
    , linked(linked)
{
    // Qt accepts an undo limit only while the stack is empty. Each step holds two whole documents,
    // so the limit also bounds the memory; beyond 80 the oldest steps are dropped.
    undoStack.setUndoLimit(80);
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(10, 8, 10, 8);
    auto *toolbar = new QHBoxLayout;
    column->addLayout(toolbar);
    buildToolbar(toolbar);

    // The splitter shows its children in the order they are built: catalogue, paper, reference. A
    // linked page has no catalogue, so its paper comes first.
    auto *splitter = new QSplitter(Qt::Horizontal, owner);
    column->addWidget(splitter, 1);
    if (!linked)
        buildCatalogPanel(splitter);
    buildPaper(splitter);
    buildReferencePanel(splitter);

    statusLabel = new QLabel(owner);
    statusLabel->setObjectName("schematicStatus");
    column->addWidget(statusLabel);

    if (!linked)
        buildShortcuts();
    buildRestTimer();
    // Comes last because it needs the scene and the status label. It also gives layout its first
    // value, which exportDrawing() dereferences without a check.
    refresh(true);
}

// A linked page edits a copy; an own one has the file and undo buttons.
void SchematicWorkspace::Impl::buildToolbar(QHBoxLayout *toolbar)
{
    QPushButton *undoButton = nullptr;
    QPushButton *redoButton = nullptr;
    if (linked) {
        addToolButton(toolbar, "Редактировать копию", "schematicEditCopy",
                      [this] { emit this->owner->copyRequested(); });
    } else {
        // returnButton stays null on a linked page, which is why load() tests it before hiding it.
        returnButton = addToolButton(toolbar, "Назад к схеме", "schematicReturnToSource", [this] { returnToSource(); });
        returnButton->hide();
        addToolButton(toolbar, "Новая", "schematicNew", [this] { this->owner->editDocument(SchematicDocument(), {}); });
        addToolButton(toolbar, "Открыть…", "schematicOpen", [this] { openWithDialog(); });
        addToolButton(toolbar, "Сохранить", "schematicSave", [this] { save(false); });
        addToolButton(toolbar, "Сохранить как…", "schematicSaveAs", [this] { save(true); });
        undoButton = addToolButton(toolbar, "Отменить", "schematicUndo", [this] { undoStack.undo(); });
        redoButton = addToolButton(toolbar, "Повторить", "schematicRedo", [this] { undoStack.redo(); });
        // canUndoChanged and canRedoChanged fire only on a change, so the state for the empty
        // stack has to be set by hand.
        undoButton->setEnabled(false);
        redoButton->setEnabled(false);
        QObject::connect(&undoStack, &QUndoStack::canUndoChanged, undoButton, &QPushButton::setEnabled);
        QObject::connect(&undoStack, &QUndoStack::canRedoChanged, redoButton, &QPushButton::setEnabled);
    }
    toolbar->addStretch(1);
    addToolButton(toolbar, "Вписать", "schematicFit", [this] { fitToView(); });
    addToolButton(toolbar, "Автокомпоновка", "schematicArrange", [this] {
        autoArrange();
    })->setToolTip(tr("Перестроить расположение элементов и проводов"));
    addToolButton(toolbar, "Скачать SVG…", "schematicSvg", [this] { exportDrawing(false); });
    addToolButton(toolbar, "Скачать PDF…", "schematicPdf", [this] { exportDrawing(true); });
}

// The component catalogue beside the paper: search, category, cards and help.
void SchematicWorkspace::Impl::buildCatalogPanel(QSplitter *splitter)
{
    auto *panel = new QWidget(splitter);
    panel->setMinimumWidth(196);
    panel->setMaximumWidth(320);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 4, 7, 3);
    v->addWidget(new QLabel(tr("Компоненты"), panel));
    searchEdit = new QLineEdit(panel);
    searchEdit->setObjectName("schematicSearch");
    searchEdit->setPlaceholderText(tr("Найти компонент…"));
    v->addWidget(searchEdit);
    categoryBox = new QComboBox(panel);
    // The empty data string is what refreshCatalog() reads as "no category filter".
    categoryBox->addItem(tr("Все категории"), QString());
    QStringList categories;
    // Categories appear in the order the catalogue first names them. The box shows the translated
    // name but stores the original one, since refreshCatalog() compares it with def.category.
    for (const ComponentDefinition &def : componentCatalog())
        if (def.listed && !categories.contains(def.category)) {
            categories.append(def.category);
            categoryBox->addItem(Localization::translate(def.category), def.category);
        }
    v->addWidget(categoryBox);
    catalog = new ComponentCards(panel);
    catalog->setObjectName("schematicCatalog");
    v->addWidget(catalog, 1);
    auto *help = new QPushButton(tr("Справка о компоненте"), panel);
    help->setObjectName("schematicCatalogHelp");
    help->setEnabled(false);
    v->addWidget(help);
    auto *hint = new QLabel(tr("Перетащи компонент на лист. Щёлкни по выводам для соединения. Двойной щелчок по "
                               "компоненту открывает свойства."),
                            panel);
    hint->setObjectName("schematicCatalogHint");
    hint->setWordWrap(true);
    v->addWidget(hint);
    QObject::connect(searchEdit, &QLineEdit::textChanged, owner, [this] { refreshCatalog(); });
    QObject::connect(categoryBox, &QComboBox::currentIndexChanged, owner, [this] { refreshCatalog(); });
    QObject::connect(catalog, &QListWidget::currentItemChanged, help,
                     [help](QListWidgetItem *current) { help->setEnabled(current != nullptr); });
    QObject::connect(help, &QPushButton::clicked, owner, [this] {
        if (catalog->currentItem())
            showReference(catalog->currentItem()->data(Qt::UserRole).toString());
    });
    QObject::connect(catalog, &QListWidget::itemActivated, owner,
                     [this](QListWidgetItem *item) { showReference(item->data(Qt::UserRole).toString()); });
    catalog->dragFinished = [this] { clearPreview(); };
    refreshCatalog();
}

void SchematicWorkspace::Impl::buildPaper(QSplitter *splitter)
{
    scene = new QGraphicsScene(owner);
    paper = new Paper(scene, splitter);
    paper->setObjectName("schematicPaper");
    paper->setFocusPolicy(Qt::StrongFocus);
    // With tracking on, moves arrive with no button pressed as well. The viewport is the widget
    // that receives the mouse events, so it needs the flag too.
    paper->setMouseTracking(true);
    paper->viewport()->setMouseTracking(true);
    paper->setTransformationAnchor(QGraphicsView::NoAnchor);
    paper->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // A linked page shows a document handed to it from outside, so components can't be dropped on
    // it.
    paper->setAcceptDrops(!linked);
    paper->viewport()->setAcceptDrops(!linked);
    installCallbacks();
    splitter->addWidget(paper);
    splitter->setStretchFactor(splitter->indexOf(paper), 1);
    // The two widths belong to catalogue and paper, the only children so far. On a linked page the
    // first width would fall to the paper.
    if (!linked)
        splitter->setSizes({232, 920});
}

// The component reference beside the paper, hidden until asked for.
void SchematicWorkspace::Impl::buildReferencePanel(QSplitter *splitter)
{
    referencePanel = new QWidget(splitter);
    referencePanel->setObjectName("schematicComponentReference");
    referencePanel->setMinimumWidth(235);
    auto *rv = new QVBoxLayout(referencePanel);
    rv->setContentsMargins(5, 4, 0, 0);
    auto *close = new QPushButton(tr("Закрыть справку"), referencePanel);
    // Closing only hides the panel: while referenceType is set, updateReference() goes on renewing
    // the text behind it.
    QObject::connect(close, &QPushButton::clicked, referencePanel, &QWidget::hide);
    rv->addWidget(close);
    referenceBrowser = new QTextBrowser(referencePanel);
    referenceBrowser->setObjectName("schematicComponentReferenceText");
    referenceBrowser->setOpenExternalLinks(true);
    rv->addWidget(referenceBrowser, 1);
    splitter->addWidget(referencePanel);
    splitter->setStretchFactor(splitter->indexOf(referencePanel), 0);
    referencePanel->hide();
}

void SchematicWorkspace::Impl::buildShortcuts()
{
    addShortcut(QKeySequence::Undo, [this] { undoStack.undo(); });
    addShortcut(QKeySequence::Redo, [this] { undoStack.redo(); });
    // The waiting redraw is done first, so that the gesture is cancelled against an up-to-date
    // drawing.
    addShortcut(QKeySequence(Qt::Key_Escape), [this] {
        flushRefresh();
        cancelGesture();
    });
    // The status line tells whether there are unsaved changes, so it is rewritten when the stack
    // turns clean or dirty, also through undo and redo.
    QObject::connect(&undoStack, &QUndoStack::cleanChanged, owner, [this] { updateStatus(); });
}

void SchematicWorkspace::Impl::buildRestTimer()
{
    restTimer = new QTimer(owner);
    restTimer->setObjectName("schematicDragRest");
    // The timer fires once, 150 ms after its last start; starting it again before that puts the
    // exact layout off further.
    restTimer->setSingleShot(true);
    restTimer->setInterval(150);
    QObject::connect(restTimer, &QTimer::timeout, owner, [this] {
        // a rest in a part's drag: the exact drawing of where it is now
        if (dragging && !draggedPart.isEmpty())
            refresh(false);
    });
}

SchematicWorkspace::Impl::~Impl()
{
    // The paper's callbacks point here; the paper itself is a Qt child.
    if (paper) {
        paper->onPaint = nullptr;
        paper->toolTipAt = nullptr;
    }
    // Clearing a dirty stack emits cleanChanged, whose handler runs updateStatus() and reads
    // document. Left to the stack's own destructor this would come too late, as document is
    // declared after undoStack and so is destroyed before it.
    undoStack.clear();
}

QPushButton *SchematicWorkspace::Impl::addToolButton(QLayout *row, const char *text, const QString &objectName,
                                                     const std::function<void()> &action)
{
    auto *button = new QPushButton(Localization::translate(QString::fromUtf8(text)), owner);
    button->setObjectName(objectName);
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, owner, [action] { action(); });
    return button;
}

void SchematicWorkspace::Impl::addShortcut(const QKeySequence &keys, const std::function<void()> &action)
{
    auto *a = new QAction(owner);
    a->setShortcut(keys);
    // The keys work only while the focus is in this page or its children, so another page in the
    // same window can use the same ones without ambiguity.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(a);
    QObject::connect(a, &QAction::triggered, owner, [action] { action(); });
}

// Prompts set from outside win. Otherwise the real dialogs are created at the first question and
// kept, so setting null later falls back to them.
Prompts &SchematicWorkspace::Impl::ask()
{
    if (prompts)
        return *prompts;
    if (!widgetPrompts)
        widgetPrompts = std::make_unique<WidgetPrompts>();
    return *widgetPrompts;
}

void SchematicWorkspace::Impl::refresh(bool resetSceneRect)
{
    // This redraw covers the queued one as well: a flushRefresh() still waiting in the event loop
    // finds the flag false and returns.
    refreshQueued = false;
    previewQueued = false;
    // A layout depends on the document alone: an unchanged one (to the bit,
    // as its file has it) keeps its own.
    QJsonObject json = document.toJson();
    if (!exactLayout || exactJson != json) {
        exactLayout = std::make_shared<const SchematicLayout>(document);
        // Kept beside the layout because showPreview() measures a part's shift from its position
        // in this document, not from the last preview.
        exactDocument = document;
        exactJson = std::move(json);
        ++layoutCount;
    }
    layout = exactLayout;
    // The margin leaves 90 units of sheet around the drawing. Redraws during a drag pass false, so
    // the scrollable area doesn't change under the pointer.
    if (resetSceneRect && scene)
        scene->setSceneRect(layout->bounds.adjusted(-90, -90, 90, 90));
    repaint();
    updateStatus();
}

void SchematicWorkspace::Impl::refreshSoon()
{
    // Dropping the preview flag even when a call is already queued turns that call into an exact
    // redraw: previewSoon() followed by refreshSoon() in one turn runs refresh(false) once.
    previewQueued = false;
    if (refreshQueued)
        return;
    refreshQueued = true;
    QMetaObject::invokeMethod(
        owner, [this] { flushRefresh(); }, Qt::QueuedConnection);
}

void SchematicWorkspace::Impl::previewSoon()
{
    // A redraw already queued is left as it is, so a preview can't replace an exact one that was
    // asked for earlier in the turn.
    if (refreshQueued)
        return;
    refreshQueued = true;
    previewQueued = true;
    QMetaObject::invokeMethod(
        owner, [this] { flushRefresh(); }, Qt::QueuedConnection);
}

void SchematicWorkspace::Impl::flushRefresh()
{
    // Code that needs the current drawing may call this directly; the queued call then finds
    // nothing to do.
    if (!refreshQueued)
        return;
    if (previewQueued)
        showPreview();
    else
        refresh(false);
}

void SchematicWorkspace::Impl::showPreview()
{
    refreshQueued = false;
    previewQueued = false;
    const SchematicPart *part = findPart(draggedPart);
    const SchematicPart *from = nullptr;
    // Looks up where the part stood when the exact layout was made. A part missing from either
    // document has no shift to apply, and the exact layout is made instead.
    for (const SchematicPart &p : exactDocument.parts)
        if (p.id == draggedPart)
            from = &p;
    if (!part || !from || !exactLayout) {
        refresh(false);
        return;
    }
    // The shift is the whole way from the exact position, not the last step: a part laid out at
    // (100, 40) and now at (130, 40) moves by (30, 0). Starting from exactLayout each time keeps
    // errors from adding up, and layoutCount stays the same.
    layout =
        std::make_shared<const SchematicLayout>(exactLayout->withPartMoved(part->id, part->position - from->position));
    repaint();
}

void SchematicWorkspace::Impl::fitToView()
{
    // The old zoom is dropped first, and this happens even when there is no layout to fit.
    paper->resetTransform();
    if (!layout)
        return;
    paper->fitInView(layout->bounds, Qt::KeepAspectRatio);
    const double s = paper->transform().m11();
    // Keeps a small schematic from filling the page: a fit at scale 2.8 is scaled by 1.4 / 2.8 =
    // 0.5 and ends at 1.4. Larger drawings, with a smaller scale, stay as fitted.
    if (s > 1.4)
        paper->scale(1.4 / s, 1.4 / s);
}

void SchematicWorkspace::Impl::autoArrange()
{
    if (document.parts.isEmpty())
        return;
    // Comes before the copy is taken, so that anything it changes in the document isn't counted as
    // part of the arrangement's undo step.
    cancelGesture();
    const SchematicDocument before = document;
    arrangeSchematic(document);
    // Stored routes were laid for the old positions of the parts, so every net goes back to a
    // default route.
    for (SchematicNet &net : document.nets)
        net.route = SchematicRoute();
    // An arrangement that changes nothing leaves no undo step. A linked page has no undo buttons
    // or shortcuts and is only redrawn.
    if (before.toJson() != document.toJson()) {
        if (linked)
            refresh(true);
        else
            edit(before, tr("Автокомпоновка"));
    }
    fitToView();
}

void SchematicWorkspace::Impl::updateStatus()
{
    if (!statusLabel)
        return;
    QString text = tr("Компоненты: %1 · Цепи: %2").arg(document.parts.size()).arg(document.nets.size());
    if (!linked && !undoStack.isClean())
        text += Localization::tr(" · Есть изменения");
    text += Localization::tr(" · Колесо — масштаб, средняя кнопка — перемещение");
    statusLabel->setText(text);
}

// Replaces the document without asking, so callers run maybeSave() first. It also forgets the file
// path and the return callback; openFile() and editDocument() therefore set theirs after this
// call.
void SchematicWorkspace::Impl::load(const SchematicDocument &doc)
{
    document = doc;
    filePath.clear();
    returnCallback = nullptr;
    if (returnButton)
        returnButton->hide();
    undoStack.clear();
    cancelGesture();
    referenceType.clear();
    referencePanel->hide();
    refresh(true);
    // Put off to the next event-loop turn, when a page that is just being shown can have its final
    // size.
    QTimer::singleShot(0, owner, [this] { fitToView(); });
}

void SchematicWorkspace::Impl::refreshCatalog()
{
    if (!catalog)
        return;
    catalog->clear();
    const QString search = searchEdit->text().trimmed();
    const QString category = categoryBox->currentData().toString();
    for (const ComponentDefinition &def : componentCatalog()) {
        // Components that are unlisted or have no pins are left out whatever the filter says.
        if (!def.listed || def.pins.isEmpty() || (!category.isEmpty() && def.category != category))
            continue;
        const QString title = Localization::translate(def.title);
        // The search matches the translated title, the original title or the type, so a component
        // is found by either name in any interface language.
        if (!search.isEmpty() && !title.contains(search, Qt::CaseInsensitive)
            && !def.title.contains(search, Qt::CaseInsensitive) && !def.type.contains(search, Qt::CaseInsensitive))
            continue;
        // Giving the list as parent adds the item to it and hands over ownership. The type stored
        // with it is what the help button and activation read.
        auto *item = new QListWidgetItem(title, catalog);
        item->setData(Qt::UserRole, def.type);
    }
}

void SchematicWorkspace::Impl::updateReference()
{
    if (referenceType.isEmpty())
        return;
    // The HTML depends on the theme, so setLightTheme() calls this again after a switch.
    referenceBrowser->setHtml(Localization::translateHtml(componentHelpHtml(referenceType, paper->light)));
}

// The proposal may be a bare file name or the full path of the current file. Callers take an empty
// result as a cancelled dialog.
QString SchematicWorkspace::Impl::askSaveFileName(const QString &caption, const QString &proposed,
                                                  const QString &filter)
{
    Prompts::Request request;
    request.kind = Prompts::Kind::SaveFile;
    request.title = caption;
    request.directory = proposed;
    request.filter = filter;
    return ask().saveFileName(owner, request);
}

bool SchematicWorkspace::Impl::save(bool saveAs)
{
    QString path = filePath;
    if (saveAs || filePath.isEmpty()) {
        path = askSaveFileName(tr("Сохранить принципиальную схему"),
                               filePath.isEmpty() ? tr("Схема") + QStringLiteral(".kvschematic") : filePath,
                               tr("Схема Kelvaris (*.kvschematic)"));
        // The suffix is added only to a name without a dot: "board" becomes "board.kvschematic",
        // while "board.v2" is kept as typed.
        if (!path.isEmpty() && !path.endsWith(QLatin1String(".kvschematic"))
            && !QFileInfo(path).fileName().contains('.'))
            path += QStringLiteral(".kvschematic");
    }
    if (path.isEmpty())
        return false;
    QString error;
    if (!document.save(path, &error)) {
        ask().warning(owner, tr("Сохранение схемы"), error);
        return false;
    }
    // Path and clean mark change only after a successful write, so a failed "save as" leaves the
    // old file name and the unsaved state.
    filePath = path;
    undoStack.setClean();
    return true;
}

// True means the caller may drop the current document. The returning flag changes only the
// wording; both lists keep the same order, which the switch relies on.
bool SchematicWorkspace::Impl::maybeSave(bool returning)
{
    if (linked || undoStack.isClean())
        return true;
    Prompts::Request request;
    request.kind = Prompts::Kind::Choice;
    request.icon = Prompts::Icon::Question;
    request.title = tr("Принципиальная схема");
    request.text = returning ? tr("Сохранить изменения копии схемы?") : tr("Сохранить изменения схемы?");
    request.choices = returning
                          ? QStringList{tr("Сохранить копию"), tr("Назад без сохранения"), tr("Остаться в редакторе")}
                          : QStringList{tr("Сохранить"), tr("Без сохранения"), tr("Отмена")};
    request.defaultIndex = 0;
    switch (ask().choose(owner, request)) {
    // A cancelled file dialog or a failed write gives false here, so the caller stops and the
    // changes stay open.
    case 0: return save(false);
    case 1: return true;
    default: return false;
    }
}

void SchematicWorkspace::Impl::exportDrawing(bool pdf)
{
    const QString suffix = pdf ? QStringLiteral("pdf") : QStringLiteral("svg");
    QString path = askSaveFileName(tr("Скачать принципиальную схему"), tr("Схема") + QLatin1Char('.') + suffix,
                                   pdf ? QStringLiteral("PDF (*.pdf)") : tr("Векторное изображение SVG (*.svg)"));
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).fileName().contains('.'))
        path += QLatin1Char('.') + suffix;
    QString error;
    // Writes the drawing now on the paper, as held in layout, without laying out the document
    // again.
    const bool ok = pdf ? exportSchematicPdf(*layout, path, &error) : exportSchematicSvg(*layout, path, &error);
    // The message stays until the next updateStatus() writes the counts over it.
    if (ok)
        statusLabel->setText(Localization::tr("Сохранено: ") + path);
    else
        ask().warning(owner, tr("Экспорт схемы"), error);
}

void SchematicWorkspace::Impl::returnToSource()
{
    if (!maybeSave(true))
        return;
    // Taken out before load(), which clears returnCallback. It is called last, so a document that
    // the callback opens isn't wiped by the empty one.
    const std::function<void()> callback = std::move(returnCallback);
    returnCallback = nullptr;
    load(SchematicDocument());
    if (callback)
        callback();
}

void SchematicWorkspace::Impl::openWithDialog()
{
    const QString path =
        ask().openFile(owner, tr("Открыть принципиальную схему"), filePath, tr("Схема Kelvaris (*.kvschematic)"));
    if (!path.isEmpty())
        owner->openFile(path);
}

SchematicWorkspace::SchematicWorkspace(bool linked, QWidget *parent)
    : QWidget(parent)
{
    // While Impl's constructor runs, d is still null, so nothing in it may call the public methods
    // that go through d.
    d = std::make_unique<Impl>(this, linked);
}

SchematicWorkspace::~SchematicWorkspace() = default;

SchematicDocument SchematicWorkspace::document() const
{
    return d->document;
}

int SchematicWorkspace::layoutCount() const
{
    return d->layoutCount;
}

// The workspace keeps ownership. The next refresh or preview may replace the layout, so the
// pointer shouldn't be held across event-loop turns.
const SchematicLayout *SchematicWorkspace::drawing() const
{
    return d->layout.get();
}

void SchematicWorkspace::setPrompts(Prompts *prompts)
{
    // Only the pointer is stored, so the object has to outlive its use here.
    d->prompts = prompts;
}

void SchematicWorkspace::setLightTheme(bool light)
{
    // update() merely schedules a repaint, so the paint that follows already sees the theme set
    // below.
    d->paper->viewport()->update();
    if (d->paper->light != light) {
        d->paper->light = light;
        d->updateReference();
    }
}

void SchematicWorkspace::showDocument(const SchematicDocument &doc)
{
    if (!d->linked)
        return;
    // Read before the document is replaced: only the first non-trivial change from an empty page
    // fits the view, and later updates keep the user's zoom.
    const bool wasEmpty = d->document.parts.isEmpty();
    d->document = doc;
    d->refresh(true);
    if (wasEmpty)
        QTimer::singleShot(0, this, [this] { d->fitToView(); });
}

bool SchematicWorkspace::editDocument(const SchematicDocument &doc, std::function<void()> onReturn)
{
    if (d->linked || !d->maybeSave(false))
        return false;
    d->load(doc);
    d->returnCallback = std::move(onReturn);
    d->returnButton->setVisible(bool(d->returnCallback));
    // A non-empty document with no way back has no file behind it, so it counts as unsaved from
    // the start and closing will ask. One with a return callback starts clean.
    if (!d->returnCallback && !doc.parts.isEmpty())
        d->undoStack.resetClean();
    d->updateStatus();
    return true;
}

bool SchematicWorkspace::openFile(const QString &path)
{
    if (d->linked || !d->maybeSave(false))
        return false;
    // Read into a local document, so a file that fails to load leaves the current one in place.
    SchematicDocument doc;
    QString error;
    if (!SchematicDocument::load(path, &doc, &error)) {
        d->ask().warning(this, Localization::tr("Открытие схемы"), error);
        return false;
    }
    d->load(doc);
    d->filePath = path;
    return true;
}

bool SchematicWorkspace::saveDocument(bool saveAs)
{
    return !d->linked && d->save(saveAs);
}

// A linked page answers true at once, as it has nothing of its own to save.
bool SchematicWorkspace::maybeSave()
{
    return d->maybeSave(false);
}

} // namespace studio::arduino
