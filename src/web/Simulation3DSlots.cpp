// Program slots of the 3D scene: memory cells, the program offer to the
// robots that can run it, and one-off directives to the page.
#include "web/Simulation3DPage.h"

#include "web/BlocksWebView.h"
#include "web/ScenePaths.h"

#include "core/DeviceConfiguration.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "projects/ProgramKinds.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

namespace studio {

namespace {

// An unassigned slot gives an empty path even when a reference is still stored in it. A null or
// absent program reads as an empty object and takes the same way out, so callers need only test
// for an empty string.
QString slotPath(const QJsonObject &slot)
{
    const QJsonObject program = slot.value(QLatin1String("program")).toObject();
    if (!program.value(QLatin1String("assigned")).toBool())
        return QString();
    return program.value(QLatin1String("reference")).toObject().value(QLatin1String("path")).toString();
}

// The three slot arrays, in the order they are visited.
QList<QJsonArray> slotArrays(const QJsonObject &state)
{
    // Absent keys read as empty arrays, so the result has three entries whatever the state holds.
    const QJsonObject options = state.value(QLatin1String("options")).toObject();
    return {options.value(QLatin1String("participants")).toArray(),
            options.value(QLatin1String("landParticipants")).toArray(),
            options.value(QLatin1String("aqua")).toObject().value(QLatin1String("slots")).toArray()};
}

const QString offerTitle()
{
    return Localization::tr("Передать в 3D");
}

} // namespace

// Maps each program path to the cells of a slot that runs it. Keys are the path strings as the
// slots store them. A program that passes the controller test is listed even when its cells are
// empty.
QMap<QString, QJsonObject> Simulation3DPage::assignedProgramCells() const
{
    QMap<QString, QJsonObject> cells;
    for (const QJsonArray &array : slotArrays(state)) {
        for (const QJsonValue &value : array) {
            const QJsonObject slot = value.toObject();
            const QString path = slotPath(slot);
            if (path.isEmpty())
                continue;
            // Either lookup may find nothing; an empty optional compares unequal to every kind
            // below, so a file that is neither a known language nor a known visual kind is
            // skipped.
            const std::optional<ProgramLanguage> language = programLanguageOfSuffix(QFileInfo(path).suffix());
            const std::optional<VisualKind> visual = visualKindForPath(path);
            const QString controller =
                slot.value(QLatin1String("options")).toObject().value(QLatin1String("controller")).toString();
            // Python and blocks for every controller; C, C++ and flowcharts for the ones the studio builds.
            const bool anyController = language == ProgramLanguage::Python || visual == VisualKind::Blocks;
            const bool studioBuilt =
                language == ProgramLanguage::C || language == ProgramLanguage::Cpp || visual == VisualKind::Diagram;
            if (!anyController && !(studioBuilt && isQlNativeController(controller)))
                continue;
            // The first slot with non-empty cells wins. If three slots run one path with {},
            // {"a":1} and {"a":2}, the second replaces the empty entry and the third is ignored.
            if (!cells.contains(path) || cells.value(path).isEmpty())
                cells.insert(path, slot.value(QLatin1String("cells")).toObject());
        }
    }
    return cells;
}

// Works on its own copy of the array and returns it, so the caller must store the result. The
// changed flag is raised here but never lowered, which lets one flag gather the outcome of several
// calls.
QJsonArray Simulation3DPage::updateSlotCells(const QString &programPath, const QJsonObject &cells, QJsonArray array,
                                             bool &changed) const
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        QJsonObject slot = array.at(i).toObject();
        const QString path = slotPath(slot);
        if (path.isEmpty() || !sameProgramFile(path, programPath))
            continue;
        // Equal cells leave the flag alone, so storing the same values again does not cause a page
        // sync.
        if (slot.value(QLatin1String("cells")) == QJsonValue(cells))
            continue;
        // The slot is a copy of the array element; without the replace below, the new cells would
        // be lost.
        slot.insert(QStringLiteral("cells"), cells);
        array.replace(i, slot);
        changed = true;
    }
    return array;
}

