// The Arduino reference in the English window: every shown text of the
// reference files has an English entry, and the help pages read English.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/reference/ArduinoReference.h"
#include "arduino/reference/ComponentReference.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTextDocument>

using namespace studio;
using namespace studio::arduino;

namespace {

// Ё and ё lie outside the А-Я and а-я ranges in Unicode, so they are listed separately.
const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
const QString kReference = QStringLiteral(KV_SOURCE_DIR "/resources/arduino/reference");

// A file that cannot be opened or parsed gives an empty object. The collectors then return empty
// lists, which the size check in everyShownTextHasAnEnglishEntry turns into a failure.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The Russian texts of a value: a string, or the strings of an array.
void addTexts(QStringList &keys, const QJsonValue &value)
{
    // Texts without a Cyrillic letter are skipped, as they need no translation, and repeated ones
    // are kept once. Numbers, objects and absent keys match neither branch and add nothing.
    if (value.isString()) {
        if (value.toString().contains(cyrillic) && !keys.contains(value.toString()))
            keys << value.toString();
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            addTexts(keys, element);
    }
}

// What the help pages and the command tree show of a command record; code
// ("snippet", "example", "signature") stays as written.
QStringList commandTexts(const QString &file)
{
    QStringList keys;
    for (const QJsonValue &v : readJson(kReference + u'/' + file).value(QLatin1String("commands")).toArray()) {
        const QJsonObject c = v.toObject();
        for (const char *key :
             {"title", "description", "category", "returns", "notes", "boardSupport", "sourceComment"})
            addTexts(keys, c.value(QLatin1String(key)));
        // A parameter is either an object with a "description" or a bare value; a bare string is
        // taken as the text itself.
        for (const QJsonValue &p : c.value(QLatin1String("parameters")).toArray())
            addTexts(keys, p.isObject() ? p.toObject().value(QLatin1String("description")) : p);
    }
    return keys;
}

QStringList componentTexts()
{
    QStringList keys;
    const QJsonObject components =
        readJson(kReference + QStringLiteral("/components.json")).value(QLatin1String("components")).toObject();
    // Iterating a QJsonObject yields its values, so the component types, which are the keys, are
    // not collected. The same holds for the pin names below.
    for (const QJsonValue &v : components) {
        const QJsonObject c = v.toObject();
        for (const char *key : {"summary", "connection", "power", "model", "notes"})
            addTexts(keys, c.value(QLatin1String(key)));
        for (const QJsonValue &pin : c.value(QLatin1String("pins")).toObject())
            addTexts(keys, pin);
        for (const QJsonValue &g : c.value(QLatin1String("pinGroups")).toArray())
            addTexts(keys, g.toObject().value(QLatin1String("description")));
        for (const QJsonValue &s : c.value(QLatin1String("sources")).toArray())
            addTexts(keys, s.toObject().value(QLatin1String("title")));
    }
    return keys;
}

// The page's own words: code and preformatted examples left out.
QString pageWords(const QString &html)
{
    // The \1 makes the closing tag match the opening one, the lazy .*? stops at the first such
    // tag, and the dot option lets an example span several lines. From "<code>a</code> text
    // <pre>b</pre>" just " text " remains.
    static const QRegularExpression code(QStringLiteral("<(pre|code)>.*?</\\1>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    // Going through a document drops the tags and the style block and decodes entities, leaving
    // the words a reader sees.
    QTextDocument document;
    document.setHtml(QString(html).remove(code));
    return document.toPlainText();
}

} // namespace

// The language is switched once for the whole class, and the tests rely on it; they read the
// reference and change no shared state.
class TestReferenceEnglish : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // The order matters: the translation file must be in place and the settings redirected and
    // written before Localization is reset, so that it starts afresh with English.
    void initTestCase()
    {
        // QFile::copy does not create folders, so the target folder has to exist first.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("resources/i18n")));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"),
                            m_dir.filePath(QStringLiteral("resources/i18n/en.json"))));
        setInstallationDirectoryForTests(m_dir.path());
        // Redirects both formats before the first write, so that where settings are kept in files
        // the language goes into the temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QSettings().setValue(QStringLiteral("ui/language"), QStringLiteral("en"));
        Localization::resetForTests();
        // If this fails, Qt Test does not run the test functions, which saves a long list of
        // misleading Russian texts.
        QCOMPARE(Localization::currentLanguage(), QStringLiteral("en"));
        resetArduinoReferenceForTests({kReference});
        resetComponentReferenceForTests({kReference + QStringLiteral("/components.json")});
    }

    // Drops the overrides, which point to a temporary folder that is deleted along with the test
    // object.
    void cleanupTestCase()
    {
        setInstallationDirectoryForTests(QString());
        Localization::resetForTests();
        resetArduinoReferenceForTests();
        resetComponentReferenceForTests();
    }

    void everyShownTextHasAnEnglishEntry_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("standard.json") << commandTexts(QStringLiteral("standard.json"));
        QTest::newRow("libraries.json") << commandTexts(QStringLiteral("libraries.json"));
        QTest::newRow("components.json") << componentTexts();
    }

    void everyShownTextHasAnEnglishEntry()
    {
        QFETCH(QStringList, keys);
        // An empty list would pass the loop below, so a renamed file or key has to fail here.
        QVERIFY(keys.size() > 50);
        QStringList missing;
        for (const QString &key : std::as_const(keys)) {
            // Judges the result, not the presence of a key: an English entry that still contains a
            // Russian letter is reported too.
            if (Localization::translate(key).contains(cyrillic))
                missing << key;
        }
        // Lists the missing texts together, so one run shows them all.
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no English entry for:\n") + missing.join(u'\n')));
    }

    void helpPagesReadEnglish_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }

    // Every command's and every component's help page, code aside.
    void helpPagesReadEnglish()
    {
        QFETCH(bool, light);
        QStringList faults;
        const QJsonArray commands = referenceCommands();
        // Guards against a reference that loaded nothing, which would leave no page to find fault
        // with.
        QVERIFY(commands.size() > 100);
        for (const QJsonValue &v : commands) {
            const QString words = pageWords(referenceHelpHtml(v.toObject(), light));
            if (words.contains(cyrillic))
                faults << v.toObject().value(QLatin1String("id")).toString() + QStringLiteral(": ")
                              + words.simplified();
        }
        // Counts the pages checked, for the same reason as the size check on the commands.
        int components = 0;
        for (const ComponentDefinition &d : componentCatalog()) {
            ++components;
            const QString words = pageWords(componentHelpHtml(d.type, light));
            if (words.contains(cyrillic))
                faults << d.type + QStringLiteral(": ") + words.simplified();
        }
        QVERIFY(components > 50);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The pin table's header is a pin, not a program's output.
    void pinTableHeaderNamesPins()
    {
        const QString html = componentHelpHtml(QStringLiteral("led"), true);
        QVERIFY2(html.contains(QStringLiteral("<th>Pin</th>")), qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("<th>Output</th>")));
        // The plain entry for the word stays "Output", so the table header cannot get its "Pin"
        // from this lookup.
        QCOMPARE(Localization::tr("Вывод"), QStringLiteral("Output"));
    }
};

QTEST_MAIN(TestReferenceEnglish)
#include "tst_referenceenglish.moc"
