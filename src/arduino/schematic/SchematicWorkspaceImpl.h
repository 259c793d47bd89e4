// The workspace's private record, shared by its construction and file
// commands, the paper gestures and the editing commands.
#pragma once

#include "arduino/schematic/Paper.h"
#include "arduino/schematic/SchematicLayout.h"
#include "arduino/schematic/SchematicWorkspace.h"

#include <QJsonObject>
#include <QListWidget>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>
#include <memory>

class QComboBox;
class QGraphicsScene;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTimer;
class QTextBrowser;

namespace studio {
class WidgetPrompts;
}

namespace studio::arduino {

class ComponentCards;

// One undo step: whole copies of the document before and after.
class Edit : public QUndoCommand
{
public:
    Edit(const SchematicDocument &before, const SchematicDocument &after,
         std::function<void(const SchematicDocument &)> apply, const QString &text);
    void undo() override;
    void redo() override;

    SchematicDocument before;
    SchematicDocument after;
    std::function<void(const SchematicDocument &)> apply;
};

struct SchematicWorkspace::Impl
{
    Impl(SchematicWorkspace *owner, bool linked);
    void buildToolbar(QHBoxLayout *toolbar);
    void buildCatalogPanel(QSplitter *splitter);
    void buildPaper(QSplitter *splitter);
    void buildReferencePanel(QSplitter *splitter);
    void buildShortcuts();
    void buildRestTimer();
    ~Impl();

    SchematicWorkspace *owner = nullptr;
    bool linked = false;
    Paper *paper = nullptr;
    QGraphicsScene *scene = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *returnButton = nullptr;
    ComponentCards *catalog = nullptr;
    QLineEdit *searchEdit = nullptr;
    QComboBox *categoryBox = nullptr;
    QWidget *referencePanel = nullptr;
    QTextBrowser *referenceBrowser = nullptr;
    QUndoStack undoStack;
    std::function<void()> returnCallback;
    SchematicDocument document;
    QString filePath;
    // The drawing shown and hit-tested: the exact layout of the document, or
    // while a part is dragged a preview made from the last exact one.
    std::shared_ptr<const SchematicLayout> layout;
    // The last exact layout and the document it was made from.
    std::shared_ptr<const SchematicLayout> exactLayout;
    SchematicDocument exactDocument;
    QJsonObject exactJson;
    int layoutCount = 0;
    QString referenceType;

    QString previewType;
    QString selectedPart;
    QString selectedNet;
    QString draggedPart;
    SchematicHit pressedRoutePoint;
    SchematicHit pressedSegment;
    SchematicRoute routeAtPress;
    int routePointIndex = -1;
    std::unique_ptr<SchematicLayout> previewLayout;
    QPointF previewPosition;
    QSizeF previewSize{-1, -1};
    PinRef pendingPin;
    PinRef pressedPin;
    QList<QPointF> corners;
    QPointF pointer;
    QPointF dragOrigin;
    QPoint pressViewPos;
    SchematicDocument dragBackup;
    bool dragging = false;

    Prompts *prompts = nullptr;
    std::unique_ptr<WidgetPrompts> widgetPrompts;

    // Workspace (construction, files, fit, arrangement, export).
    QPushButton *addToolButton(QLayout *row, const char *text, const QString &objectName,
                               const std::function<void()> &action);
    void addShortcut(const QKeySequence &keys, const std::function<void()> &action);
    Prompts &ask();
    void refresh(bool resetSceneRect);
    // Drag moves redraw once per event-loop turn, a part's moves as a preview
    // (the exact layout follows at the drop or after a rest); anything that
    // reads the drawing for the pointer first brings it up to date.
    void refreshSoon();
    void previewSoon();
    void flushRefresh();
    void showPreview();
    bool refreshQueued = false;
    bool previewQueued = false;
    QTimer *restTimer = nullptr;
    void fitToView();
    void autoArrange();
    void updateStatus();
    void load(const SchematicDocument &doc);
    void refreshCatalog();
    void updateReference();
    bool save(bool saveAs);
    bool maybeSave(bool returning);
    void exportDrawing(bool pdf);
    void returnToSource();
    void openWithDialog();
    QString askSaveFileName(const QString &caption, const QString &proposed, const QString &filter);

    // Paper and gestures.
    void installCallbacks();
    void edit(const SchematicDocument &before, const QString &text);
    SchematicPart *findPart(const QString &id);
    SchematicNet *findNet(const QString &id);
    SchematicRoute drawnRoute(const QString &net) const;
    double sceneDistance(double pixels) const;
    static bool isUsablePoint(const QPointF &point);
    bool movedPastDragDistance(const QPointF &scenePoint) const;
    void beginDrag();
    void clearPendingConnection();
    void cancelGesture();
    void paintSheet(QPainter &painter);
    void pressAt(const QPointF &q, const QPoint &v);
    void moveAt(const QPointF &q);
    void releaseAt(const QPointF &q);
    void doubleClickAt(const QPointF &q);
    void pointerAt(const QPointF &q);
    QString toolTipText(const QPointF &q);
    bool wirePins(const PinRef &from, const PinRef &to);
    void dragRoute(const QPointF &q);
    bool updatePreview(const QString &payload, const QPointF &q);
    bool dropComponent(const QString &payload, const QPointF &q);
    void clearPreview();
    bool showReference(const QString &type);
    void repaint();

    // Editing commands.
    void showContextMenu(const QPointF &q, const QPoint &global);
    void deleteSelection();
    void insertRoutePoint(const SchematicHit &hit);
    static bool canRemoveRoutePoint(const SchematicRoute &route, int index);
    void removeSelectedRoutePoint();
    void editTitle();
    void renameNet();
    void editPartProperties();
    void disconnect(const PinRef &pin);
    void restoreAutomaticRoute();
};

} // namespace studio::arduino