// Writes the cells into every slot that runs the program. The nested objects are copies, so they
// are put back from the inside out: slots into aqua, aqua into options, options into state.
void Simulation3DPage::setProgramCells(const QString &programPath, const QJsonObject &cells)
{
    QJsonObject options = state.value(QLatin1String("options")).toObject();
    QJsonObject aqua = options.value(QLatin1String("aqua")).toObject();
    bool changed = false;
    // The contains test keeps a missing array missing; without it, a change in one array would add
    // the other as an empty one.
    for (const char *key : {"participants", "landParticipants"})
        if (options.contains(QLatin1String(key)))
            options.insert(QLatin1String(key),
                           updateSlotCells(programPath, cells, options.value(QLatin1String(key)).toArray(), changed));
    if (aqua.contains(QLatin1String("slots"))) {
        aqua.insert(QStringLiteral("slots"),
                    updateSlotCells(programPath, cells, aqua.value(QLatin1String("slots")).toArray(), changed));
        options.insert(QStringLiteral("aqua"), aqua);
    }
    // No slot runs the program, or they all hold these cells already: state stays as it was and
    // nothing is queued.
    if (!changed)
        return;
    state.insert(QStringLiteral("options"), options);
    // Keyed by the path as passed in, so a second call with the same path replaces the cells still
    // waiting.
    pendingCells.insert(programPath, cells);
    syncPage();
}

// Starts an exchange with the page that handleCompatibleRobots continues. Nothing is offered for a
// missing file, an empty controller, or a program for which robotNameForProgram already finds a
// named robot.
void Simulation3DPage::offerCompatibleRobots(const QString &programPath, const QString &controller)
{
    const QFileInfo file(programPath);
    if (!file.isFile() || controller.isEmpty() || !robotNameForProgram(programPath).isEmpty())
        return;
    // Must come before the new offer is stored, because it empties pendingOffer and clears
    // offerUnsent.
    cancelProgramOffer();
    const QString absolute = file.absoluteFilePath();
    // The fresh request id is what lets handleCompatibleRobots tell a reply to this offer from a
    // late reply to an earlier one.
    pendingOffer = QJsonObject{{"kind", "desktopCompatibleRobots"},
                               {"requestId", ++requestCounter},
                               {"path", absolute},
                               {"controller", controller},
                               {"name", file.fileName()},
                               {"deviceConfiguration", readProgramDeviceConfiguration(absolute)}};
    offerUnsent = true;
    syncPage();
}

