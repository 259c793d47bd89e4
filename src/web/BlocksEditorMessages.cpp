/*
 * Turns the JSON messages of the page into document updates, replies, clipboard work and signals.
 * handleMessage drops messages for an inactive editor or another page load and routes the rest by
 * type; handlers that depend on the current program also compare the revision. synchronize checks
 * a whole project before storing it with its code and errors, then acts on the request that came
 * with it. Requests to the window and clipboard writes go through queue, so they run after the
 * message handler has returned and are skipped if the load or revision has changed by then.
 */
#include "web/BlocksEditor.h"
#include "core/RobotKinds.h"

#include "core/JsonRead.h"
#include "web/BlocksWebView.h"

#include "core/Localization.h"
#include "projects/ProgramKinds.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPointer>

#include <optional>
#include <utility>

namespace studio {

namespace {

// Counted in QString units (UTF-16), not bytes: 8 × 1024 × 1024.
constexpr qsizetype kCodeLimit = 8388608;
// In bytes of compact JSON, 2 × 1024 × 1024, applied both when copying and when pasting.
constexpr qsizetype kClipboardLimit = 2097152;
// Copy and paste must use the same format name; a clipboard holding plain text has no data under
// it, and the paste does nothing.
const char *const kDiagramMime = "application/x-kelvaris-diagram-selection";

// Accepts objects with a "message" as well as plain strings, and skips entries without text:
// [{"message":"A"}, "B", 7, ""] gives A and B. A value that is not an array gives an empty list,
// which synchronize takes as no errors.
QStringList readErrors(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &e : value.toArray()) {
        QString text;
        if (e.isObject())
            text = e.toObject().value(QLatin1String("message")).toString();
        else if (e.isString())
            text = e.toString();
        if (!text.isEmpty())
            list << text;
    }
    return list;
}

} // namespace

// The template body stands in this .cpp, so other source files cannot instantiate it from the
// header's declaration.
template <typename Work> void BlocksEditor::queue(Work work)
{
    // Both values are copied when the work is posted. Work posted at revision 7 is skipped if the
    // editor has reached 8 when the event loop gets to it.
    const quint64 postedRevision = revision;
    const QString postedSession = sessionId;
    // Passing this as the context object makes Qt discard the pending call when the editor is
    // destroyed, so the lambda does not run on a dead object.
    QMetaObject::invokeMethod(
        this,
        [this, postedRevision, postedSession, work = std::move(work)]() mutable {
            if (active && revision == postedRevision && sessionId == postedSession)
                work();
        },
        Qt::QueuedConnection);
}

// Emits a signal from the event loop with handlingPageRequest set while its directly connected
// slots run. The arguments are copied because the caller's values may be gone by then.
template <typename Signal, typename... Args> void BlocksEditor::emitPageRequest(Signal signal, Args... args)
{
    queue([this, signal, args...] {
        const bool was = handlingPageRequest;
        handlingPageRequest = true;
        QPointer<BlocksEditor> alive(this);
        (this->*signal)(args...);
        // A slot may delete the editor, hence the pointer test. The former value is restored
        // rather than false: if a slot runs an event loop and a second request is emitted inside
        // it, the flag stays true for the outer one.
        if (alive)
            handlingPageRequest = was;
    });
}

// The match is on exact text: at revision 7 the string "7" passes, while the number 7, "07" or a
// missing field fails.
bool BlocksEditor::sameRevision(const QJsonObject &message) const
{
    const QJsonValue value = message.value(QLatin1String("revision"));
    return value.isString() && value.toString() == QString::number(revision);
}

// An error from the page: shown as the failure when fatal or before the page is ready, passed on otherwise.
void BlocksEditor::handlePageError(const QJsonObject &message)
{
    const QString text = str(message, "message");
    // No revision is compared here, so an error gets through even before the page has taken over
    // the current document. A missing "fatal" counts as false.
    if (message.value(QLatin1String("fatal")).toBool(false) || !ready)
        showFailure(text);
    else
        emit errorOccurred(text);
}

