/*
 * Turns the program's Russian texts into the interface language, with the Russian text itself as
 * the lookup key. The first request builds one State under a mutex: detectLanguage picks the tag,
 * then the language file fills the hash table. Later requests read that State without a lock, so a
 * changed setting shows only in a new run. For Russian the table stays empty and texts pass
 * through unchanged. Where an entry is missing, translate returns the source text and lookup an
 * empty string.
 */
#include "core/Localization.h"

#include "core/InstallerComponent.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>

#include <atomic>

namespace studio::Localization {

namespace {

// Real language files stay far below this; anything larger is not one.
constexpr qint64 kMaxLanguageFileSize = 8 * 1024 * 1024;

struct State
{
    QString language;
    QJsonObject messages;
    // Only non-empty string values, so a hit is always a translation.
    QHash<QString, QString> table;
};

// Null until the first request. A published State is not modified again, which is what lets
// readers go without the mutex.
std::atomic<const State *> g_state{nullptr};
QMutex g_stateMutex;

// The tag becomes a file name, so only letters, digits and hyphens are accepted: zh-Hans matches,
// a path with slashes or dots does not.
const QRegularExpression &tagPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
    return pattern;
}

const State &state()
{
    if (const State *s = g_state.load(std::memory_order_acquire))
        return *s;
    QMutexLocker lock(&g_stateMutex);
    // Another thread may have built the state while this one waited for the mutex.
    if (const State *s = g_state.load(std::memory_order_relaxed))
        return *s;
    auto *s = new State;
    // Runs with the mutex held, so detectLanguage and loadLanguageFile must not call translate, tr
    // or anything else that reaches state(): QMutex is not recursive and the thread would block
    // itself.
    s->language = detectLanguage();
    if (s->language != QLatin1String("ru")) {
        s->messages = loadLanguageFile(s->language).value(QLatin1String("messages")).toObject();
        s->table.reserve(s->messages.size());
        for (auto it = s->messages.constBegin(); it != s->messages.constEnd(); ++it) {
            const QString value = it.value().toString();
            if (!value.isEmpty())
                s->table.insert(it.key(), value);
        }
    }
    // Stored only once the table is filled; the release pairs with the acquire load above, so
    // other threads see the finished contents.
    g_state.store(s, std::memory_order_release);
    return *s;
}

// True when some inner white space is not already a single blank.
bool needsSimplifying(const QString &core)
{
    for (qsizetype i = 0; i < core.size(); ++i) {
        if (core.at(i).isSpace()
            && (core.at(i) != QLatin1Char(' ') || (i + 1 < core.size() && core.at(i + 1).isSpace())))
            return true;
    }
    return false;
}

} // namespace

QDir languageDirectory()
{
    return QDir(installationDirectory().filePath(QStringLiteral("resources/i18n")));
}

QJsonObject loadLanguageFile(const QString &tag)
{
    QFile file(languageDirectory().filePath(tag + QStringLiteral(".json")));
    if (!QFileInfo(file).isFile() || file.size() > kMaxLanguageFileSize)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Asks for one byte beyond the limit, so a file that grew after the size check is still
    // noticed.
    const QByteArray data = file.read(kMaxLanguageFileSize + 1);
    if (data.size() > kMaxLanguageFileSize)
        return {};
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    if (object.value(QLatin1String("language")).toString() != tag)
        return {};
    return object;
}

QString detectLanguage()
{
    const QVariant installer = installerIniValue(installationDirectory(), QStringLiteral("Localization/Language"));
    const QString fallback = installer.isValid() ? installer.toString() : QStringLiteral("ru");
    // The user's setting outranks the installer's choice. If it is unusable the result is Russian,
    // not the installer's language.
    const QString language = QSettings().value(QStringLiteral("ui/language"), fallback).toString();
    if (language != QLatin1String("ru") && tagPattern().match(language).hasMatch()
        && !loadLanguageFile(language).isEmpty())
        return language;
    return QStringLiteral("ru");
}

QString currentLanguage()
{
    return state().language;
}

QJsonObject messages()
{
    return state().messages;
}

QString lookup(const QString &key)
{
    const State &s = state();
    if (s.table.isEmpty())
        return {};
    return s.table.value(key);
}

