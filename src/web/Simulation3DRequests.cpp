// The desktop host's requests: answered by id, most at once.
#include "web/Simulation3DPage.h"

#include "core/JsonRead.h"
#include "core/Localization.h"
#include "core/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace studio {

namespace {

// Serves requests that arrive with an id, an action name and data. handleHostRequest deals with
// the scene builds itself, then offers the action to answerProgramRequest and answerWindowRequest,
// and answers null if neither knows it. Short actions reply through the respond callback, while
// builds, block compilation and file dialogs are handed the id instead. Several signals return
// their result through a pointer to a local variable, so their receivers must write it before emit
// returns. The filter helpers turn the page's map of labels to extensions into dialog filters and
// find the suffix for a saved name.
QString firstExtension(const QJsonObject &filters, const QString &label)
{
    return filters.value(label).toArray().at(0).toString();
}

// Label "Model" with the extensions abc and def gives "Model (*.abc *.def)". Without extensions
// the result is empty, which fileDialogFilter takes as a sign to leave the label out.
QString filterEntry(const QString &label, const QJsonArray &extensions)
{
    QStringList patterns;
    for (const QJsonValue &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension.toString());
    if (patterns.isEmpty())
        return QString();
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The suffix a save dialog adds to a name typed without one: the first
// extension of the label whose entry was selected; with a single label that
// label's (the dialog's default suffix).
QString suffixForFilter(const QJsonObject &filters, const QString &selected)
{
    // The selected entry is recognised by building the text again with filterEntry, so both uses
    // must keep the same format. An empty selection is ruled out first, because a label without
    // extensions also yields an empty entry and would match it.
    for (auto it = filters.begin(); it != filters.end(); ++it)
        if (!selected.isEmpty() && filterEntry(it.key(), it.value().toArray()) == selected)
            return firstExtension(filters, it.key());
    if (filters.size() == 1)
        return firstExtension(filters, filters.begin().key());
    // With several labels and no match there is no telling which extension was meant, so the name
    // stays as typed.
    return QString();
}

} // namespace

// Joins the entries with ";;", the separator Qt file dialogs expect. QJsonObject iterates by key,
// so the entries are ordered by label and not as the page wrote them.
QString fileDialogFilter(const QJsonObject &data)
{
    const QJsonObject filters = data.value(QLatin1String("filters")).toObject();
    QStringList entries;
    for (auto it = filters.begin(); it != filters.end(); ++it) {
        const QString entry = filterEntry(it.key(), it.value().toArray());
        if (!entry.isEmpty())
            entries.append(entry);
    }
    return entries.join(QStringLiteral(";;"));
}

void Simulation3DPage::handleHostRequest(const QJsonObject &line)
{
    const QJsonValue id = line.value(QLatin1String("id"));
    const QString action = str(line, "action");
    // Not const, unlike its neighbours: the water build below adds a flag to it.
    QJsonObject data = line.value(QLatin1String("data")).toObject();
    QPointer<Simulation3DPage> alive(this);
    // Receivers and dialogs may run event loops in which the page goes away.
    const HostAnswer respond = [&](const QJsonValue &result) {
        if (alive)
            respondToHost(id, result);
    };

    if (action == QLatin1String("buildEv3ForScene") || action == QLatin1String("buildWaterEv3")) {
        // The water action differs from the plain one only by this flag; both then take the same
        // path.
        if (action == QLatin1String("buildWaterEv3"))
            data.insert(QStringLiteral("water"), true);
        buildForScene(id, data);
    } else if (action == QLatin1String("cancelEv3Build") || action == QLatin1String("cancelWaterEv3Build")) {
        cancelSceneBuild();
        respond(QJsonValue::Null);
    } else if (!answerProgramRequest(action, id, data, respond) && !answerWindowRequest(action, id, data, respond)) {
        // An unknown action is still answered, so its id does not stay open.
        respond(QJsonValue::Null);
    }
}

// The programs and editors the page asks for; false for another action.
bool Simulation3DPage::answerProgramRequest(const QString &action, const QJsonValue &id, const QJsonObject &data,
                                            const HostAnswer &respond)
{
    if (action == QLatin1String("editorBuffer") || action == QLatin1String("blocksBuffer")) {
        // Stays null if no receiver fills it, and the page then gets null as its answer.
        QJsonValue buffer(QJsonValue::Null);
        if (action == QLatin1String("editorBuffer"))
            emit editorBufferRequested(str(data, "path"), &buffer);
        else
            emit blocksBufferRequested(str(data, "path"), &buffer);
        respond(buffer);
    } else if (action == QLatin1String("vexRobotConfiguration")) {
        respond(robotConfiguration(str(data, "robotId")));
    } else if (action == QLatin1String("compileVexBlocks")) {
        QJsonValue result(QJsonValue::Null);
        emit vexBlocksRequested(data.value(QLatin1String("project")).toObject(),
                                robotConfiguration(str(data, "robotId")), &result);
        respond(result);
    } else if (action == QLatin1String("resolveArduinoSketch")) {
        QString source;
        QString error;
        emit arduinoSketchResolution(str(data, "path"), &source, &error);
        // Both texts are sent even if empty, so the reply has the same two fields in any outcome.
        respond(QJsonObject{{"source", source}, {"error", error}});
    } else if (action == QLatin1String("editArduinoSketch")) {
        QJsonObject pins;
        // Pins that cannot be read open no editor. The null below is sent in either case and only
        // closes the request.
        if (readUnoPins(data.value(QLatin1String("pins")), &pins))
            emit arduinoEditorRequested(str(data, "path"), pins, data.value(QLatin1String("water")).toBool(),
                                        str(data, "robotId"));
        respond(QJsonValue::Null);
    } else if (action == QLatin1String("compileBlocks")) {
        // No answer is given here: the id travels on with the message. The function still returns
        // true, which keeps handleHostRequest from answering null for the same id.
        sendPage(QJsonObject{{"type", "compileBlocks"}, {"id", id}, {"project", data.value(QLatin1String("project"))}});
    } else if (action == QLatin1String("adoptProgramFile")) {
        adoptProgramFile(data, respond);
    } else if (action == QLatin1String("openEditor")) {
        emit openEditorRequested(str(data, "path"), str(data, "controller"), str(data, "robotId"),
                                 data.value(QLatin1String("water")), data.value(QLatin1String("robot")).toObject());
        respond(QJsonValue::Null);
    } else {
        return false;
    }
    return true;
}

// A program file of the page joins the project; answered with its path there.
void Simulation3DPage::adoptProgramFile(const QJsonObject &data, const HostAnswer &respond)
{
    const QFileInfo file(str(data, "path"));
    // An empty path, a folder and a missing file all end here with null, before any receiver is
    // asked.
    if (!file.isFile()) {
        respond(QJsonValue::Null);
        return;
    }
    const QString absolute = file.absoluteFilePath();
    // Preset to the file's own path, which is therefore the answer if no receiver writes another.
    QString projectPath = absolute;
    emit adoptProgramFileRequested(absolute, &projectPath);
    respond(projectPath);
}

// The project folder, file and text dialogs, and the full screen; false for another action.
bool Simulation3DPage::answerWindowRequest(const QString &action, const QJsonValue &id, const QJsonObject &data,
                                           const HostAnswer &respond)
{
    if (action == QLatin1String("projectWorkingDirectory")) {
        const QFileInfo folder(projectFolder);
        // Null stands for both an unset folder and one that is not an existing directory.
        respond(!projectFolder.isEmpty() && folder.isDir() ? QJsonValue(folder.absoluteFilePath())
                                                           : QJsonValue(QJsonValue::Null));
    } else if (action == QLatin1String("openFile") || action == QLatin1String("saveFile")) {
        // runFileDialog answers by id itself, so respond is not called here.
        runFileDialog(id, data, action == QLatin1String("saveFile"));
    } else if (action == QLatin1String("input")) {
        Prompts::Request request;
        request.kind = Prompts::Kind::Text;
        request.title = str(data, "title");
        const QJsonValue prompt = data.value(QLatin1String("prompt"));
        // Only a prompt that is not a string gets the default; an empty string is kept as the page
        // sent it.
        request.text = prompt.isString() ? prompt.toString() : Localization::tr("Название");
        request.initial = str(data, "value");
        const std::optional<QString> text = prompts().text(this, request);
        // An entered but empty text remains a string and so differs from null, which means that no
        // text came back.
        respond(text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null));
    } else if (action == QLatin1String("fullscreen")) {
        QPointer<Simulation3DPage> alive(this);
        fullscreen = data.value(QLatin1String("enabled")).toBool();
        emit fullscreenRequested(fullscreen);
        // The field is read after the signal, so a change made by a receiver shows in the answer.
        // The check comes first because a receiver may have destroyed the page, and the field with
        // it.
        respond(QJsonValue(alive ? fullscreen : false));
    } else {
        return false;
    }
    return true;
}

