/*
 * Drives the localization functions through Qt Test, mostly against language files that the cases
 * write themselves. Except for the two checks of the shipped English file, a case builds an
 * Installation, puts JSON files and a language choice into it, and then asks the library what it
 * detects or translates. The installation directory, the QSettings search paths and the
 * localization state are shared by the whole process, so Installation points them at its scratch
 * folder and resets them again when it goes. Files and settings are written before the first query
 * of a case. The last two cases read en.json and some sources under KV_SOURCE_DIR instead.
 */
#include "core/InstallerComponent.h"
#include "core/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace studio;
namespace L = studio::Localization;

namespace {

// A scratch installation folder and a scratch user profile for one case.
class Installation
{
public:
    // Creates the folders first, because writeFile opens files but makes no directories. The
    // localization state is reset last, once the installation and settings paths already point at
    // the scratch folder.
    Installation()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("resources/i18n"));
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        setInstallationDirectoryForTests(m_dir.path());
        // QSettings::setPath does not affect QSettings objects that already exist, so this has to
        // run before setUserLanguage creates one. The native and the INI format are both
        // redirected to the scratch config folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("config"));
        L::resetForTests();
    }
    // Runs before m_dir is destroyed, so the process stops pointing at the folder while it still
    // exists. The reset keeps one row's language from reaching the next.
    ~Installation()
    {
        setInstallationDirectoryForTests(QString());
        L::resetForTests();
    }

    // Replaces any earlier content, and the data is on disk when the helper returns because f
    // closes on leaving the scope. QVERIFY expands to a plain return on failure, so the helper
    // must return void.
    void writeFile(const QString &relative, const QByteArray &data) const
    {
        QFile f(m_dir.filePath(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // The file name and the "language" value inside the object are given separately, so that a
    // case can make them disagree, as listsLanguages does with de.old and de.
    void writeLanguage(const QString &fileTag, const QJsonObject &object) const
    {
        writeFile("resources/i18n/" + fileTag + ".json", QJsonDocument(object).toJson());
    }
    QString installation() const { return m_dir.path(); }
    // The temporary QSettings finds its file through the organization and application names from
    // initTestCase, and writes the value out when it is destroyed at the end of the statement.
    void setUserLanguage(const QString &tag) const { QSettings().setValue("ui/language", tag); }
    void setInstallerLanguage(const QString &tag) const
    {
        // The ini lies in the root of the installation folder, not in config. For the tag en its
        // text is a [Localization] section with the line Language=en.
        writeFile("Kelvaris.install.ini", "[Localization]\nLanguage=" + tag.toUtf8() + "\n");
    }

private:
    // Owns the folder and deletes it with everything in it when the Installation ends, so paths
    // taken from installation() must not outlive the object.
    QTemporaryDir m_dir;
};

// Leaves the "messages" key out altogether when the map is empty, so passing {} gives a file
// without messages rather than one with an empty object. An empty nativeName is still written.
QJsonObject languageFile(const QString &tag, const QJsonObject &messages, const QString &nativeName = "Name")
{
    QJsonObject o{{"language", tag}, {"nativeName", nativeName}};
    if (!messages.isEmpty())
        o.insert("messages", messages);
    return o;
}

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data fills the
// table for the slot of the same name without the ending, which then runs once per row.
class LocalizationTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before all cases. Without these names a default-constructed QSettings has no file
    // to work with.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
    }

    void detectsLanguage_data()
    {
        QTest::addColumn<QString>("installer"); // empty: no ini
        QTest::addColumn<QString>("user");      // empty: no ui/language
        QTest::addColumn<QString>("fileTag");   // empty: no language file
        QTest::addColumn<QByteArray>("fileData");
        QTest::addColumn<QString>("expected");

        // Both are valid files, but only en carries a translation; de shows that a file without
        // messages is still enough to select its language.
        const QByteArray en = "{\"language\":\"en\",\"nativeName\":\"English\",\"messages\":{\"Да\":\"Yes\"}}";
        const QByteArray de = "{\"language\":\"de\",\"nativeName\":\"Deutsch\"}";
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << "" << QByteArray() << "ru";
        QTest::newRow("user en") << ""
                                 << "en"
                                 << "en" << en << "en";
        QTest::newRow("installer en is the default") << "en"
                                                     << ""
                                                     << "en" << en << "en";
        // The choice of ru has to hold even though the installer names en and en.json is there to
        // be used.
        QTest::newRow("user wins over installer") << "en"
                                                  << "ru"
                                                  << "en" << en << "ru";
        // The file exists and names the same tag as the setting, so it is the spelling of the tag
        // that leads back to ru.
        QTest::newRow("capitals refused") << ""
                                          << "EN"
                                          << "EN" << QByteArray("{\"language\":\"EN\"}") << "ru";
        QTest::newRow("no file") << ""
                                 << "de"
                                 << "" << QByteArray() << "ru";
        // The tag inside the file is compared with regard to case: DE does not answer for de.
        QTest::newRow("file names another tag") << ""
                                                << "de"
                                                << "de" << QByteArray("{\"language\":\"DE\"}") << "ru";
        QTest::newRow("file without messages counts") << ""
                                                      << "de"
                                                      << "de" << de << "de";
        // The object is never closed, so the text does not parse and the language counts as not
        // available.
        QTest::newRow("damaged file") << ""
                                      << "de"
                                      << "de" << QByteArray("{\"language\":\"de\",") << "ru";
        // This is valid JSON, but the root has to be an object; an array holding the right object
        // is not enough.
        QTest::newRow("array file") << ""
                                    << "de"
                                    << "de" << QByteArray("[{\"language\":\"de\"}]") << "ru";
        QTest::newRow("empty file") << ""
                                    << "de"
                                    << "de" << QByteArray() << "ru";
        // Capitals and a hyphen are accepted here, unlike the all-capital EN above, so tags must
        // not simply be compared with a lower-case copy.
        QTest::newRow("region tag") << ""
                                    << "zh-Hans"
                                    << "zh-Hans"
                                    << QByteArray("{\"language\":\"zh-Hans\",\"messages\":{\"Да\":\"是\"}}")
                                    << "zh-Hans";
        QTest::newRow("path in tag refused") << ""
                                             << "../en"
                                             << "en" << en << "ru";
    }
    void detectsLanguage()
    {
        QFETCH(QString, installer);
        QFETCH(QString, user);
        QFETCH(QString, fileTag);
        QFETCH(QByteArray, fileData);
        QFETCH(QString, expected);
        Installation inst;
        if (!installer.isEmpty())
            inst.setInstallerLanguage(installer);
        if (!user.isEmpty())
            inst.setUserLanguage(user);
        // An empty fileTag writes nothing, while a fileTag with empty fileData writes a file of
        // zero bytes. That is the difference between the rows "no file" and "empty file".
        if (!fileTag.isEmpty())
            inst.writeFile("resources/i18n/" + fileTag + ".json", fileData);
        QCOMPARE(L::detectLanguage(), expected);
        QCOMPARE(L::currentLanguage(), expected);
        // Russian is the language of the source texts, so it needs no table and messages() stays
        // empty.
        if (expected == "ru")
            QVERIFY(L::messages().isEmpty());
    }

    void oversizedFileRefused()
    {
        Installation inst;
        // The JSON is well formed and would select en if it were small. The padding of 8 * 1024 *
        // 1024 = 8388608 characters alone makes 8 MiB and the rest takes the file just past it, so
        // only the size can be the reason for refusal.
        QByteArray big = "{\"language\":\"en\",\"messages\":{\"Да\":\"Yes\"},\"pad\":\"";
        big += QByteArray(8 * 1024 * 1024, 'x');
        big += "\"}";
        inst.writeFile("resources/i18n/en.json", big);
        inst.setUserLanguage("en");
        QVERIFY(L::loadLanguageFile("en").isEmpty());
        QCOMPARE(L::currentLanguage(), QString("ru"));
        // With the file refused, the text comes back as it was passed in.
        QCOMPARE(L::tr("Да"), QString("Да"));
    }

    // The rows fix the order of the search: the text as given, then without outer white space,
    // then with inner runs of white space reduced to one blank. The outer white space of the
    // source is put back around a translation found in the second or third way.
    void translatesKeepingOuterSpace_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "Готово"
                               << "Done";
        QTest::newRow("outer space and line feed") << " Готово\n"
                                                   << " Done\n";
        QTest::newRow("trailing blanks, trimmed core") << "Готово   "
                                                       << "Done   ";
        // White space here means the Unicode kind: the no-break space and the line separator
        // U+2028 are set aside and restored just like a tab.
        QTest::newRow("no-break space and tab") << "\u00a0\tГотово\u2028"
                                                << "\u00a0\tDone\u2028";
        QTest::newRow("simplified core") << "Открыть  проект"
                                         << "Open project";
        // The leading line feed and the final blank are kept, while the blank, line feed and blank
        // between the words shrink to one blank, which gives the key "Открыть проект".
        QTest::newRow("simplified core with line break") << "\nОткрыть \n проект "
                                                         << "\nOpen project ";
        // The table holds this text both with and without its blanks. The exact key gives
        // "<cancel>"; trimming first would have given " Cancel ".
        QTest::newRow("exact wins over trimmed") << " Отмена "
                                                 << "<cancel>";
        // An empty value counts as no translation, so an unfinished entry shows Russian instead of
        // a blank label.
        QTest::newRow("empty translation stays Russian") << "Пусто"
                                                         << "Пусто";
        QTest::newRow("not a string stays Russian") << "Число"
                                                    << "Число";
        QTest::newRow("unknown text") << "  Нет такого  "
                                      << "  Нет такого  ";
        QTest::newRow("empty text") << ""
                                    << "";
        QTest::newRow("only space") << "   "
                                    << "   ";
    }
    void translatesKeepingOuterSpace()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        Installation inst;
        inst.writeLanguage("en", languageFile("en", QJsonObject{{"Готово", "Done"},
                                                                {"Открыть проект", "Open project"},
                                                                {"Отмена", "Cancel"},
                                                                {" Отмена ", "<cancel>"},
                                                                {"Пусто", ""},
                                                                {"Число", 5}}));
        inst.setUserLanguage("en");
        QCOMPARE(L::translate(source), expected);
        // tr takes UTF-8 bytes where translate takes a QString; both must give the same result for
        // each row.
        QCOMPARE(L::tr(source.toUtf8().constData()), expected);
    }

    // The first argument of lookup is a key for one place in the interface, the second the text
    // shared with other places. In Russian the shared text is shown, so the addition "(поле)"
    // never reaches the user.
    void ownKeyFallsBackToSharedText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English with the own entry") << "en"
                                                    << "Load";
        QTest::newRow("English without it") << "xx"
                                            << "Upload";
        QTest::newRow("Russian") << "ru"
                                 << "Загрузить";
    }
    void ownKeyFallsBackToSharedText()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        Installation inst;
        inst.writeLanguage("en",
                           languageFile("en", QJsonObject{{"Загрузить", "Upload"}, {"Загрузить (поле)", "Load"}}));
        // xx lacks the own key, so the lookup has to go on to the shared entry and give "Upload".
        inst.writeLanguage("xx", languageFile("xx", QJsonObject{{"Загрузить", "Upload"}}));
        inst.setUserLanguage(language);
        QCOMPARE(L::lookup("Загрузить (поле)", "Загрузить"), expected);
    }

    // A language without messages can be in use and still be left out of the list of choices.
    // Plain texts then stay Russian, while lineLabel speaks English because its wording does not
    // come from the file.
    void languageWithoutMessages()
    {
        Installation inst;
        inst.writeLanguage("en", languageFile("en", {}, "English"));
        inst.setUserLanguage("en");
        QCOMPARE(L::currentLanguage(), QString("en"));
        QVERIFY(L::messages().isEmpty());
        QCOMPARE(L::tr("Готово"), QString("Готово"));
        QCOMPARE(L::lineLabel(5), QString("Line 5"));
        const auto languages = L::availableLanguages();
        QCOMPARE(languages.size(), 1);
        QCOMPARE(languages.first().first, QString("ru"));
        L::Translator translator;
        QVERIFY(translator.isEmpty());
        // An empty answer tells Qt that this translator has nothing, so Qt goes on to other
        // translators or to the source text.
        QVERIFY(translator.translate("QMessageBox", "Готово").isEmpty());
    }

    // A child process learns the language file and tag; in Russian it gets
    // neither, even when the studio itself was started with them set.
    void passesLanguageToChildProcesses_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("passed");
        QTest::newRow("en") << "en" << true;
        QTest::newRow("ru") << "ru" << false;
        QTest::newRow("de without a file") << "de" << false;
    }
    void passesLanguageToChildProcesses()
    {
        QFETCH(QString, tag);
        QFETCH(bool, passed);
        Installation inst;
        inst.writeLanguage("en", languageFile("en", QJsonObject{{"Готово", "Done"}}));
        inst.setUserLanguage(tag);
        // A default-constructed environment is empty, so it holds just the three variables set
        // below. The two KELVARIS values play the part of leftovers from a parent process.
        QProcessEnvironment environment;
        environment.insert("KELVARIS_MESSAGES", "/inherited/ru.json");
        environment.insert("KELVARIS_UI_LANGUAGE", "xx");
        environment.insert("PATH", "/usr/bin");
        L::passLanguage(environment);
        QCOMPARE(environment.value("PATH"), QString("/usr/bin"));
        // For en the old values are replaced; for ru, and for de which falls back to ru, both
        // variables must be gone and not merely left as they were. PATH is not touched in either
        // case.
        QCOMPARE(environment.contains("KELVARIS_MESSAGES"), passed);
        QCOMPARE(environment.contains("KELVARIS_UI_LANGUAGE"), passed);
        if (passed) {
            QCOMPARE(environment.value("KELVARIS_MESSAGES"),
                     QDir(inst.installation()).filePath("resources/i18n/" + tag + ".json"));
            QCOMPARE(environment.value("KELVARIS_UI_LANGUAGE"), tag);
        }
    }

    void picksBuiltInVariant_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ru") << "ru"
                            << "Строка 12";
        QTest::newRow("en") << "en"
                            << "Line 12";
        QTest::newRow("be") << "be"
                            << "Радок 12";
        QTest::newRow("kk without message") << "kk"
                                            << "12-жол";
        QTest::newRow("zh-Hans") << "zh-Hans"
                                 << "第 12 行";
        // A file for de is written and selected, yet there is no built-in German wording, so the
        // Russian one is used.
        QTest::newRow("de falls back to Russian") << "de"
                                                  << "Строка 12";
    }
    void picksBuiltInVariant()
    {
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        Installation inst;
        // The file translates the Russian source; the picker must not use it.
        inst.writeLanguage(tag, languageFile(tag, QJsonObject{{"Строка %1", "WRONG %1"}}));
        inst.setUserLanguage(tag);
        QCOMPARE(L::lineLabel(12), expected);
    }

    void listsLanguages()
    {
        Installation inst;
        const QJsonObject some{{"Да", "x"}};
        inst.writeLanguage("zh-Hans", languageFile("zh-Hans", some, "简体中文"));
        inst.writeLanguage("en", languageFile("en", some, "English"));
        // A dot in the tag is allowed as long as the file names the same tag, so this one is
        // listed, while de.old below is not.
        inst.writeLanguage("en.backup", languageFile("en.backup", some, "Backup"));
        inst.writeLanguage("de.old", languageFile("de", some, "Alt"));   // names another tag
        inst.writeLanguage("ru", languageFile("ru", some, "Русский 2")); // the source language
        inst.writeLanguage("kk", languageFile("kk", some, ""));          // no native name
        inst.writeLanguage("be", languageFile("be", {}, "Беларуская"));  // no messages
        // A directory whose name ends in .json must not be taken for a language file.
        QDir(inst.installation()).mkpath("resources/i18n/dir.json");
        // Russian comes first under its built-in name, not the "Русский 2" from the file. Note
        // that en.backup stands before en, which a plain sort by tag would not give.
        const QList<QPair<QString, QString>> expected{
            {"ru", "Русский"}, {"en.backup", "Backup"}, {"en", "English"}, {"zh-Hans", "简体中文"}};
        QCOMPARE(L::availableLanguages(), expected);
    }

    void translatorAnswersQt()
    {
        Installation inst;
        inst.writeLanguage("en", languageFile("en", QJsonObject{{"Отмена", "Cancel"}, {"Пусто", ""}}));
        inst.setUserLanguage("en");
        auto translator = std::make_unique<L::Translator>();
        QVERIFY(!translator->isEmpty());
        QCOMPARE(translator->translate("Any", "Отмена"), QString("Cancel"));
        QVERIFY(translator->translate("Any", " Отмена").isEmpty()); // no white-space rule here
        QVERIFY(translator->translate("Any", nullptr).isEmpty());
        QVERIFY(translator->translate("Any", "Пусто").isEmpty());
        // Qt does not take ownership of an installed translator, so it is removed again below
        // before the unique_ptr frees it.
        QCoreApplication::installTranslator(translator.get());
        QCOMPARE(QCoreApplication::translate("InstalledComponents", "Отмена"), QString("Cancel"));
        QCOMPARE(L::lookup("Отмена"), QString("Cancel"));
        // lookup hands back the empty entry as it is, whereas translate and tr replace an empty
        // entry with the source text.
        QCOMPARE(L::lookup("Пусто"), QString());
        QCoreApplication::removeTranslator(translator.get());
    }

    // Every fixed text of start-up and the main window has its English form.
    void shippedEnglishCoversStartUp()
    {
        QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject messages = QJsonDocument::fromJson(file.readAll()).object().value("messages").toObject();
        // Takes the first literal after tr( or translate(, stepping over the "InstalledComponents"
        // context if present. From tr("Отмена") it captures Отмена. The word boundary keeps names
        // that merely end in tr, such as str(, from matching.
        static const QRegularExpression literal(
            QStringLiteral("\\b(?:tr|translate)\\((?:\"InstalledComponents\", )?\"([^\"]+)\""));
        const QStringList sources{"src/main.cpp", "src/mainwindow/MainWindow.cpp", "src/mainwindow/OwnershipNotice.cpp",
                                  "src/core/InstallerComponent.cpp"};
        int found = 0;
        for (const QString &relative : sources) {
            QFile source(QStringLiteral(KV_SOURCE_DIR "/") + relative);
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(source.readAll());
            for (auto it = literal.globalMatch(text); it.hasNext();) {
                const QString russian = it.next().captured(1);
                QVERIFY2(messages.contains(russian), qPrintable(relative + ": " + russian));
                ++found;
            }
        }
        // Guards against an empty success: if the pattern stopped matching the sources, the loop
        // would check nothing and still pass.
        QVERIFY(found >= 8);
    }

    // The English file shipped with the studio is well formed and complete in form.
    void shippedEnglishFile()
    {
        QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("language").toString(), QString("en"));
        QCOMPARE(object.value("nativeName").toString(), QString("English"));
        const QJsonObject messages = object.value("messages").toObject();
        QVERIFY(!messages.isEmpty());
        for (auto it = messages.begin(); it != messages.end(); ++it) {
            // Values that are empty or not strings would leave their text in Russian at run time,
            // so neither may be shipped.
            QVERIFY2(it.value().isString() && !it.value().toString().isEmpty(), qPrintable(it.key()));
            // A key with outer white space could only be found by an exact match, since the later
            // steps of the search look for trimmed text.
            QVERIFY2(it.key() == it.key().trimmed(), qPrintable(it.key()));
        }
    }
};

// Supplies a main with a QCoreApplication but no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(LocalizationTest)
#include "tst_Localization.moc"