QString lookup(const char *ownKey, const char *sharedText)
{
    const QString own = lookup(QString::fromUtf8(ownKey));
    // In Russian the table is empty, so the shared text appears and the own key with its
    // distinguishing suffix is not shown.
    return own.isEmpty() ? tr(sharedText) : own;
}

QString translate(const QString &text)
{
    const State &s = state();
    if (s.messages.isEmpty() || text.isEmpty())
        return text;
    if (auto it = s.table.constFind(text); it != s.table.constEnd())
        return *it;

    // Example: for two blanks, an "a", two blanks, a "b" and a newline, begin is 2 and end is 6.
    // The core is tried as it stands, then as "a b"; a translation found either way comes back
    // between the two leading blanks and the newline.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).isSpace())
        ++begin;
    while (end > begin && text.at(end - 1).isSpace())
        --end;
    // Without outer white space the core is the text, already looked up.
    const bool trimmed = begin > 0 || end < text.size();
    const QString core = trimmed ? text.mid(begin, end - begin) : text;
    auto it = trimmed ? s.table.constFind(core) : s.table.constEnd();
    if (it == s.table.constEnd() && needsSimplifying(core))
        it = s.table.constFind(core.simplified());
    if (it == s.table.constEnd())
        return text;
    return text.left(begin) + *it + text.mid(end);
}

QString tr(const char *utf8Text)
{
    return translate(QString::fromUtf8(utf8Text));
}

// A language that exists only as a file, outside these five, gets the Russian variant.
QString pick(const char *ru, const char *en, const char *be, const char *kk, const char *zhHans)
{
    const QString language = currentLanguage();
    if (language == QLatin1String("en"))
        return QString::fromUtf8(en);
    if (language == QLatin1String("be"))
        return QString::fromUtf8(be);
    if (language == QLatin1String("kk"))
        return QString::fromUtf8(kk);
    if (language == QLatin1String("zh-Hans"))
        return QString::fromUtf8(zhHans);
    return QString::fromUtf8(ru);
}

QString lineLabel(int line)
{
    return pick("Строка %1", "Line %1", "Радок %1", "%1-жол", "第 %1 行").arg(line);
}

void passLanguage(QProcessEnvironment &environment)
{
    const QString language = currentLanguage();
    if (language == QLatin1String("ru")) {
        // The environment may already hold these variables; left in place they would switch the
        // child to another language.
        environment.remove(QStringLiteral("KELVARIS_MESSAGES"));
        environment.remove(QStringLiteral("KELVARIS_UI_LANGUAGE"));
        return;
    }
    environment.insert(QStringLiteral("KELVARIS_MESSAGES"),
                       languageDirectory().filePath(language + QStringLiteral(".json")));
    environment.insert(QStringLiteral("KELVARIS_UI_LANGUAGE"), language);
}

QList<QPair<QString, QString>> availableLanguages()
{
    QList<QPair<QString, QString>> list{{QStringLiteral("ru"), QStringLiteral("Русский")}};
    const QFileInfoList files = languageDirectory().entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        const QString tag = info.completeBaseName();
        if (tag == QLatin1String("ru"))
            continue;
        const QJsonObject file = loadLanguageFile(tag);
        const QString nativeName = file.value(QLatin1String("nativeName")).toString();
        const QJsonValue messages = file.value(QLatin1String("messages"));
        if (!nativeName.isEmpty() && messages.isObject() && !messages.toObject().isEmpty())
            list.append({tag, nativeName});
    }
    return list;
}

// Frees the State, so no reference obtained from state() may still be in use. The next request
// detects the language again.
void resetForTests()
{
    QMutexLocker lock(&g_stateMutex);
    delete g_state.exchange(nullptr);
}

Translator::Translator(QObject *parent)
    : QTranslator(parent)
{}

Translator::~Translator() = default;

// Context, disambiguation and n are ignored: one entry serves a source text everywhere. The null
// string for a missing entry makes Qt go on to its next translator or to the source text.
QString Translator::translate(const char *context, const char *sourceText, const char *disambiguation, int n) const
{
    if (!sourceText)
        return {};
    const State &s = state();
    if (s.messages.isEmpty())
        return {};
    return s.table.value(QString::fromUtf8(sourceText));
}

bool Translator::isEmpty() const
{
    return state().messages.isEmpty();
}

} // namespace studio::Localization
