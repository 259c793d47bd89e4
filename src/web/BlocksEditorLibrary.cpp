/*
 * Moves subprograms between the page of a diagram and .kvsub files, which lie in a library folder
 * per platform or at a path the user picks. The action text selects the route. Saving checks the
 * packed JSON, settles a path, writes the bytes and sends the page a note; loading settles a path,
 * reads and checks the file and sends the object to the page. A prompt may run an event loop in
 * which the editor is destroyed or the document changes, so a QPointer is tested after such a
 * prompt, and loading also compares revisions.
 */
#include "web/BlocksEditor.h"
#include "core/RobotKinds.h"

#include "core/JsonRead.h"
#include "web/BlocksWebView.h"

#include "core/DefaultFolders.h"
#include "core/FileRead.h"
#include "core/FileWrite.h"
#include "core/Localization.h"
#include "core/Prompts.h"
#include "core/WidgetPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

#include <optional>

namespace studio {

namespace {

// In bytes, 2 × 1024 × 1024. Saving measures the compact JSON against it and loading passes it to
// the file read, so both directions have to keep the same value.
constexpr qsizetype kSubprogramLimit = 2097152;

// One text for every refusal in the opening check of saveSubprogram: bad structure, another
// platform, too many bytes or no library folder.
QString subprogramFormatText()
{
    return Localization::tr("Подпрограмма не помещается в файл .kvsub или имеет неверный формат.");
}

// The library folder of a document's platform; empty for a platform that is
// not one of the three (the name becomes a path).
QString libraryFolder(const QJsonObject &document)
{
    const QString platform = str(document, "platform");
    if (robotPlatformOf(platform) != RobotPlatform::Ev3 && robotPlatformOf(platform) != RobotPlatform::Vex
        && robotPlatformOf(platform) != RobotPlatform::Quelta)
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/subprograms/")
           + platform;
}

} // namespace

// The argument at is the revision at which the page asked. The request id goes to the saves alone,
// because they answer with a status note; an unknown action does nothing.
void BlocksEditor::runSubprogramAction(const QString &action, const QJsonObject &subprogram, quint64 at,
                                       const QString &request)
{
    if (action == QLatin1String("saveSubprogramLibrary"))
        saveSubprogram(true, subprogram, at, request);
    else if (action == QLatin1String("saveSubprogramFile"))
        saveSubprogram(false, subprogram, at, request);
    else if (action == QLatin1String("loadSubprogramLibrary"))
        loadSubprogram(true, at);
    else if (action == QLatin1String("loadSubprogramFile"))
        loadSubprogram(false, at);
}

void BlocksEditor::saveSubprogram(bool toLibrary, const QJsonObject &subprogram, quint64 at, const QString &request)
{
    // Without prompts set from outside, the first use creates WidgetPrompts and stores it in the
    // member, which keeps the object behind this reference alive.
    Prompts &ask = prompts ? *prompts : *(prompts = std::make_shared<WidgetPrompts>());
    const QString title = Localization::tr("Подпрограммы");
    const QString filter = Localization::tr("Подпрограмма Kelvaris (*.kvsub)");
    const QByteArray bytes = QJsonDocument(subprogram).toJson(QJsonDocument::Compact);
    const QJsonValue platform = m_document.value(QLatin1String("platform"));
    const QString folder = libraryFolder(m_document);
    // The undefined test is needed on its own: if both the document and the subprogram lacked a
    // platform, the two undefined values would compare equal and pass. A missing folder matters
    // for the library route only.
    if (!isValidSubprogram(subprogram) || platform.isUndefined()
        || subprogram.value(QLatin1String("platform")) != platform || bytes.size() > kSubprogramLimit
        || (toLibrary && folder.isEmpty())) {
        emit errorOccurred(subprogramFormatText());
        return;
    }
    const QString name = str(subprogram, "name");
    // Names that become equal after sanitizing share one library file, so the second save meets
    // the replace question below.
    const QString fileName = sanitizeFileName(name) + QStringLiteral(".kvsub");
    QPointer<BlocksEditor> alive(this);
    QString path;
    std::unique_ptr<QLockFile> lock;
    if (toLibrary) {
        if (!QDir().mkpath(folder)) {
            emit errorOccurred(Localization::tr("Не удалось создать папку библиотеки подпрограмм."));
            return;
        }
        path = QDir(folder).filePath(fileName);
        // The lock is a neighbour of the entry, such as "Turn.kvsub.lock", which the *.kvsub
        // filter of loadSubprogram does not list. It is held until the function returns, covering
        // the existence test, the question and the write; otherwise two windows could both find no
        // file and one would replace the other's without asking.
        lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        // Zero means no waiting: the other window may hold its lock for as long as its question
        // stays open.
        if (!lock->tryLock(0)) {
            emit errorOccurred(Localization::tr("Эту запись библиотеки сейчас сохраняет другое окно."));
            return;
        }
        if (QFileInfo::exists(path)) {
            const Prompts::Button answer =
                ask.question(this, title, Localization::tr("Заменить подпрограмму «%1» в библиотеке?").arg(name),
                             Prompts::Yes | Prompts::No, Prompts::No);
            if (!alive || answer != Prompts::Yes)
                return;
        }
    } else {
        Prompts::Request request;
        request.kind = Prompts::Kind::SaveFile;
        request.title = Localization::tr("Сохранить в файл");
        request.directory = newFilePath(fileName);
        request.filter = filter;
        path = ask.saveFileName(this, request);
        if (!alive || path.isEmpty())
            return;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".kvsub");
    }
    // The subprogram was packed when the pupil asked: it is saved even if
    // the document moved on meanwhile, and the note goes to that request.
    if (path.isEmpty())
        return;
    QString why;
    if (!writeFileAtomically(path, bytes, &why, false)) {
        emit errorOccurred(Localization::tr("Не удалось сохранить подпрограмму. %1").arg(why));
        return;
    }
    // The revision travels as text because a JSON number held as a double is exact only up to
    // 2^53, while this counter has 64 bits.
    webView->sendMessage(QJsonObject{{"type", "diagram-subprogram-status"},
                                     {"revision", QString::number(at)},
                                     {"request", request},
                                     {"text", Localization::tr("Подпрограмма сохранена.")}});
}

