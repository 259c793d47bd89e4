/*
 * Builds the JSON description record of a project from its stored state plus what the window
 * currently shows, without changing either. describeProject fills the top-level keys and hands
 * files, assets, source folders and programs to helpers, which all pass paths through
 * projectRelativePath so that they are written relative to the project folder. The live editor
 * document in the view takes precedence over the stored one for the active robot, so edits not yet
 * kept in the state still reach the record.
 */
#include "mainwindow/ProjectDescription.h"

#include "projects/BundlePaths.h"
#include "projects/ProgramKinds.h"

#include <QDir>
#include <QJsonArray>

namespace studio {

QString projectRelativePath(const QString &folder, const QString &path)
{
    if (path.isEmpty())
        return {};
    // A path outside the folder comes back with leading ".." parts, and the folder itself as ".",
    // so callers that need paths inside the folder check the result themselves. With folder /p,
    // /p/src/a.py gives "src/a.py" and /q/b.py gives "../q/b.py".
    return QDir::fromNativeSeparators(QDir(folder).relativeFilePath(path));
}

namespace {

QJsonArray describeFiles(const QString &folder, const ProjectState &s)
{
    QJsonArray files;
    for (const QString &file : s.projectFiles)
        files.append(projectRelativePath(folder, file));
    return files;
}

// Assets inside the folder by relative path, others by absolute path.
QJsonArray describeAssets(const QString &folder, const ProjectState &s)
{
    const QDir base(folder);
    QJsonArray assets;
    for (const QString &asset : s.assetFiles) {
        // Resolving against the project folder first lets relative and absolute entries take the
        // same route; cleaning also folds inner "..", so with folder /p both "img/../a.png" and
        // "/p/a.png" are recorded as "a.png".
        const QString absolute = QDir::cleanPath(base.absoluteFilePath(asset));
        const QString relative = projectRelativePath(folder, absolute);
        assets.append(isSafeRelativePath(relative) ? relative : absolute);
    }
    return assets;
}

// Source folders inside the folder by relative path ("" for the folder itself), others as they are.
QJsonArray describeSourceScopes(const QString &folder, const ProjectState &s)
{
    QJsonArray scopes;
    for (const QString &scope : s.sourceScopeFolders) {
        const QString relative = projectRelativePath(folder, scope);
        // The folder itself is caught before the safety check, since its relative form is "."
        // while the record marks it with an empty string.
        if (relative == QLatin1String("."))
            scopes.append(QString());
        else
            scopes.append(isSafeRelativePath(relative) ? relative : scope);
    }
    return scopes;
}

// Each robot's program: its block file, else its program file, else a visual
// program that lives only in the record.
QJsonArray describePrograms(const QString &folder, const ProjectState &s, const ProjectView &view)
{
    const bool visualProject = s.programLanguage.isVisual();
    QJsonArray programs;
    for (auto it = s.blockFiles.begin(); it != s.blockFiles.end(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("robot"), it.key());
        entry.insert(QStringLiteral("kind"), programKindKey(s.programKinds.value(it.key())));
        entry.insert(QStringLiteral("blockFile"), projectRelativePath(folder, it.value()));
        programs.append(entry);
    }
    const auto sourceRoot = [&](int robot) { return projectRelativePath(folder, s.sourceRoots.value(robot)); };
    // Picks the editor's document for the active robot and the stored one for the others. A robot
    // with a program file gets the editor's document only while the project language is visual;
    // otherwise a blocks editor that still exists could put its contents into a text program's
    // entry. The last pass needs no such condition because it has already checked the robot's own
    // kind.
    const auto liveDocument = [&](int robot, bool needsVisualProject) {
        if (view.visualEditorExists && robot == s.activeRobotId && (!needsVisualProject || visualProject))
            return view.visualDocument;
        return s.blockDocuments.value(robot);
    };
    for (auto it = s.programPaths.begin(); it != s.programPaths.end(); ++it) {
        if (s.blockFiles.contains(it.key()))
            continue;
        QJsonObject entry;
        entry.insert(QStringLiteral("robot"), it.key());
        entry.insert(QStringLiteral("file"), projectRelativePath(folder, it.value()));
        entry.insert(QStringLiteral("sourceRoot"), sourceRoot(it.key()));
        entry.insert(QStringLiteral("compileRequired"), s.compileRequiredRobots.contains(it.key()));
        const ProgramKind kind = s.programKinds.value(it.key());
        // A robot without a recorded kind gets one derived from its file's path, so the entry does
        // not depend on the kind having been set.
        entry.insert(QStringLiteral("kind"), programKindKey(kind.isNone() ? languageForPath(it.value()) : kind));
        entry.insert(QStringLiteral("blockProject"), liveDocument(it.key(), true));
        programs.append(entry);
    }
    for (auto it = s.programKinds.begin(); it != s.programKinds.end(); ++it) {
        if (!it.value().isVisual() || s.programPaths.contains(it.key()) || s.blockFiles.contains(it.key()))
            continue;
        QJsonObject entry;
        entry.insert(QStringLiteral("robot"), it.key());
        entry.insert(QStringLiteral("kind"), programKindKey(it.value()));
        entry.insert(QStringLiteral("sourceRoot"), sourceRoot(it.key()));
        entry.insert(QStringLiteral("compileRequired"), s.compileRequiredRobots.contains(it.key()));
        entry.insert(QStringLiteral("blockProject"), liveDocument(it.key(), false));
        programs.append(entry);
    }
    return programs;
}

} // namespace

QJsonObject describeProject(const ProjectState &s, const ProjectView &view)
{
    const QString folder = s.projectFolder;
    const bool visualProject = s.programLanguage.isVisual();
    QJsonObject record;
    record.insert(QStringLiteral("format"), QStringLiteral("pellamy-project"));
    record.insert(QStringLiteral("version"), 2);
    record.insert(QStringLiteral("sharedSceneId"), view.sharedSceneId);
    // value() yields the plain id; the observed wrapper would need two user-defined conversions to
    // become a JSON value, which C++ does not chain implicitly.
    record.insert(QStringLiteral("activeRobot"), s.activeRobotId.value());
    // Without an entry program a text project counts as a field one, but a visual project keeps
    // its own kind, since its program may live only in the record.
    record.insert(QStringLiteral("language"), s.entryProgramPath.isEmpty() && !visualProject
                                                  ? QStringLiteral("field")
                                                  : programKindKey(s.programLanguage));
    record.insert(QStringLiteral("entry"), projectRelativePath(folder, s.entryProgramPath));
    record.insert(QStringLiteral("activeProgram"), projectRelativePath(folder, view.activeTabPath));
    record.insert(QStringLiteral("files"), describeFiles(folder, s));
    record.insert(QStringLiteral("assets"), describeAssets(folder, s));
    record.insert(QStringLiteral("sourceScopes"), describeSourceScopes(folder, s));
    record.insert(QStringLiteral("regionsVisible"), s.regionsVisible);
    record.insert(QStringLiteral("blockProject"),
                  visualProject && view.visualEditorExists ? view.visualDocument : QJsonObject());
    record.insert(QStringLiteral("robotBanks"), view.robotBanks);
    record.insert(QStringLiteral("programs"), describePrograms(folder, s, view));
    record.insert(QStringLiteral("scene"), view.scene);
    record.insert(QStringLiteral("mode"), view.mode);
    // The state counts variants from 1 and the record from 0, with -1 for none: variant 3 of 4 is
    // written as 2, and a count of 0 gives -1 whatever the variant says.
    record.insert(QStringLiteral("variant"), s.fieldVariantCount < 1 ? -1 : s.fieldVariant - 1);
    record.insert(QStringLiteral("preset"), view.preset);
    return record;
}

} // namespace studio