// The diagram menu's state from the page, announced when it changed.
void BlocksEditor::handleDiagramMenu(const QJsonObject &message)
{
    if (!ready || !isDiagram() || !sameRevision(message))
        return;
    const QJsonObject given = message.value(QLatin1String("state")).toObject();
    QJsonObject state;
    // The state is rebuilt from known keys, with a missing or non-boolean value as false. Extra
    // fields from the page therefore cannot make the comparison below report a change.
    for (const char *key : {"showGrid", "snapToGrid", "showLabels", "toggleCode", "undo", "redo", "hasSubprograms"})
        state.insert(QLatin1String(key), given.value(QLatin1String(key)).toBool(false));
    if (state != diagramMenu) {
        diagramMenu = state;
        emit diagramMenuStateChanged();
    }
}

// A Quelta-native preview request (answered with the program's source) or upload menu request.
void BlocksEditor::handleT2Preview(const QString &type, const QJsonObject &message, const QString &controller)
{
    if (!ready || !isQlNativeController(controller) || !sameRevision(message))
        return;
    if (type == QLatin1String("t2-upload-menu")) {
        queue([this] { emit ev3UploadMenuRequested(); });
        return;
    }
    QString error;
    const QString source = controllerProgramSource(&error);
    // The reply goes straight to the page, with any error text inside it rather than through
    // errorOccurred. The requestId is returned as it came, so that the page can pair answer and
    // request.
    webView->sendMessage(QJsonObject{{"type", "t2-preview"},
                                     {"source", source},
                                     {"error", error},
                                     {"requestId", message.value(QLatin1String("requestId"))}});
}

// An EV3 preview request for one language (answered with its source) or upload menu request.
void BlocksEditor::handleEv3Preview(const QString &type, const QJsonObject &message, const QString &controller)
{
    if (!ready || controllerOf(controller) != Controller::Ev3 || !sameRevision(message))
        return;
    if (type == QLatin1String("ev3-upload-menu")) {
        queue([this] { emit ev3UploadMenuRequested(); });
        return;
    }
    const QString language = str(message, "language");
    const std::optional<ProgramLanguage> kind = programLanguageOf(language);
    // An unknown language leaves kind empty, and an empty optional differs from all three values,
    // so this one test also rejects it.
    if (kind != ProgramLanguage::Cpp && kind != ProgramLanguage::Python && kind != ProgramLanguage::Basic)
        return;
    QString error;
    const QString source = ev3Source(language, &error);
    webView->sendMessage(QJsonObject{{"type", "ev3-preview"},
                                     {"language", language},
                                     {"source", source},
                                     {"error", error},
                                     {"requestId", message.value(QLatin1String("requestId"))}});
}

// Puts the page's copied diagram on the clipboard, when it is within the limit.
void BlocksEditor::handleDiagramCopy(const QJsonObject &message)
{
    if (!ready || !isDiagram() || !sameRevision(message))
        return;
    // Packed before queueing, so the limit is applied to the very bytes that reach the clipboard:
    // 2097152 bytes pass, one more is dropped.
    const QByteArray bytes =
        QJsonDocument(message.value(QLatin1String("clipboard")).toObject()).toJson(QJsonDocument::Compact);
    if (bytes.size() > kClipboardLimit)
        return;
    queue([bytes] {
        // The clipboard takes ownership in setMimeData, so nothing is deleted here. Creating the
        // object inside the queued work means that skipped work leaves none behind.
        auto *data = new QMimeData;
        data->setData(QLatin1String(kDiagramMime), bytes);
        QApplication::clipboard()->setMimeData(data);
    });
}