void Simulation3DPage::runFileDialog(const QJsonValue &id, const QJsonObject &data, bool save)
{
    const bool program = data.value(QLatin1String("robotProgram")).toBool();
    Prompts::Request request;
    request.kind = save ? Prompts::Kind::SaveFile : Prompts::Kind::OpenFile;
    request.filter = fileDialogFilter(data);
    // Only robot programs start in the project folder; for other files the request's directory
    // keeps its default.
    if (program)
        request.directory = projectFolder;
    if (save)
        request.title = program ? Localization::tr("Создать программу") : Localization::tr("Сохранить файл 3D-модели");
    else
        request.title = program ? Localization::tr("Открыть программу") : Localization::tr("Открыть файл 3D-модели");
    // The dialogs run event loops, so the page is checked after them before respondToHost is
    // called on it.
    QPointer<Simulation3DPage> alive(this);
    if (!save) {
        const QString chosen = prompts().openFileName(this, request);
        if (alive)
            respondToHost(id, chosen);
        return;
    }
    const Prompts::SaveChoice choice = prompts().saveFileChoice(this, request);
    if (!alive)
        return;
    if (choice.fileName.isEmpty()) {
        respondToHost(id, QJsonValue::Null);
        return;
    }
    QString chosen = choice.fileName;
    // A name with a suffix is left alone, even if the filter lists another. With "Model (*.abc)"
    // selected, "arm" becomes "arm.abc" while "arm.v2" stays as it is.
    if (QFileInfo(chosen).suffix().isEmpty()) {
        const QString suffix = suffixForFilter(data.value(QLatin1String("filters")).toObject(), choice.filter);
        if (!suffix.isEmpty())
            chosen += QLatin1Char('.') + suffix;
    }
    respondToHost(id, chosen);
}

} // namespace studio
