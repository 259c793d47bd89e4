/*
 * Checks which translators RussianTranslation::install adds and what they answer, for Russian and
 * for another language. The cases that install first create a Language object, which sets up a
 * scratch installation and language setting, and only then call install. The translators become
 * direct children of the application, where named finds them by object name. Since that state
 * belongs to the whole process, the destructor of Language removes it again before the next case.
 */
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/RussianTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace studio;

namespace {

// One language for one case: a scratch installation and profile, and no
// translators left over from an earlier case.
class Language
{
public:
    // Directory, setting and language file must all be in place before resetForTests, so that
    // Localization starts over from them. The tag names the file too: "be" is written to
    // resources/i18n/be.json. An empty file argument writes none.
    Language(const QString &tag, const QByteArray &file = QByteArray())
    {
        QDir(m_dir.path()).mkpath("resources/i18n");
        setInstallationDirectoryForTests(m_dir.path());
        // setPath affects only QSettings objects created later, so it has to precede the write on
        // the next line.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        QSettings().setValue("ui/language", tag);
        if (!file.isEmpty()) {
            // The file object ends with this block, which closes it and puts its content on disk
            // before Localization is reset.
            QFile f(m_dir.filePath("resources/i18n/" + tag + ".json"));
            if (f.open(QIODevice::WriteOnly))
                f.write(file);
        }
        Localization::resetForTests();
    }
    ~Language()
    {
        // A QTranslator removes itself from the application when destroyed, so deleting it also
        // uninstalls it. The list is collected first, since deleting children changes the
        // application's child list.
        const auto translators =
            QCoreApplication::instance()->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly);
        for (QTranslator *t : translators)
            delete t;
        // m_dir is destroyed only after this body, so the scratch directory still exists while the
        // override is cleared.
        setInstallationDirectoryForTests(QString());
        Localization::resetForTests();
    }

private:
    QTemporaryDir m_dir;
};

// Gives null when no such translator is installed; the cases use that to check for absence as
// well.
QTranslator *named(const char *name)
{
    return QCoreApplication::instance()->findChild<QTranslator *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

} // namespace

class RussianTranslationTest : public QObject
{
    Q_OBJECT
private slots:
    // The default QSettings constructor used in Language finds its store through these two names,
    // so they are set before any case runs.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
    }

    void russianInstallsBothOnce()
    {
        Language ru("ru");
        RussianTranslation::install();
        QVERIFY(named("kelvarisRussianDialogFallback"));
        QVERIFY(named("kelvarisRussianQtTranslation"));
        QVERIFY(!named("kelvarisRussianQtTranslation")->isEmpty());
        RussianTranslation::install();
        // The second install must add nothing, which leaves two translators. The ampersand in the
        // next result shows who answered: Qt's catalogue keeps the mnemonic as "&Да", while the
        // fallback's texts have none.
        QCOMPARE(
            QCoreApplication::instance()->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
        // Qt's catalogue answers first.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("&Да"));
        // What the catalogue lacks, the fallback answers.
        QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Date Modified"), QString("Дата изменения"));
    }

    // An empty expected text means the fallback has no answer. Both context and source count:
    // "Cancel" under QColorDialog finds nothing. Case counts too: "All Files (*)" and "All files
    // (*)" are found, "all files (*)" is not.
    void fallbackTable_data()
    {
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("OK in Cyrillic") << QByteArray("QPlatformTheme") << QByteArray("OK") << "ОК";
        QTest::newRow("mnemonic dropped") << QByteArray("QMessageBox") << QByteArray("&Yes") << "Да";
        QTest::newRow("mnemonic inside") << QByteArray("QDialogButtonBox") << QByteArray("Save &All")
                                         << "Сохранить всё";
        QTest::newRow("file dialog") << QByteArray("QFileDialog") << QByteArray("Date Modified") << "Дата изменения";
        QTest::newRow("upper case Files")
            << QByteArray("QFileDialog") << QByteArray("All Files (*)") << "Все файлы (*)";
        QTest::newRow("lower case files")
            << QByteArray("QFileDialog") << QByteArray("All files (*)") << "Все файлы (*)";
        QTest::newRow("other case missing") << QByteArray("QFileDialog") << QByteArray("all files (*)") << "";
        QTest::newRow("line feed text") << QByteArray("QFileDialog")
                                        << QByteArray("%1 already exists.\nDo you want to replace it?")
                                        << "%1 уже существует.\nЗаменить файл?";
        QTest::newRow("text field menu") << QByteArray("QLineEdit") << QByteArray("Select All") << "Выделить всё";
        QTest::newRow("spin box") << QByteArray("QAbstractSpinBox") << QByteArray("&Undo") << "Отменить";
        QTest::newRow("text control") << QByteArray("QWidgetTextControl") << QByteArray("Copy &Link Location") << "";
        QTest::newRow("colour dialog never") << QByteArray("QColorDialog") << QByteArray("Cancel") << "";
        QTest::newRow("unknown text") << QByteArray("QMessageBox") << QByteArray("Show Details...") << "";
    }
    void fallbackTable()
    {
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(QString, expected);
        Language ru("ru");
        RussianTranslation::install();
        // The fallback is asked directly, because QCoreApplication::translate could take the
        // answer from Qt's catalogue and hide a gap in the table.
        QTranslator *fallback = named("kelvarisRussianDialogFallback");
        QVERIFY(fallback);
        QVERIFY(!fallback->isEmpty());
        QCOMPARE(fallback->translate(context.constData(), source.constData()), expected);
        // A null context or source must give an empty text and not be read as a string.
        QVERIFY(fallback->translate(nullptr, source.constData()).isEmpty());
        QVERIFY(fallback->translate(context.constData(), nullptr).isEmpty());
    }

    // Another language routes the Russian text through its language file.
    void otherLanguageUsesItsFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("be translates Отмена")
            << QByteArray("{\"language\":\"be\",\"messages\":{\"Отмена\":\"Скасаваць\"}}") << "Скасаваць";
        QTest::newRow("be without it") << QByteArray("{\"language\":\"be\",\"messages\":{\"Да\":\"Так\"}}") << "";
        QTest::newRow("be without messages") << QByteArray("{\"language\":\"be\"}") << "";
    }
    void otherLanguageUsesItsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, cancel);
        Language be("be", file);
        QCOMPARE(Localization::currentLanguage(), QString("be"));
        RussianTranslation::install();
        QVERIFY(named("kelvarisRussianDialogFallback"));
        // Qt's Russian catalogue must stay out here, or its Russian texts would appear in a
        // program set to another language.
        QVERIFY(!named("kelvarisRussianQtTranslation"));
        // The lookup takes two steps: "&Cancel" gives "Отмена", which the language file turns into
        // "Скасаваць". If the file lacks that entry the answer is empty, not Russian, and Qt then
        // shows the source text "&Cancel".
        QCOMPARE(named("kelvarisRussianDialogFallback")->translate("QDialogButtonBox", "&Cancel"), cancel);
        QCOMPARE(QCoreApplication::translate("QDialogButtonBox", "&Cancel"), cancel.isEmpty() ? "&Cancel" : cancel);
    }

    // A path starting with ":/" is read from resources built into the program, so no installed
    // file is needed. The translator is loaded but not installed, which leaves the application
    // unchanged.
    void catalogueIsCompiledIn()
    {
        QVERIFY(QFile::exists(":/translations/qtbase_ru.qm"));
        QTranslator t;
        QVERIFY(t.load(":/translations/qtbase_ru.qm"));
    }
};

QTEST_GUILESS_MAIN(RussianTranslationTest)
#include "tst_RussianTranslation.moc"
