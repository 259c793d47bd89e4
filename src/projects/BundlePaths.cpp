/*
 * Decides which relative paths a bundle may hold and whether a project description refers to
 * bundled files. Single paths are tested as text, then the list is compared through folded keys to
 * find duplicates and files that double as folders. The manifest check looks names up by exact
 * spelling in the list it is given and does not repeat the checks between paths. checkNoSymlinks
 * is the one function here that asks the file system. Checks that take an error pointer stop at
 * the first problem and accept null for it.
 */
#include "projects/BundlePaths.h"

#include "projects/ProgramKinds.h"
#include "core/Localization.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace studio {

using Localization::tr;

namespace {

// Maps one UTF-16 unit to at most three; unused places hold 0 and are skipped when the folding is
// written out.
struct FoldExpansion
{
    char16_t from;
    char16_t to[3];
};

// The entries must stay in ascending order of from, because fullCaseFold finds them by binary
// search.
constexpr FoldExpansion kFoldExpansions[] = {
#include "projects/FullCaseFolding.inc"
};

// Full case folding: the multi-character foldings from the table, Qt's
// (simple) folding for everything else.
QString fullCaseFold(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype runStart = 0;
    // Text between table hits is folded by Qt in one piece. Flushing the run before each expansion
    // keeps the output in order.
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            out += QStringView(text).mid(runStart, end - runStart).toString().toCaseFolded();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // U+00DF is the lowest character with a multi-character folding, so ASCII text skips the
        // search.
        if (c < 0xDF)
            continue;
        const auto *hit = std::lower_bound(std::begin(kFoldExpansions), std::end(kFoldExpansions), c,
                                           [](const FoldExpansion &e, char16_t v) { return e.from < v; });
        // lower_bound returns the first entry not below c, which may belong to a higher character.
        if (hit == std::end(kFoldExpansions) || hit->from != c)
            continue;
        flushRun(i);
        for (char16_t t : hit->to)
            if (t)
                out += QChar(t);
        // The next run starts behind the expanded character, so it is not folded a second time.
        runStart = i + 1;
    }
    flushRun(text.size());
    return out;
}

// Covers control characters and characters that Windows forbids in names. The separators and the
// colon are tested by isValidBundlePath.
bool hasBadComponentChar(const QString &component)
{
    for (const QChar ch : component) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
            return true;
    }
    return false;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

bool isSafeRelativePath(const QString &path)
{
    // Refused before the conversion below, which on Windows would turn a backslash into a slash
    // and hide it.
    if (path.contains(QLatin1Char('\\')))
        return false;
    const QString p = QDir::fromNativeSeparators(path);
    if (p.isEmpty() || !QDir::isRelativePath(p))
        return false;
    // The colon test also covers drive forms such as C:x and Windows stream names.
    if (p.contains(QLatin1Char(':')) || p.contains(QChar(0)))
        return false;
    const QString cleaned = QDir::cleanPath(p);
    // Cleaning resolves inner steps first, so a/../../b shows up as ../b and is refused.
    if (cleaned == QLatin1String(".") || cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return false;
    // The path must already be in clean form: a//b, ./a and a/ fail here.
    return cleaned == p;
}

bool isReservedDeviceName(const QString &component)
{
    // Windows reserves these names with an extension too, so the text before the first dot
    // decides: nul.tar.gz is tested as NUL.
    const QString base = component.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList names = {QStringLiteral("CON"),   QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                      QStringLiteral("NUL"),   QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
                                      QStringLiteral("CLOCK$")};
    if (names.contains(base))
        return true;
    // Matches COM1 to COM9 and LPT1 to LPT9; COM0 and COM10 pass. The size test comes first and
    // keeps at(3) in range.
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))
           && base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

bool isValidBundlePath(const QString &path)
{
    // This limit counts UTF-16 units of the whole path, while the one for a component counts UTF-8
    // bytes: 128 Cyrillic letters take 256 bytes and are refused.
    if (path.isEmpty() || path.size() > 2048)
        return false;
    if (path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')) || path.contains(QChar(0)))
        return false;
    if (!QDir::isRelativePath(path))
        return false;
    // Keeping empty parts lets the loop see the doubled slash in a//b and the trailing one in a/.
    const QStringList components = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString &c : components) {
        if (c.isEmpty() || c.toUtf8().size() > 255)
            return false;
        if (c == QLatin1String(".") || c == QLatin1String(".."))
            return false;
        // Windows drops trailing dots and spaces, so "a." and "a" could end up as the same file.
        if (c.endsWith(QLatin1Char('.')) || c.endsWith(QLatin1Char(' ')))
            return false;
        if (hasBadComponentChar(c) || isReservedDeviceName(c))
            return false;
    }
    return true;
}

QString bundlePathKey(const QString &path)
{
    // Normalizing first gives a composed letter and its decomposed spelling the same key. The key
    // serves for comparison, not as a file name.
    return fullCaseFold(path.normalized(QString::NormalizationForm_C));
}

