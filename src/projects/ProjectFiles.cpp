/*
 * Reads size-limited JSON objects, gathers and rewrites the program paths inside them, and turns
 * paths into comparable, storable or hashed forms. Failures come back as false with an optional
 * message, or as an empty value, so callers test the result. The JSON functions build new values
 * and leave their input as it was. The last two functions serve the stored memory cells: one
 * derives the key from a program's path, the other filters the cells.
 */
#include "projects/ProjectFiles.h"

#include "core/FileRead.h"
#include "core/Localization.h"
#include "projects/BundlePaths.h"
#include "core/FileWrite.h"
#include "projects/ProgramKinds.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace studio {

namespace {

// A null error pointer means that the caller wants the result without a text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

bool readJsonObjectFile(const QString &path, QJsonObject *object, QString *error, qint64 maxBytes)
{
    const FileReadResult read = readRegularFile(path, maxBytes);
    const QString name = QFileInfo(path).fileName();
    // Tested before ok, so that an oversized file gets a message with its name and the reason;
    // other failures pass on the reader's own text.
    if (read.tooLarge) {
        setError(error, Localization::tr("Не удалось прочитать «%1».").arg(name) + QLatin1Char(' ')
                            + Localization::tr("Файл слишком большой."));
        return false;
    }
    if (!read.ok) {
        setError(error, read.error);
        return false;
    }
    const QByteArray &bytes = read.bytes;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // Valid JSON whose root is an array also ends here. The parser then reports no error, so the
    // reason has to come from our own text.
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason =
            parse.error != QJsonParseError::NoError ? parse.errorString() : Localization::tr("в нём нет объекта JSON.");
        setError(error, Localization::tr("Не удалось прочитать «%1».").arg(name) + QLatin1Char(' ') + reason);
        return false;
    }
    // Written on success alone: after a refusal the caller's object still holds its old content.
    if (object)
        *object = document.object();
    return true;
}

QString comparablePath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    // Qt returns an empty canonical path when the file does not exist. A path through a symbolic
    // link can therefore compare differently before and after its target is created.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    return QDir::cleanPath(info.absoluteFilePath());
}

QStringList manifestProgramPaths(const QJsonObject &manifest)
{
    // Duplicates stay: a path listed under both "files" and "programs" is returned twice. Missing
    // or wrongly typed members read as empty arrays or objects and add nothing.
    QStringList paths;
    for (const QJsonValue &value : manifest.value(QStringLiteral("files")).toArray()) {
        if (value.isString())
            paths << value.toString();
    }
    const auto addPrograms = [&paths](const QJsonArray &programs) {
        for (const QJsonValue &value : programs) {
            const QJsonObject entry = value.toObject();
            for (const char *key : {"file", "blockFile"}) {
                const QString path = entry.value(QLatin1String(key)).toString();
                if (!path.isEmpty())
                    paths << path;
            }
        }
    };
    addPrograms(manifest.value(QStringLiteral("programs")).toArray());
    const QJsonObject banks = manifest.value(QStringLiteral("robotBanks")).toObject();
    for (auto it = banks.begin(); it != banks.end(); ++it) {
        if (it.value().isObject())
            addPrograms(it.value().toObject().value(QStringLiteral("programs")).toArray());
    }
    return paths;
}

QByteArray fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device to its end in pieces, not as one block in memory. An empty file still has a
    // 32-byte digest, so an empty result means failure.
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

bool isEmbeddablePath(const QString &path)
{
    if (!isSafeRelativePath(path) || path.startsWith(QLatin1String(".build/"), Qt::CaseInsensitive))
        return false;
    // Lower-cased before the lookup, so "Main.ABC" is looked up as "abc".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!visualKindForPath(path) && !programSourceSuffixes().contains(suffix))
        return false;
    // Device names that Windows reserves in every folder, including the superscript digits it
    // accepts after COM and LPT. "COM1" matches, "COM10" does not. The expression is built once,
    // on the first call.
    static const QRegularExpression reserved(
        QStringLiteral("^(?:CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|CLOCK\\$|(?:COM|LPT)[1-9\u00B9\u00B2\u00B3])$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &component : path.split(QLatin1Char('/'))) {
        // Windows drops trailing dots and spaces, so "a." and "a" would end up as the same file
        // there.
        if (component.endsWith(QLatin1Char('.')) || component.endsWith(QLatin1Char(' ')))
            return false;
        for (const QChar c : component) {
            if (c.unicode() < 0x20 || QStringLiteral("<>|?*\"").contains(c))
                return false;
        }
        // Windows reserves a device name with an extension too: "con.txt" gives the stem "con" and
        // is refused, while "console.txt" passes.
        const QString stem = component.section(QLatin1Char('.'), 0, 0).trimmed();
        if (reserved.match(stem).hasMatch())
            return false;
    }
    return true;
}

// Walks arrays and objects recursively and returns a changed copy; scalars come back as they are.
QJsonValue renameProgramReferences(const QJsonValue &value, const QString &oldPath, const QString &newPath)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(renameProgramReferences(element, oldPath, newPath));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    bool renamed = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        // This subtree is copied without a search, so paths inside it keep their old text.
        if (key == QLatin1String("robotAssets"))
            continue;
        // A reference object is compared as a whole and not searched further. The path must equal
        // oldPath exactly, including case.
        if (key == QLatin1String("reference") || key == QLatin1String("programReference")) {
            QJsonObject reference = it.value().toObject();
            if (it.value().isObject() && reference.value(QStringLiteral("path")).toString() == oldPath) {
                reference.insert(QStringLiteral("path"), newPath);
                it.value() = reference;
                renamed = true;
            }
            continue;
        }
        it.value() = renameProgramReferences(it.value(), oldPath, newPath);
    }
    // The name beside the reference follows the file only while it still equals the old file name.
    // Renaming "a/One.x" to "b/Two.x" turns "One.x" into "Two.x" but keeps a name such as "My
    // program". The insertion waits until the loop ends because it may invalidate the iterator.
    if (renamed && object.value(QStringLiteral("name")).toString() == QFileInfo(oldPath).fileName())
        object.insert(QStringLiteral("name"), QFileInfo(newPath).fileName());
    return object;
}

QString resolveProjectPath(const QString &folder, const QString &relative)
{
    if (!isSafeRelativePath(relative))
        return {};
    return QDir(folder).absoluteFilePath(relative);
}

} // namespace studio

namespace studio {

QString programMemoryKey(const QString &path)
{
    // Different spellings of an existing file share one key; a file that is moved gets another
    // key.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString name = canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
    return QStringLiteral("programMemory/")
           + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QJsonObject normalizedMemoryCells(const QJsonObject &cells)
{
    QJsonObject out;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        bool ok = false;
        // Keys are parsed and written back as plain decimals, so "007" and "7" fall on the same
        // cell and the one visited later wins.
        const int n = it.key().toInt(&ok, 10);
        if (!ok || n < 1 || n > 156 || !it.value().isDouble())
            continue;
        const double v = it.value().toDouble();
        // Zero is dropped, so a cell set to zero and an absent cell give the same result.
        if (!std::isfinite(v) || v == 0 || std::abs(v) > 1e9)
            continue;
        out.insert(QString::number(n), it.value());
    }
    return out;
}

} // namespace studio
