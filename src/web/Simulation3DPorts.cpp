// The devices and ports of an Uno robot of the 3D scene: the page describes
// the rows, the studio shows them in a dialog and sends the chosen values.
#include "web/Simulation3DPage.h"
#include "core/RobotKinds.h"

#include "core/Localization.h"
#include "core/Prompts.h"
#include "robotconfig/PortMapWidget.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace studio {

namespace {

// Carries the exchange with the scene page in which a user views and changes the ports of a robot.
// requestEditorPorts sends a numbered request and keeps it in editorPortsRequest, and
// handleEditorPortsReply goes on only for a reply with that number while the parent window is
// visible. A reply with rows opens a modal dialog built by the helpers below. Changed values go
// back as the same request under another kind, so the reply that confirms the save still matches
// the stored number. That confirmation clears the stored request and emits the pins; a new request
// simply replaces the stored one.
QString portsTitle()
{
    return Localization::tr("Устройства и порты");
}

// Labels from the page are shown as text, never as markup.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

void Simulation3DPage::requestEditorPorts(const QString &path, const QString &controller, const QString &robotId,
                                          const QJsonValue &water, QWidget *parent)
{
    // Returning here leaves a request stored earlier untouched, since nothing has been overwritten
    // yet.
    if (!pageReady) {
        prompts().information(parent, portsTitle(), Localization::tr("Открой 3D-модель и дождись загрузки полигона."));
        return;
    }
    editorPortsParent = parent;
    // The number comes from the counter that applyRobotDevices also uses, so the two kinds of
    // request never share one. The whole object is kept because the update is later made from a
    // copy of it.
    editorPortsRequest = QJsonObject{{"kind", "requestEditorPorts"},
                                     {"requestId", ++devicesRequestCounter},
                                     {"path", path},
                                     {"controller", controller},
                                     {"robotId", robotId},
                                     {"water", water}};
    sendScene(editorPortsRequest);
}

namespace {

// The dialog's choice boxes by key, their first values, and (for the Uno) the
// pins the port map shows.
struct PortChoiceRows
{
    // Keyed as the page keys its rows, so the chosen values can be returned under the same names.
    QMap<QString, QComboBox *> boxes;
    // Holds the values as the page sent them, to tell an untouched dialog from a changed one.
    QJsonObject initial;
    // Keeps the order of the rows, unlike the map above. It stays empty for other controllers,
    // which is how addPortPages knows to leave out the port map.
    QList<std::pair<QString, QComboBox *>> bindings;
};

// A row with choices becomes a box; one without shows its value as text.
PortChoiceRows addPortChoiceRows(QFormLayout *form, QWidget *content, const QJsonArray &rows, bool uno)
{
    PortChoiceRows made;
    QMap<QString, QComboBox *> &boxes = made.boxes;
    QJsonObject &initial = made.initial;
    QList<std::pair<QString, QComboBox *>> &bindings = made.bindings;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const QString label = row.value(QLatin1String("label")).toString();
        const QJsonArray choices = row.value(QLatin1String("choices")).toArray();
        // A missing or malformed "choices" also reads as an empty array, so such a row falls back
        // to plain text.
        if (choices.isEmpty()) {
            form->addRow(plainLabel(label, content),
                         plainLabel(row.value(QLatin1String("display")).toString(), content));
            continue;
        }
        auto *box = new QComboBox(content);
        for (const QJsonValue &choice : choices)
            box->addItem(choice.toObject().value(QLatin1String("label")).toString(),
                         choice.toObject().value(QLatin1String("id")).toString());
        // Adding the first item to an empty box selects it, so the page's value has to be set
        // explicitly. A value that is not among the choices gives index -1: the box then shows no
        // choice and chosenPortValues reports an empty text.
        box->setCurrentIndex(box->findData(row.value(QLatin1String("value")).toString(), Qt::UserRole,
                                           Qt::MatchExactly | Qt::MatchCaseSensitive));
        form->addRow(plainLabel(label, content), box);
        const QString key = row.value(QLatin1String("key")).toString();
        boxes.insert(key, box);
        initial.insert(key, row.value(QLatin1String("value")));
        if (uno)
            bindings.append({label, box});
    }
    return made;
}

// The choices alone, or with the Uno's port map as the first tab.
void addPortPages(QVBoxLayout *layout, QScrollArea *scroll, const QList<std::pair<QString, QComboBox *>> &bindings)
{
    // Also taken for an Uno whose rows are all fixed, since only rows with a box add a binding.
    if (bindings.isEmpty()) {
        layout->addWidget(scroll, 1);
    } else {
        auto *tabs = new QTabWidget;
        auto *map = new PortMapWidget;
        tabs->addTab(map, Localization::tr("Подключения"));
        tabs->addTab(scroll, Localization::tr("Сигналы устройств"));
        // The first load is done by hand, because the handler below is connected after the tabs
        // were added and so misses the first change of tab.
        map->loadPins(bindings);
        // Boxes may have been changed on the other tab, so the map is loaded again on return to
        // it. The lambda copies the list because it outlives this call; with the map as context,
        // the connection ends when the map does.
        QObject::connect(tabs, &QTabWidget::currentChanged, map, [map, tabs, bindings](int index) {
            if (index == 0 && tabs->currentWidget() == map)
                map->loadPins(bindings);
        });
        layout->addWidget(tabs, 1);
    }
}

void addPortButtons(QVBoxLayout *layout, QDialog *dialog, bool editable)
{
    auto *buttons = new QDialogButtonBox;
    // With no boxes there is nothing to apply, so the only button rejects and the caller takes the
    // path that sends nothing.
    if (!editable) {
        buttons->addButton(Localization::tr("Закрыть"), QDialogButtonBox::RejectRole);
    } else {
        buttons->addButton(Localization::tr("Применить"), QDialogButtonBox::AcceptRole);
        buttons->addButton(Localization::tr("Отмена"), QDialogButtonBox::RejectRole);
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
}

// Fills the dialog with the reply's rows, the pin map and the buttons.
PortChoiceRows buildPortsDialog(QDialog *dialog, const QJsonObject &reply, bool uno)
{
    // The caller reads the boxes after exec returns, so closing must not delete the dialog; the
    // caller deletes it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setObjectName(QStringLiteral("sceneProgramPortsDialog"));
    dialog->setWindowTitle(
        Localization::tr("Устройства и порты · %1").arg(reply.value(QLatin1String("title")).toString()));
    dialog->resize(510, 380);
    auto *layout = new QVBoxLayout(dialog);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *form = new QFormLayout(content);
    // The layout is already set on the content at this point, as QScrollArea needs it to be for
    // the content to show properly.
    scroll->setWidget(content);

    const QJsonArray rows = reply.value(QLatin1String("rows")).toArray();
    PortChoiceRows made = addPortChoiceRows(form, content, rows, uno);
    // Two cases lead here: the model has no rows at all, or it has rows but none with a choice.
    // The note tells them apart.
    if (made.boxes.isEmpty()) {
        auto *note = new QLabel(rows.isEmpty() ? Localization::tr("В модели нет подключённых устройств.")
                                               : Localization::tr("Подключения заданы конструкцией этой сборки."),
                                content);
        note->setWordWrap(true);
        form->addRow(note);
    }
    addPortPages(layout, scroll, made.bindings);
    addPortButtons(layout, dialog, !made.boxes.isEmpty());
    return made;
}

// The value chosen in each box; an empty text where nothing is chosen.
QJsonObject chosenPortValues(const QMap<QString, QComboBox *> &boxes)
{
    // Has the same shape as PortChoiceRows::initial, key to text, so the two objects can be
    // compared directly.
    QJsonObject values;
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        values.insert(it.key(), it.value()->currentIndex() < 0 ? QString() : it.value()->currentData().toString());
    return values;
}

// Starts from a copy of the request, so requestId, path, controller, robotId and water stay the
// same; request 7 is updated as 7, and the reply to it passes the check in handleEditorPortsReply.
// The revision is echoed only if the reply carried one.
QJsonObject portsUpdate(const QJsonObject &request, const QJsonObject &reply, const QJsonObject &values)
{
    QJsonObject update = request;
    update.insert(QStringLiteral("kind"), QStringLiteral("updateEditorPorts"));
    if (reply.contains(QLatin1String("revision")))
        update.insert(QStringLiteral("revision"), reply.value(QLatin1String("revision")));
    update.insert(QStringLiteral("values"), values);
    return update;
}

} // namespace

void Simulation3DPage::handleEditorPortsReply(const QJsonObject &reply)
{
    // Drops late replies: once request 8 is stored, an answer to 7 opens no dialog.
    if (!editorPortsParent || !editorPortsParent->isVisible()
        || reply.value(QLatin1String("requestId")) != editorPortsRequest.value(QLatin1String("requestId")))
        return;
    // Copies are taken because the dialog below runs an event loop, during which the members may
    // change or the page may go away.
    const QJsonObject request = editorPortsRequest;
    const QPointer<QWidget> parent = editorPortsParent;
    const QString controller = request.value(QLatin1String("controller")).toString();
    const QString error = reply.value(QLatin1String("error")).toString();
    // An error ends the exchange whatever the kind of the reply. The request is cleared before the
    // message is shown.
    if (!error.isEmpty()) {
        editorPortsRequest = QJsonObject();
        prompts().information(parent, portsTitle(), error);
        return;
    }
    if (reply.value(QLatin1String("kind")).toString() == QLatin1String("editorPortsSaved")) {
        editorPortsRequest = QJsonObject();
        // The path and robot come from the stored request; only the pins are taken from the reply.
        const QJsonObject pins = reply.value(QLatin1String("pins")).toObject();
        if (!pins.isEmpty())
            emit editorPinsChanged(request.value(QLatin1String("path")).toString(),
                                   request.value(QLatin1String("robotId")).toString(), pins);
        return;
    }

    // On the heap: the parent may be destroyed while the dialog runs.
    QPointer<QDialog> dialog = new QDialog(parent);
    const PortChoiceRows made = buildPortsDialog(dialog, reply, controllerOf(controller) == Controller::Uno);

    QPointer<Simulation3DPage> alive(this);
    const int result = dialog->exec();
    QJsonObject values;
    // The pointer is null if the parent was destroyed and took the dialog and its boxes with it.
    // Otherwise the boxes must be read before the delete, since they belong to the dialog.
    if (dialog) {
        values = chosenPortValues(made.boxes);
        delete dialog;
    }
    if (!alive)
        return;
    if (result != QDialog::Accepted) {
        // Clears only its own request: a newer one may have been stored while the dialog was open,
        // and its reply must still be accepted.
        if (editorPortsRequest == request)
            editorPortsRequest = QJsonObject();
        return;
    }
    // A newer request or a vanished parent makes the chosen values obsolete, so they are not sent.
    if (editorPortsRequest != request || !parent)
        return;
    if (values == made.initial) {
        editorPortsRequest = QJsonObject();
        return;
    }
    // The request stays stored here, because the reply to this update is matched against it.
    sendScene(portsUpdate(request, reply, values));
}

} // namespace studio