bool checkBundlePaths(const QStringList &paths, QString *error)
{
    QSet<QString> keys;
    keys.reserve(paths.size());
    for (const QString &path : paths) {
        if (!isValidBundlePath(path)) {
            setError(error, tr("Недопустимый относительный путь в проекте: ") + path);
            return false;
        }
        const QString key = bundlePathKey(path);
        if (keys.contains(key)) {
            setError(error, tr("Повторяющийся путь в проекте: ") + path);
            return false;
        }
        keys.insert(key);
    }
    // A second pass is needed because a/b may come before a in the list, so the set of keys must
    // be complete. For A/b/c it looks up a/b and then a.
    for (const QString &path : paths) {
        QString prefix = bundlePathKey(path);
        for (qsizetype slash = prefix.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = prefix.lastIndexOf(QLatin1Char('/'))) {
            prefix.truncate(slash);
            if (keys.contains(prefix)) {
                // The message shows the folded prefix, which can differ in case from the path as
                // listed.
                setError(error, tr("Путь одновременно обозначает файл и папку: ") + prefix);
                return false;
            }
        }
    }
    return true;
}

bool isBundledFileReference(const QSet<QString> &paths, const QJsonValue &value, bool allowEmpty)
{
    if (!value.isString())
        return false;
    const QString s = value.toString();
    if (allowEmpty && s.isEmpty())
        return true;
    // The lookup is case-sensitive: Main.py does not match a bundled main.py.
    return isValidBundlePath(s) && paths.contains(s);
}

bool checkBundleManifest(const QJsonObject &project, const QStringList &paths, QString *error)
{
    const QSet<QString> set(paths.cbegin(), paths.cend());

    // An absent or empty entry is accepted as a project without a main file.
    if (project.contains(QLatin1String("entry"))
        && !isBundledFileReference(set, project.value(QLatin1String("entry")), true)) {
        setError(error, tr("Основной файл проекта не включён в .kelvaris или содержит недопустимый путь."));
        return false;
    }

    for (const char *key : {"files", "assets"}) {
        if (!project.contains(QLatin1String(key)))
            continue;
        const QJsonValue list = project.value(QLatin1String(key));
        if (!list.isArray()) {
            setError(error, tr("Неверный список файлов проекта: ") + QLatin1String(key));
            return false;
        }
        for (const QJsonValue &item : list.toArray()) {
            // An item is a string, or an object naming its file under "path" or, when that is no
            // string, under "file". Other items become an empty name, which the check below
            // refuses.
            QJsonValue name = item;
            if (item.isObject()) {
                const QJsonObject o = item.toObject();
                name = o.value(QLatin1String("path"));
                if (!name.isString())
                    name = QJsonValue(o.value(QLatin1String("file")).toString());
            } else if (!item.isString()) {
                name = QJsonValue(QString());
            }
            if (!isBundledFileReference(set, name, false)) {
                setError(error, tr("Файл из списка проекта отсутствует в .kelvaris: ") + name.toString());
                return false;
            }
        }
    }

    if (project.contains(QLatin1String("programs"))) {
        const QJsonValue programs = project.value(QLatin1String("programs"));
        if (!programs.isArray()) {
            setError(error, tr("Неверный список программ роботов."));
            return false;
        }
        for (const QJsonValue &item : programs.toArray()) {
            // An item that is no object yields an empty object here and is refused by the isObject
            // test at the end of the loop.
            const QJsonObject program = item.toObject();
            const ProgramKind kind = programKindOf(program.value(QLatin1String("kind")).toString());
            const bool visual = kind.isVisual();
            const bool hasBlockFile = item.isObject() && program.contains(QLatin1String("blockFile"));
            if (hasBlockFile) {
                const QJsonValue blockFile = program.value(QLatin1String("blockFile"));
                // A block file needs a visual program, a bundled path and a kind that agrees with
                // that path. When visualKindForPath gives no value, Field is compared instead, so
                // such a path passes just for Field programs.
                if (!visual || !isBundledFileReference(set, blockFile, false)
                    || visualKindForPath(blockFile.toString()).value_or(VisualKind::Field) != kind) {
                    setError(error,
                             tr("Файл визуальной программы не включён в .kelvaris или содержит недопустимый путь."));
                    return false;
                }
            }
            const QJsonValue file = program.value(QLatin1String("file"));
            // A missing "file" and an empty string both mean no file; null does not, and fails as
            // a reference.
            const bool noFile = !program.contains(QLatin1String("file")) || file == QJsonValue(QString());
            // A visual program may do without a code file if it carries its blocks inline or in a
            // block file. If it names a code file as well, that file must be bundled.
            const bool blockOnly =
                visual && noFile && (program.value(QLatin1String("blockProject")).isObject() || hasBlockFile);
            if (!item.isObject() || (!blockOnly && !isBundledFileReference(set, file, false))) {
                setError(error, tr("Программа робота не включена в .kelvaris или содержит недопустимый путь."));
                return false;
            }
        }
    }
    return true;
}

bool checkNoSymlinks(const QString &path, QString *error)
{
    // Makes the path absolute without resolving links, since a resolved path would no longer show
    // them.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int step = 0; step < 1024; ++step) {
        const QFileInfo info(current);
        // Qt reports false for a path that does not exist, so a target still to be created passes
        // while its existing parents are tested.
        if (info.isSymLink()) {
            setError(error, tr("Символические ссылки в пути проекта не допускаются: ") + current);
            return false;
        }
        const QString parent = QDir::cleanPath(info.absolutePath());
        // The root is its own parent, which ends the climb.
        if (parent == current)
            return true;
        current = parent;
    }
    setError(error, tr("Слишком глубокий путь проекта."));
    return false;
}

bool isInsideFolder(const QString &folder, const QString &path)
{
    // The added slash keeps /a/proj from matching /a/project2/x. This compares text alone, so both
    // paths must be in the same clean form; the folder itself does not count as inside.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace studio
