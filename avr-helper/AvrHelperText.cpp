/*
 * Looks up translations in a table that is read from disk on the first call and then shared behind
 * one mutex; a table that cannot be read simply leaves the texts untranslated.
 */
#include "AvrHelperText.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <memory>

namespace studio::arduino {

namespace {

constexpr qint64 kMaxLanguageFileSize = 8 * 1024 * 1024;

QMutex g_mutex;
std::unique_ptr<const QHash<QString, QString>> g_table;

QHash<QString, QString> readTable()
{
    QHash<QString, QString> table;
    const QString path = qEnvironmentVariable("KELVARIS_MESSAGES");
    if (path.isEmpty())
        return table;
    QFile file(path);
    // A missing file reports size 0 and then fails to open, so it too gives an empty table.
    if (file.size() > kMaxLanguageFileSize || !file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject messages =
        QJsonDocument::fromJson(file.read(kMaxLanguageFileSize)).object().value(QLatin1String("messages")).toObject();
    for (auto it = messages.constBegin(); it != messages.constEnd(); ++it) {
        const QString value = it.value().toString();
        // An empty translation is dropped so that the source text shows instead of a blank.
        if (!value.isEmpty())
            table.insert(it.key(), value);
    }
    return table;
}

// The reference is used after the lock is released, so no caller may hold it across
// resetHelperTextsForTests(), which frees the table.
const QHash<QString, QString> &table()
{
    QMutexLocker lock(&g_mutex);
    if (!g_table)
        g_table = std::make_unique<const QHash<QString, QString>>(readTable());
    return *g_table;
}

} // namespace

QString tr(const char *russian)
{
    const QString text = QString::fromUtf8(russian);
    const QHash<QString, QString> &messages = table();
    if (messages.isEmpty() || text.isEmpty())
        return text;
    if (auto it = messages.constFind(text); it != messages.constEnd())
        return *it;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    const QString core = text.mid(begin, end - begin);
    auto it = messages.constFind(core);
    if (it == messages.constEnd())
        it = messages.constFind(core.simplified());
    if (it == messages.constEnd())
        return text;
    // For "  a  b\n" begin is 2, "a  b" is tried first, then "a b"; the outer white space is put
    // back around the translation.
    return text.left(begin) + *it + text.mid(end);
}

void resetHelperTextsForTests()
{
    QMutexLocker lock(&g_mutex);
    g_table.reset();
}

} // namespace studio::arduino