void BlocksEditor::handleMessage(const QJsonObject &message)
{
    if (!active)
        return;
    // Once a load has its id, a late message from the previous page no longer matches and is
    // ignored. While the id is empty, this test lets messages through.
    if (!sessionId.isEmpty() && message.value(QLatin1String("documentSession")).toString() != sessionId)
        return;
    const QString type = str(message, "type");
    const QString controller = str(m_document, "controller");

    // Start-up takes two steps: "ready" makes the editor send its data through initializePage, and
    // "initialized" must name the current revision before the editor counts as ready. An answer to
    // an earlier revision is ignored.
    if (type == QLatin1String("ready")) {
        pageConnected = true;
        initializePage();
    } else if (type == QLatin1String("initialized")) {
        if (sameRevision(message))
            becomeReady();
    } else if (type == QLatin1String("error")) {
        handlePageError(message);
    } else if (type == QLatin1String("diagram-menu")) {
        handleDiagramMenu(message);
    } else if (type == QLatin1String("diagram-subprogram-file")) {
        if (!ready || !isDiagram() || !sameRevision(message))
            return;
        // Values are copied out of the message because the queued work outlives this call.
        // Queueing also keeps the dialogs of the subprogram library from opening inside the page's
        // message handler.
        const QString action = str(message, "action");
        const QJsonObject subprogram = message.value(QLatin1String("subprogram")).toObject();
        const quint64 at = revision;
        const QString request = str(message, "request");
        queue([this, action, subprogram, at, request] { runSubprogramAction(action, subprogram, at, request); });
    } else if (type == QLatin1String("file") && !message.contains(QLatin1String("project"))) {
        const QString action = str(message, "action");
        queue([this, action] { emit fileActionRequested(action); });
    } else if (type == QLatin1String("connect")) {
        queue([this] { emit connectDeviceRequested(); });
    } else if (type == QLatin1String("stop")) {
        queue([this] { emit stopRequested(); });
    } else if (type == QLatin1String("theme-toggle")) {
        queue([this] { emit themeToggleRequested(); });
    } else if (type == QLatin1String("copy-code")) {
        // The text is built now, from the program as it stands, and only the clipboard write is
        // queued. An empty text leaves the clipboard as it was.
        const QString text = copyText(str(message, "language"));
        if (!text.isEmpty())
            queue([text] { QApplication::clipboard()->setText(text); });
    } else if (type == QLatin1String("t2-preview") || type == QLatin1String("t2-upload-menu")) {
        handleT2Preview(type, message, controller);
    } else if (type == QLatin1String("ev3-preview") || type == QLatin1String("ev3-upload-menu")) {
        handleEv3Preview(type, message, controller);
    } else if (type == QLatin1String("diagram-copy")) {
        handleDiagramCopy(message);
    } else if (type == QLatin1String("diagram-paste")) {
        if (!ready || !isDiagram() || !sameRevision(message))
            return;
        const QJsonObject position = message.value(QLatin1String("position")).toObject();
        const quint64 at = revision;
        queue([this, position, at] { pasteClipboard(position, at); });
    } else if (type == QLatin1String("change") || type == QLatin1String("state") || type == QLatin1String("compile")
               || type == QLatin1String("upload") || type == QLatin1String("open2d") || type == QLatin1String("run2d")
               || type == QLatin1String("file")) {
        synchronize(type, message);
    }
}

