/*
 * Picks, from the settings and the system's standard folders, where new files, projects, drafts
 * and fields go, and turns names into usable file names. The set and remember functions store the
 * folders that newFilesFolder() and newProjectPath() read later. newProjectPath() can also move
 * its choice out of project folders and the installation, and freeNewProjectPath() builds on it to
 * find an unused name.
 */
#include "core/DefaultFolders.h"

#include "core/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace studio {

namespace {

const QString kPrograms = QStringLiteral("paths/programs");
const QString kNewFiles = QStringLiteral("paths/newFiles");
const QString kProjectParent = QStringLiteral("paths/projectParent");
// Counted in UTF-16 units, as QString::size() does, not in characters or bytes.
constexpr qsizetype kMaxNameUnits = 100;

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : documents;
}

// Normalizes the text of the path only: links are not resolved, so it also works for a folder that
// does not exist.
QString sameFolder(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// A project folder: its 2D field file and a recent project file directly inside it.
bool isInsideProject(const QString &folder)
{
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("field-2d.ev3field"))).isFile())
        return false;
    const QString target = sameFolder(folder);
    const QStringList recent = QSettings().value(QStringLiteral("projects/recent")).toStringList();
    for (const QString &entry : recent) {
        const QFileInfo info(entry);
        if (info.isFile() && info.suffix().compare(QLatin1String("kelvaris"), Qt::CaseInsensitive) == 0
            && sameFolder(info.absolutePath()) == target)
            return true;
    }
    return false;
}

// The canonical form of path, or of the nearest folder above it that exists.
QString existingCanonical(const QString &path)
{
    QString folder = sameFolder(path);
    for (;;) {
        // canonicalFilePath() is empty for a path that does not exist, so the loop climbs until
        // something does. At the root the parent equals the folder itself, which ends the climb.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return folder;
        folder = parent;
    }
}

bool isAtOrBelow(const QString &path, const QString &folder)
{
    // The added slash keeps /opt/app2 from counting as below /opt/app; a root already ends with
    // one. An empty folder, the canonical form of a missing one, matches nothing.
    return !folder.isEmpty()
           && (path == folder
               || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')));
}

// The installed studio's folder and its resources (the bundled examples).
bool isInInstallation(const QString &folder)
{
    const QString path = existingCanonical(folder);
    const QString application = QFileInfo(applicationFolder()).canonicalFilePath();
    const QString resources = QFileInfo(applicationFolder() + QStringLiteral("/resources")).canonicalFilePath();
    return isAtOrBelow(path, application) || isAtOrBelow(path, resources);
}

// folder, or the parent of the project folder it lies in.
QString outsideProjects(const QString &folder)
{
    QString result = sameFolder(folder);
    // The climb goes on to the root after a hit, so the outermost project decides. If /a/P and
    // /a/P/sub/Q are both projects, starting in Q sets the result to /a/P/sub and then to /a.
    for (QString at = result;;) {
        if (isInsideProject(at))
            result = QFileInfo(at).absolutePath();
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            return result;
        at = parent;
    }
}

} // namespace

QString defaultDocumentsFolder()
{
    return QDir(documentsFolder()).filePath(QStringLiteral("Kelvaris"));
}

QString draftsFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir(QDir(data).filePath(QStringLiteral("drafts"))).absolutePath();
}

bool isDraftProject(const QString &projectFilePath)
{
    const QFileInfo info(projectFilePath);
    if (info.fileName() != QLatin1String("Untitled.kelvaris"))
        return false;
    // Relative to the drafts folder a draft has exactly three parts, such as
    // draft-1/Untitled/Untitled.kelvaris. A path elsewhere starts with ".." or is absolute and
    // fails the test on the first part.
    const QStringList parts = QDir(draftsFolder()).relativeFilePath(info.absoluteFilePath()).split(QLatin1Char('/'));
    return parts.size() == 3 && parts.at(0).startsWith(QLatin1String("draft-"))
           && parts.at(1) == QLatin1String("Untitled");
}

QString newFilesFolder()
{
    QSettings settings;
    // The programs folder is a fallback only while the new-files key is absent. A key that is
    // present but empty leads to the default folder instead.
    const QString value =
        settings.contains(kNewFiles) ? settings.value(kNewFiles).toString() : settings.value(kPrograms).toString();
    return value.isEmpty() ? defaultDocumentsFolder() : QDir::cleanPath(value);
}

void setNewFilesFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QSettings().setValue(kNewFiles, QDir::cleanPath(folder));
}

QString newFilePath(const QString &fileName)
{
    const QString folder = newFilesFolder();
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(fileName);
}

