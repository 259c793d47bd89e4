#include "mainwindow/ProjectBundleWriter.h"
#include "core/ProgramLanguage.h"

#include "core/Localization.h"
#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"
#include "projects/ProjectBundle.h"
#include "projects/ProjectFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace studio {

namespace {

QString normalized(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::fromNativeSeparators(canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical);
}

QString folded(const QString &path)
{
    return path.normalized(QString::NormalizationForm_C).toCaseFolded();
}

bool inside(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

class Stager
{
public:
    Stager(const BundleInputs &in, const QString &staging)
        : in(in)
        , staging(staging)
    {}

    bool run(QString *error);
    QString bundlePath(const QString &path) const;

    QMap<QString, QString> sources; // normalized -> bundle path
    QStringList staged;
    QSet<QString> resources;

private:
    void makeRoots();
    bool stage(const QString &bundle, const QString &file, const QByteArray &content);
    bool addSource(const QString &path);
    bool addResource(const QString &path);
    bool collidesWithProject(const QString &candidate) const;

    const BundleInputs &in;
    QString staging;
    QString projectFolder;
    QStringList roots;
    std::map<QString, QString> prefixes; // root -> prefix, by root path
    QStringList participants;
    QMap<QString, QString> foldedNames;
    qint64 total = 0;
    QString *err = nullptr;
};

void Stager::makeRoots()
{
    projectFolder = in.projectFolder.isEmpty() ? QString() : normalized(in.projectFolder);
    const auto add = [this](const QString &folder) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return;
        const QString root = normalized(folder);
        if (!roots.contains(root))
            roots << root;
    };
    add(in.projectFolder);
    for (const QString &root : in.sourceRoots)
        add(root);
    for (const QString &scope : in.sourceScopeFolders)
        add(scope);
    for (const QString &file : in.projectFiles)
        add(QFileInfo(file).absolutePath());
    for (const QString &file : in.blockFiles)
        add(QFileInfo(file).absolutePath());
    if (!in.entryProgramPath.isEmpty())
        add(QFileInfo(in.entryProgramPath).absolutePath());
    std::stable_sort(roots.begin(), roots.end(),
                     [](const QString &a, const QString &b) { return a.size() < b.size(); });
    for (const QString &root : std::as_const(roots)) {
        QString prefix;
        if (!projectFolder.isEmpty() && inside(root, projectFolder)) {
            prefix = QDir(projectFolder).relativeFilePath(root);
        } else {
            bool nested = false;
            for (const auto &[known, knownPrefix] : prefixes) {
                if (inside(root, known)) {
                    prefix = knownPrefix + QLatin1Char('/') + QDir(known).relativeFilePath(root);
                    nested = true;
                    break;
                }
            }
            if (!nested) {
                const QString base =
                    QStringLiteral("participants/")
                    + QString::fromLatin1(
                        QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
                QString candidate = base;
                for (int n = 2; collidesWithProject(candidate); ++n)
                    candidate = base + QLatin1Char('-') + QString::number(n);
                participants << candidate;
                prefix = candidate;
            }
        }
        prefix = QDir::cleanPath(prefix);
        if (prefix == QLatin1String("."))
            prefix.clear();
        prefixes[root] = prefix;
    }
}

bool Stager::collidesWithProject(const QString &candidate) const
{
    const QString key = folded(candidate);
    for (const QString &used : participants) {
        const QString other = folded(used);
        if (inside(key, other) || inside(other, key))
            return true;
    }
    if (projectFolder.isEmpty())
        return false;
    QString folder = projectFolder;
    for (const QString &component : candidate.split(QLatin1Char('/'))) {
        bool found = false;
        for (const QString &entry :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (folded(entry) == folded(component)) {
                folder += QLatin1Char('/') + entry;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

QString Stager::bundlePath(const QString &path) const
{
    const QString file = normalized(path);
    QString best;
    for (const QString &root : roots) {
        if (inside(file, root) && root.size() > best.size())
            best = root;
    }
    if (best.isEmpty())
        return {};
    const QString relative = QDir(best).relativeFilePath(file);
    const QString prefix = prefixes.at(best);
    if (relative == QLatin1String("."))
        return prefix;
    const QString joined = QDir::cleanPath(prefix.isEmpty() ? relative : prefix + QLatin1Char('/') + relative);
    return isSafeRelativePath(joined) ? joined : QString();
}

bool Stager::stage(const QString &bundle, const QString &file, const QByteArray &content)
{
    if (!isSafeRelativePath(bundle)) {
        *err = Localization::tr("Недопустимый путь проекта: %1").arg(bundle);
        return false;
    }
    const QString key = folded(bundle);
    if (foldedNames.contains(key) && foldedNames.value(key) != file) {
        *err = Localization::tr("Совпадают имена файлов проекта: %1").arg(bundle);
        return false;
    }
    foldedNames.insert(key, file);
    total += content.size();
    if (content.size() > kBundleMaxFileBytes || total > kBundleMaxTotalBytes
        || (staged.size() >= kBundleMaxFiles && !staged.contains(bundle))) {
        *err = Localization::tr("Проект превышает допустимый размер.");
        return false;
    }
    // Every staged byte is checked: a short staged file would go into the
    // bundle as if it were whole. The staging folder goes when the call
    // returns, so nothing in it is synced; the bundle itself is.
    if (!writeScratchFileInside(staging, QDir(staging).filePath(bundle), content, err))
        return false;
    if (!staged.contains(bundle))
        staged << bundle;
    return true;
}

bool Stager::addSource(const QString &path)
{
    const QString file = normalized(path);
    if (sources.contains(file))
        return true;
    const QString bundle = bundlePath(path);
    if (bundle.isEmpty() || QFileInfo(path).isSymLink()) {
        *err = Localization::tr("Исходник выходит за пределы папок программы: %1").arg(path);
        return false;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        *err = input.errorString();
        return false;
    }
    if (input.size() > kBundleMaxFileBytes) {
        *err = Localization::tr("Исходник больше 128 МБ.");
        return false;
    }
    sources.insert(file, bundle);
    const QByteArray bytes = input.readAll();
    QByteArray content = bytes;
    if (isCircuitProjectPath(file)) {
        if (in.circuitContent) {
            const QByteArray live = in.circuitContent(file);
            if (!live.isEmpty())
                content = live;
        }
    } else if (visualKindForPath(file).has_value()) {
        // the file's bytes
    } else if (programLanguageOfPath(file) == ProgramLanguage::Python) {
        content = QString::fromUtf8(bytes).toUtf8();
    } else {
        QString text = QString::fromUtf8(bytes);
        static const QRegularExpression include(
            QStringLiteral("(^[ \\t]*#[ \\t]*include[ \\t]*\\\")([^\\\"\\n]+)(\\\")"),
            QRegularExpression::MultilineOption);
        QList<QRegularExpressionMatch> matches;
        for (auto it = include.globalMatch(text); it.hasNext();)
            matches << it.next();
        const QString folder = QFileInfo(file).absolutePath();
        const QString runtime = in.runtimeFolder.isEmpty() ? QString() : normalized(in.runtimeFolder);
        for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
            const QString name = it->captured(2).replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString included = QDir(folder).absoluteFilePath(name);
            if (!QFileInfo(included).isFile())
                continue;
            QString replacement;
            if (!runtime.isEmpty() && inside(normalized(included), runtime)) {
                replacement = QFileInfo(included).fileName();
            } else {
                if (!addSource(included))
                    return false;
                const QString target = sources.value(normalized(included));
                replacement = QDir(QFileInfo(QStringLiteral("/") + bundle).absolutePath())
                                  .relativeFilePath(QStringLiteral("/") + target);
            }
            text.replace(it->capturedStart(2), it->capturedLength(2), replacement);
        }
        content = text.toUtf8();
    }
    return stage(bundle, file, content);
}

bool Stager::addResource(const QString &path)
{
    const QString file = normalized(path);
    if (sources.contains(file)) {
        resources.insert(sources.value(file));
        return true;
    }
    const QString bundle = bundlePath(path);
    if (bundle.isEmpty() || QFileInfo(path).isSymLink()) {
        *err = Localization::tr("Ресурс выходит за пределы папок программы: %1").arg(path);
        return false;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        *err = input.errorString();
        return false;
    }
    if (input.size() > kBundleMaxFileBytes) {
        *err = Localization::tr("Файл проекта больше 128 МБ.");
        return false;
    }
    if (!stage(bundle, file, input.readAll()))
        return false;
    sources.insert(file, bundle);
    resources.insert(bundle);
    return true;
}

bool skippedPythonComponent(const QString &component)
{
    return component.startsWith(QLatin1Char('.')) || component == QLatin1String("__pycache__")
           || component == QLatin1String("venv") || component == QLatin1String("node_modules")
           || component == QLatin1String("build") || component.startsWith(QLatin1String("build-"))
           || component.startsWith(QLatin1String("build_"));
}

bool Stager::run(QString *error)
{
    err = error;
    makeRoots();
    for (const QString &file : in.projectFiles) {
        if (!addSource(file))
            return false;
    }
    for (const QString &file : in.blockFiles) {
        if (!addSource(file))
            return false;
    }
    if (!in.entryProgramPath.isEmpty() && !addSource(in.entryProgramPath))
        return false;
    for (const QString &file : in.programPaths) {
        if (!file.isEmpty() && !addSource(file))
            return false;
    }
    for (const auto &programs : in.modePrograms) {
        for (const QString &file : programs) {
            if (!file.isEmpty() && !addSource(file))
                return false;
        }
    }
    QStringList pythonFolders;
    for (int robot : in.pythonRobots) {
        const QString folder = normalized(in.sourceRoots.value(robot, in.projectFolder));
        if (!folder.isEmpty() && !pythonFolders.contains(folder))
            pythonFolders << folder;
    }
    for (const QString &folder : std::as_const(pythonFolders)) {
        QDirIterator it(folder, {QStringLiteral("*.py")}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QStringList parts = QDir(folder).relativeFilePath(file).split(QLatin1Char('/'));
            if (std::any_of(parts.begin(), parts.end(), skippedPythonComponent))
                continue;
            if (!addSource(file))
                return false;
        }
    }
    for (const QString &asset : in.assetFiles) {
        if (!addResource(QDir(in.projectFolder).absoluteFilePath(asset)))
            return false;
    }
    for (const QString &root : std::as_const(roots)) {
        const QString data = root + QStringLiteral("/data");
        if (!QFileInfo(data).isDir())
            continue;
        QDirIterator it(data, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QDir(data).relativeFilePath(file).split(QLatin1Char('/')).first().startsWith(QLatin1Char('.'))
                || QFileInfo(file).fileName().startsWith(QLatin1Char('.')))
                continue;
            bool hidden = false;
            for (const QString &part : QDir(data).relativeFilePath(file).split(QLatin1Char('/')))
                hidden = hidden || part.startsWith(QLatin1Char('.'));
            if (!hidden && !addResource(file))
                return false;
        }
    }
    return true;
}

QJsonObject rewriteRecord(const BundleInputs &in, const Stager &stager,
                          const std::function<QString(const QString &)> &folderPath)
{
    QJsonObject record = in.record;
    const auto bundleOf = [&](const QString &path) {
        return path.isEmpty() ? QString() : stager.sources.value(normalized(path));
    };
    record.insert(QStringLiteral("entry"), bundleOf(in.entryProgramPath));
    const QString active = record.value(QStringLiteral("activeProgram")).toString();
    record.insert(QStringLiteral("activeProgram"),
                  active.isEmpty() ? QString() : bundleOf(QDir(in.projectFolder).absoluteFilePath(active)));
    QJsonArray files;
    for (const QString &file : in.projectFiles)
        files.append(bundleOf(file));
    record.insert(QStringLiteral("files"), files);
    QJsonArray programs = record.value(QStringLiteral("programs")).toArray();
    for (int i = 0; i < programs.size(); ++i) {
        QJsonObject entry = programs[i].toObject();
        const int robot = entry.value(QStringLiteral("robot")).toInt();
        if (!in.programPaths.value(robot).isEmpty() && entry.contains(QStringLiteral("file")))
            entry.insert(QStringLiteral("file"), bundleOf(in.programPaths.value(robot)));
        if (in.blockFiles.contains(robot))
            entry.insert(QStringLiteral("blockFile"), bundleOf(in.blockFiles.value(robot)));
        if (entry.contains(QStringLiteral("sourceRoot")))
            entry.insert(QStringLiteral("sourceRoot"), folderPath(in.sourceRoots.value(robot, in.projectFolder)));
        programs[i] = entry;
    }
    record.insert(QStringLiteral("programs"), programs);
    QJsonArray scopes;
    for (const QString &scope : in.sourceScopeFolders)
        scopes.append(folderPath(scope));
    record.insert(QStringLiteral("sourceScopes"), scopes);
    QStringList assets(stager.resources.begin(), stager.resources.end());
    std::sort(assets.begin(), assets.end());
    record.insert(QStringLiteral("assets"), QJsonArray::fromStringList(assets));
    QJsonObject banks = record.value(QStringLiteral("robotBanks")).toObject();
    for (const char *mode : {"normal", "rally"}) {
        QJsonObject bank = banks.value(QLatin1String(mode)).toObject();
        QJsonArray kept;
        for (const QJsonValue &value : bank.value(QStringLiteral("programs")).toArray()) {
            QJsonObject entry = value.toObject();
            const QString file =
                normalized(QDir(in.projectFolder).absoluteFilePath(entry.value(QStringLiteral("file")).toString()));
            if (!stager.sources.contains(file))
                continue;
            entry.insert(QStringLiteral("file"), stager.sources.value(file));
            kept.append(entry);
        }
        bank.insert(QStringLiteral("programs"), kept);
        banks.insert(QLatin1String(mode), bank);
    }
    record.insert(QStringLiteral("robotBanks"), banks);
    return record;
}

} // namespace

bool writeProjectBundleFile(const QString &path, const BundleInputs &inputs, QString *error)
{
    QTemporaryDir staging;
    if (!staging.isValid()) {
        *error = Localization::tr("Не удалось подготовить проект.");
        return false;
    }
    Stager stager(inputs, staging.path());
    if (!stager.run(error))
        return false;
    const QJsonObject record = rewriteRecord(inputs, stager, [&stager](const QString &folder) {
        return folder.isEmpty() ? QString() : stager.bundlePath(folder);
    });
    return writeProjectBundle(path, record, staging.path(), stager.staged, error);
}

} // namespace studio