// Nothing is stored until all checks have passed, so a refused message leaves the document, errors
// and code as they were.
void BlocksEditor::synchronize(const QString &type, const QJsonObject &message)
{
    if (!sameRevision(message))
        return;
    QJsonObject project = message.value(QLatin1String("project")).toObject();
    // The page may edit the program but not turn it into one for another controller, profile or
    // visual kind; such a message is dropped without an error.
    if (!sameController(project.value(QLatin1String("controller")), m_document.value(QLatin1String("controller")))
        || project.value(QLatin1String("spikeProfile")) != m_document.value(QLatin1String("spikeProfile"))
        || visualKindOf(project) != visualKindOf(m_document))
        return;
    const QString robotController = str(robotConfiguration, "controller");
    if (!robotController.isEmpty() && !sameController(robotController, str(project, "controller")))
        return;
    // For these keys the editor's own value wins over the page's copy, which may be out of date. A
    // key the document lacks keeps what the page sent.
    for (const char *key : {"portNames", "deviceConfiguration", "initialSensorModes"}) {
        if (m_document.contains(QLatin1String(key)))
            project.insert(QLatin1String(key), m_document.value(QLatin1String(key)));
    }
    QString error;
    if (!normalizeDocument(project, &error)) {
        emit errorOccurred(error);
        return;
    }
    const QString newCode = str(message, "code");
    if (newCode.size() > kCodeLimit) {
        emit errorOccurred(Localization::tr("Сгенерированная программа слишком велика."));
        return;
    }
    // Compared after the editor's keys were put back, so a project that differs just in an old
    // copy of the document's port names does not count as changed.
    const bool changed = m_document != project;
    m_document = project;
    errorList = readErrors(message.value(QLatin1String("errors")));
    // The document and error list are already replaced when this signal goes out, so a slot that
    // reads them finds the state belonging to the new code.
    if (newCode != code) {
        code = newCode;
        emit generatedCodeChanged(code);
    }
    // A message marked "initial" is stored in the same way but does not announce an edit.
    if (changed && !message.value(QLatin1String("initial")).toBool(false))
        emit workspaceChanged();

    // Emitted directly, since document and code are up to date at this point; the id tells a
    // waiting caller which request was answered. A plain "change" ends here with no further
    // action.
    if (type == QLatin1String("state")) {
        emit stateSynchronized(message.value(QLatin1String("requestId")).toString());
    } else if (type == QLatin1String("file")) {
        emitPageRequest(&BlocksEditor::fileActionRequested, str(message, "action"));
    } else if (type == QLatin1String("open2d")) {
        emitPageRequest(&BlocksEditor::open2DRequested, code);
    } else if (type == QLatin1String("compile") || type == QLatin1String("upload") || type == QLatin1String("run2d")) {
        // Page errors are reported before the blank test, one per line; code of spaces and line
        // breaks alone counts as blank. The "open2d" branch above skips both tests.
        if (!errorList.isEmpty()) {
            emit errorOccurred(errorList.join(QLatin1Char('\n')));
        } else if (code.trimmed().isEmpty()) {
            emit errorOccurred(Localization::tr("В программе нет исполняемых блоков."));
        } else if (type == QLatin1String("compile")) {
            // The code is copied into the queued call, so the signal carries the program checked
            // here even if another change arrives first under the same revision.
            emitPageRequest(&BlocksEditor::compileRequested, code);
        } else if (type == QLatin1String("upload")) {
            emitPageRequest(&BlocksEditor::uploadRequested, code);
        } else {
            emitPageRequest(&BlocksEditor::run2DRequested, code);
        }
    }
}

// Python and Basic for an EV3 come from ev3Source, and languages native to the controller from
// controllerProgramSource. Anything else, an unknown language included, gets the code last
// synchronized from the page.
QString BlocksEditor::copyText(const QString &language) const
{
    const QString controller = str(m_document, "controller");
    const std::optional<ProgramLanguage> kind = programLanguageOf(language);
    if (controllerOf(controller) == Controller::Ev3
        && (kind == ProgramLanguage::Python || kind == ProgramLanguage::Basic))
        return ev3Source(language);
    if (kind && isQlNativeProgram(controller, *kind))
        return controllerProgramSource();
    return code;
}

void BlocksEditor::pasteClipboard(const QJsonObject &position, quint64 at)
{
    if (!ready || revision != at)
        return;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    const QByteArray bytes = data->data(QLatin1String(kDiagramMime));
    // Checked again because the clipboard content need not come from handleDiagramCopy. Missing
    // data arrives as an empty array and ends here too.
    if (bytes.isEmpty() || bytes.size() > kClipboardLimit)
        return;
    const QJsonObject clipboard = QJsonDocument::fromJson(bytes).object();
    // Malformed JSON and a top-level array both come out as an empty object, so the page is not
    // sent an empty paste.
    if (clipboard.isEmpty())
        return;
    webView->sendMessage(QJsonObject{{"type", "diagram-paste"},
                                     {"revision", QString::number(at)},
                                     {"clipboard", clipboard},
                                     {"position", position}});
}

} // namespace studio