void rememberProgramsFolder(const QString &filePath)
{
    if (filePath.isEmpty())
        return;
    QSettings().setValue(kPrograms, QFileInfo(filePath).absolutePath());
}

QString newProjectPath(const QString &fileName)
{
    QSettings settings;
    // A non-empty folder for new files wins at once and is used as it stands, without the moves
    // below.
    if (!settings.value(kNewFiles).toString().isEmpty())
        return newFilePath(fileName);
    const QString parent = settings.value(kProjectParent).toString();
    const QString programs = settings.value(kPrograms).toString();
    // With no new-files folder set, this gives the remembered programs folder or the default one.
    QString folder = newFilesFolder();
    // Without a remembered parent, a choice that is itself a project folder moves up one level.
    // With one, the parent replaces a choice that is unset, does not exist or is a project folder.
    if (parent.isEmpty()) {
        if (isInsideProject(folder))
            folder = QFileInfo(sameFolder(folder)).absolutePath();
    } else if (programs.isEmpty() || !QFileInfo::exists(folder) || isInsideProject(folder)) {
        folder = parent;
    }
    // Never in the folder of another project, nor in the installation.
    folder = outsideProjects(folder);
    // Tested after the climb out of projects, since that climb can change the folder.
    if (isInInstallation(folder))
        folder = defaultDocumentsFolder();
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(fileName);
}

QString freeNewProjectPath(const QString &base, const QString &suffix)
{
    const QDir folder(QFileInfo(newProjectPath(base + suffix)).absolutePath());
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, so the link itself is tested as
        // well.
        return info.exists() || info.isSymLink();
    };
    // The plain name counts as number 1. With a folder "Robot" and a file "Robot 2.kelvaris"
    // present, base "Robot" gives "Robot 3.kelvaris".
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : base + QLatin1Char(' ') + QString::number(n);
        if (!taken(folder.filePath(name)) && !taken(folder.filePath(name + suffix)))
            return folder.absoluteFilePath(name + suffix);
    }
}

void rememberProjectParent(const QString &projectFilePath)
{
    if (projectFilePath.isEmpty())
        return;
    // For /w/Robot/Robot.kelvaris the folder is /w/Robot and /w is stored. A project file directly
    // in a root has no parent folder to remember, so the old value stays.
    const QString folder = sameFolder(QFileInfo(projectFilePath).absolutePath());
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent == folder)
        return;
    QSettings().setValue(kProjectParent, parent);
}

QString fieldsFolder()
{
    return QDir(defaultDocumentsFolder()).filePath(QStringLiteral("Полигоны"));
}

bool ensureFieldsFolder(QString *errorText)
{
    const QString folder = fieldsFolder();
    if (QDir().mkpath(folder))
        return true;
    if (errorText)
        *errorText = Localization::tr("Не удалось создать папку полигонов: %1").arg(folder);
    return false;
}

bool isInFieldsFolder(const QString &filePath)
{
    const QFileInfo info(filePath);
    // A link may lie in the fields folder while its file is elsewhere, so links do not count.
    if (info.isSymLink())
        return false;
    const QString fields = QFileInfo(fieldsFolder()).canonicalFilePath();
    // Without this test a missing fields folder would equal the missing folder of another file,
    // both being empty strings.
    if (fields.isEmpty())
        return false;
    return QFileInfo(info.absolutePath()).canonicalFilePath() == fields;
}

QString sanitizeFileName(const QString &name)
{
    static const QRegularExpression unsafe(QStringLiteral("[\\x00-\\x1f<>:\"/\\\\|?*]"));
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"));
    QString result = name.trimmed();
    result.replace(unsafe, QStringLiteral("_"));
    if (result.size() > kMaxNameUnits) {
        // Never keep half of a surrogate pair.
        const bool splitsPair = result.at(kMaxNameUnits - 1).isHighSurrogate();
        result.truncate(splitsPair ? kMaxNameUnits - 1 : kMaxNameUnits);
    }
    // Runs after the cut to length, which can leave a dot or a space at the end.
    while (!result.isEmpty() && (result.endsWith(QLatin1Char('.')) || result.endsWith(QLatin1Char(' '))))
        result.chop(1);
    // Windows reserves these device names even with an extension, so the part before the first dot
    // is tested: "con.txt" becomes "_con.txt".
    if (reserved.match(result.section(QLatin1Char('.'), 0, 0).toUpper()).hasMatch())
        result.prepend(QLatin1Char('_'));
    // A name made only of dots and spaces is empty by now and gets the default title.
    return result.isEmpty() ? Localization::tr("Новый полигон") : result;
}

QString applicationFolder()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

} // namespace studio