// Takes the page's list of robots and either drops the offer or moves it to its next kind, asking
// the user on the way. The offer object is edited in place, so the follow-up message keeps the
// request id, path and controller.
void Simulation3DPage::handleCompatibleRobots(const QJsonObject &reply)
{
    // Once the kind has moved on, a repeated reply to the same request fails this test too.
    if (!isVisible() || pendingOffer.value(QLatin1String("kind")).toString() != QLatin1String("desktopCompatibleRobots")
        || reply.value(QLatin1String("requestId")) != pendingOffer.value(QLatin1String("requestId")))
        return;
    const QJsonObject offer = pendingOffer;
    const QString controller = offer.value(QLatin1String("controller")).toString();
    // A prompt can run an event loop, during which the page may be destroyed or the offer
    // replaced. The guard and the saved copy are compared after each prompt whose answer is used.
    QPointer<Simulation3DPage> alive(this);
    if (reply.value(QLatin1String("busy")).toBool()) {
        pendingOffer = QJsonObject();
        prompts().information(this, offerTitle(), Localization::tr("Останови 3D-модель перед назначением программы."));
        return;
    }
    const QJsonArray robots = reply.value(QLatin1String("robots")).toArray();
    QStringList names;
    QStringList ids;
    for (const QJsonValue &value : robots) {
        const QJsonObject robot = value.toObject();
        // Occupied robots are left out of the choice, while names and ids grow together so that
        // one index serves both.
        if (robot.value(QLatin1String("assigned")).toBool())
            continue;
        names.append(robot.value(QLatin1String("name")).toString());
        ids.append(robot.value(QLatin1String("id")).toString());
    }
    // An empty reply means no robot has this controller. Two robots that are both assigned also
    // leave names empty, but robots then holds two entries and the later message is shown instead.
    if (names.isEmpty() && robots.isEmpty()) {
        Prompts::Request request;
        request.kind = Prompts::Kind::Choice;
        request.icon = Prompts::Icon::Information;
        request.title = offerTitle();
        request.text = Localization::tr("На поле нет робота с контроллером %1.").arg(controller);
        request.choices = QStringList{Localization::tr("Добавить робота"), Localization::tr("Отмена")};
        const int chosen = prompts().choose(this, request);
        if (!alive || pendingOffer != offer)
            return;
        // Checked again after the dialog, since the page may have been hidden, begun loading or
        // been given another project meanwhile. Index 0 is the choice to add a robot.
        if (chosen == 0 && isVisible() && loadRequestId == 0 && !projectDirty) {
            pendingOffer.insert(QStringLiteral("kind"), QStringLiteral("desktopOfferMatchingRobot"));
            sendScene(pendingOffer);
        } else {
            pendingOffer = QJsonObject();
        }
        return;
    }
    if (names.isEmpty()) {
        pendingOffer = QJsonObject();
        prompts().information(this, offerTitle(),
                              Localization::tr("У подходящих роботов уже есть программы. Для замены выбери робота на "
                                               "поле и нажми «Открыть программу»."));
        return;
    }
    Prompts::Request request;
    request.kind = Prompts::Kind::Item;
    request.title = offerTitle();
    request.text = Localization::tr("Выбери робота");
    request.choices = names;
    request.defaultIndex = 0;
    request.initial = names.first();
    request.editable = false;
    const std::optional<QString> chosen = prompts().item(this, request);
    if (!alive || pendingOffer != offer)
        return;
    // A cancelled prompt gives no value; a text outside the list is treated the same way, so the
    // index lookup below cannot fail.
    if (!chosen || !names.contains(*chosen)) {
        pendingOffer = QJsonObject();
        return;
    }
    pendingOffer.insert(QStringLiteral("kind"), QStringLiteral("desktopAssignProgram"));
    pendingOffer.insert(QStringLiteral("robotId"), ids.at(names.indexOf(*chosen)));
    sendScene(pendingOffer);
}

// Forgets the current offer, sent or not. The page is told only when it was asked to offer a
// matching robot; for the other kinds, emptying pendingOffer is enough to make
// handleCompatibleRobots ignore a late reply.
void Simulation3DPage::cancelProgramOffer()
{
    offerUnsent = false;
    const QJsonObject offer = std::exchange(pendingOffer, {});
    if (offer.value(QLatin1String("kind")).toString() == QLatin1String("desktopOfferMatchingRobot"))
        sendScene(
            QJsonObject{{"kind", "desktopCancelProgramOffer"}, {"requestId", offer.value(QLatin1String("requestId"))}});
}

void Simulation3DPage::focusProgram(const QString &programPath, const QString &controller)
{
    if (programPath.isEmpty())
        return;
    // There is room for one waiting scene message: a later focusProgram or attachArduinoSketch
    // call replaces it.
    pendingSceneMessage = QJsonObject{{"kind", "desktopFocusProgram"},
                                      {"path", QFileInfo(programPath).absoluteFilePath()},
                                      {"controller", controller}};
    syncPage();
}

void Simulation3DPage::attachArduinoSketch(const QString &reference, const QJsonObject &pins)
{
    // Shares the single message slot with focusProgram. The reference is passed on unchanged, not
    // made absolute.
    pendingSceneMessage = QJsonObject{{"kind", "attachArduinoSketch"}, {"reference", reference}, {"pins", pins}};
    syncPage();
}

} // namespace studio