void BlocksEditor::loadSubprogram(bool fromLibrary, quint64 at)
{
    Prompts &ask = prompts ? *prompts : *(prompts = std::make_shared<WidgetPrompts>());
    const QString title = Localization::tr("Подпрограммы");
    const QString filter = Localization::tr("Подпрограмма Kelvaris (*.kvsub)");
    const QString invalid = Localization::tr("Выбери корректный файл подпрограммы Kelvaris (.kvsub).");
    QPointer<BlocksEditor> alive(this);
    QString path;
    if (fromLibrary) {
        const QString folder = libraryFolder(m_document);
        // The empty folder is caught first because QDir treats an empty path as the current
        // directory, whose files would then be offered as the library.
        const QFileInfoList entries =
            folder.isEmpty()
                ? QFileInfoList()
                : QDir(folder).entryInfoList({QStringLiteral("*.kvsub")}, QDir::Files | QDir::Readable, QDir::Name);
        if (entries.isEmpty()) {
            ask.information(this, title, Localization::tr("Библиотека подпрограмм для этой платформы пуста."));
            return;
        }
        Prompts::Request request;
        request.kind = Prompts::Kind::Item;
        request.title = Localization::tr("Загрузить из библиотеки");
        request.text = Localization::tr("Подпрограмма");
        // Just the last suffix is cut, so "a.b.kvsub" is offered as "a.b". The loop below finds
        // the file again by the same cut, so both must change together.
        for (const QFileInfo &entry : entries)
            request.choices << entry.completeBaseName();
        request.defaultIndex = 0;
        request.initial = request.choices.first();
        request.editable = false;
        const std::optional<QString> choice = ask.item(this, request);
        if (!alive || !choice)
            return;
        for (const QFileInfo &entry : entries) {
            if (entry.completeBaseName() == *choice) {
                path = entry.absoluteFilePath();
                break;
            }
        }
    } else {
        Prompts::Request request;
        request.kind = Prompts::Kind::OpenFile;
        request.title = Localization::tr("Загрузить из файла");
        request.directory = newFilesFolder();
        request.filter = filter;
        path = ask.openFileName(this, request);
        if (!alive)
            return;
    }
    // Unlike a save, an import belongs to the document that asked: if it was requested at revision
    // 4 and the editor is at 5 when the dialog closes, it is dropped silently. An empty path means
    // a cancelled dialog.
    if (path.isEmpty() || !ready || revision != at)
        return;
    const FileReadResult read = readRegularFile(path, kSubprogramLimit);
    if (!read.ok && !read.tooLarge) {
        emit errorOccurred(Localization::tr("Не удалось прочитать подпрограмму. %1").arg(read.error));
        return;
    }
    // An oversized file, malformed JSON and a top-level array all end as an empty object, which
    // has no name and so gets the "invalid" message instead of a read error.
    const QJsonObject subprogram = read.tooLarge ? QJsonObject() : QJsonDocument::fromJson(read.bytes).object();
    if (!isValidSubprogram(subprogram)) {
        emit errorOccurred(invalid);
        return;
    }
    // The held document is not touched here; the page receives the subprogram together with the
    // revision it is meant for.
    webView->sendMessage(QJsonObject{
        {"type", "diagram-subprogram-import"}, {"revision", QString::number(at)}, {"subprogram", subprogram}});
}

} // namespace studio
