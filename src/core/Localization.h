#pragma once

#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QTranslator>

namespace studio::Localization {

// The folder "resources/i18n" of the installation.
QDir languageDirectory();

// The language file of a tag as a JSON object; empty when it is missing,
// unreadable, larger than the size limit, malformed or names another language.
QJsonObject loadLanguageFile(const QString &tag);

// The language chosen by the settings and the language files, computed afresh.
QString detectLanguage();

// The language and its messages, computed once per run.
QString currentLanguage();
QJsonObject messages();

// The translation of exactly this key, or an empty string.
QString lookup(const QString &key);
// A text with an entry of its own (a key such as "Загрузить (поле)") where the
// current language has that entry, else the translation of the shared text.
QString lookup(const char *ownKey, const char *sharedText);

// The text in the current language; outer white space of the source is kept.
QString translate(const QString &text);
QString tr(const char *utf8Text);

// The variant of the current language among the five built into the program.
QString pick(const char *ru, const char *en, const char *be, const char *kk, const char *zhHans);

// "Строка %1" in the current language.
QString lineLabel(int line);

// Hands a child process the interface language: the path of the current
// language's file in KELVARIS_MESSAGES (whose "messages" translate the
// child's own Russian texts) and its tag in KELVARIS_UI_LANGUAGE; for
// Russian both are removed.
void passLanguage(QProcessEnvironment &environment);

// ("ru", "Русский") and every language file with messages, by file name.
QList<QPair<QString, QString>> availableLanguages();

// Drops the per-run language and message table so tests can change them.
void resetForTests();

// Answers Qt's own translation requests from the current message table.
class Translator : public QTranslator
{
    Q_OBJECT
public:
    explicit Translator(QObject *parent = nullptr);
    ~Translator() override;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override;
};

} // namespace studio::Localization
