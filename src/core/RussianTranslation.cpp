/*
 * Translates the standard texts of Qt's own dialogs through up to two translators installed on the
 * application. Qt asks the most recently installed translator first, so the qtbase catalogue, when
 * loaded, answers before the built-in table, which fills the gaps. The table turns English source
 * text into Russian, and the Russian text in turn serves as the lookup key when another language
 * is current. install() needs an existing QCoreApplication, which becomes the parent of the
 * translators.
 */
#include "core/RussianTranslation.h"

#include "core/Localization.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QTranslator>

namespace studio::RussianTranslation {

namespace {

// Limits the table to these Qt classes, so that short words such as "File" or "Open" in other
// contexts are left alone. A name must equal the context that Qt passes, letter for letter.
const QSet<QByteArray> &contexts()
{
    static const QSet<QByteArray> set{"QPlatformTheme", "QDialogButtonBox", "QFileDialog",        "QFileSystemModel",
                                      "QMessageBox",    "QLineEdit",        "QWidgetTextControl", "QAbstractSpinBox"};
    return set;
}

// Built once, on first use. Lookup is by exact text, hence both "OK" and "Ok", and both "All Files
// (*)" and "All files (*)". A new key must be written without '&' and keep %1 and line breaks as
// in Qt's source text; the translation needs its %1 too, because the value is filled in after
// translating.
const QHash<QString, QString> &texts()
{
    static const QHash<QString, QString> table = [] {
        static const char *const pairs[][2] = {
            {"OK", "ОК"},
            {"Ok", "ОК"},
            {"Save", "Сохранить"},
            {"Save All", "Сохранить всё"},
            {"Open", "Открыть"},
            {"Cancel", "Отмена"},
            {"Close", "Закрыть"},
            {"Apply", "Применить"},
            {"Reset", "Сбросить"},
            {"Help", "Справка"},
            {"Yes", "Да"},
            {"No", "Нет"},
            {"Yes to All", "Да для всех"},
            {"No to All", "Нет для всех"},
            {"Abort", "Прервать"},
            {"Retry", "Повторить"},
            {"Ignore", "Пропустить"},
            {"Restore Defaults", "Восстановить по умолчанию"},
            {"Discard", "Не сохранять"},
            {"Choose", "Выбрать"},
            {"Select", "Выбрать"},
            {"Select Folder", "Выбрать папку"},
            {"Choose Directory", "Выбрать папку"},
            {"Directory:", "Папка:"},
            {"Look in:", "Папка:"},
            {"File name:", "Имя файла:"},
            {"Files of type:", "Тип файлов:"},
            {"Save as type:", "Тип файла:"},
            {"Folder name:", "Имя папки:"},
            {"All Files", "Все файлы"},
            {"All Files (*)", "Все файлы (*)"},
            {"All Files (*.*)", "Все файлы (*.*)"},
            {"All files (*)", "Все файлы (*)"},
            {"Back", "Назад"},
            {"Forward", "Вперёд"},
            {"Parent Directory", "На уровень вверх"},
            {"List View", "Список"},
            {"Detail View", "Подробно"},
            {"Create New Folder", "Создать папку"},
            {"New Folder", "Новая папка"},
            {"Show hidden files", "Показать скрытые файлы"},
            {"Rename", "Переименовать"},
            {"Delete", "Удалить"},
            {"Name", "Имя"},
            {"Size", "Размер"},
            {"Kind", "Тип"},
            {"Type", "Тип"},
            {"Date Modified", "Дата изменения"},
            {"File", "Файл"},
            {"Folder", "Папка"},
            {"Directory", "Папка"},
            {"My Computer", "Компьютер"},
            {"Computer", "Компьютер"},
            {"This PC", "Этот компьютер"},
            {"Network", "Сеть"},
            {"Shortcut", "Ярлык"},
            {"Recent Places", "Недавние папки"},
            {"Undo", "Отменить"},
            {"Redo", "Повторить"},
            {"Cut", "Вырезать"},
            {"Copy", "Копировать"},
            {"Paste", "Вставить"},
            {"Select All", "Выделить всё"},
            {"%1 already exists.\nDo you want to replace it?", "%1 уже существует.\nЗаменить файл?"},
            {"File not found.\nPlease verify the correct file name was given.",
             "Файл не найден.\nПроверь правильность имени файла."},
            {"Directory not found.\nPlease verify the correct directory name was given.",
             "Папка не найдена.\nПроверь правильность имени папки."},
            {"Could not create directory.\n%1", "Не удалось создать папку.\n%1"},
        };
        QHash<QString, QString> hash;
        for (const auto &pair : pairs)
            hash.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return hash;
    }();
    return table;
}

// Answers the commonest words of Qt's dialogs that the catalogue may lack.
class DialogTranslator : public QTranslator
{
public:
    explicit DialogTranslator(QObject *parent)
        : QTranslator(parent)
    {}
    ~DialogTranslator() override = default;

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        // A null string tells Qt that this translator has no answer, so it tries the next one and
        // in the end shows the source text.
        if (!context || !sourceText)
            return {};
        if (!contexts().contains(QByteArray(context)))
            return {};
        // Mnemonic marks would defeat the exact lookup: "&Save" becomes "Save" and finds its row.
        // The text returned has no mnemonic.
        const QString source = QString::fromUtf8(sourceText).remove(QLatin1Char('&'));
        const QString russian = texts().value(source);
        if (russian.isEmpty())
            return {};
        // The language is read on each call, so the answer follows whatever is current at that
        // moment.
        if (Localization::currentLanguage() == QLatin1String("ru"))
            return russian;
        return Localization::lookup(russian);
    }

    // A QTranslator without a loaded file reports itself empty; this one answers from its table
    // instead.
    bool isEmpty() const override { return false; }
};

} // namespace

void install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The object name marks an earlier installation, so a repeated call does not stack a second
    // translator. It also means the catalogue is chosen once, by the language current at the first
    // call that finds an application.
    if (app->findChild<QTranslator *>(QStringLiteral("kelvarisRussianDialogFallback"), Qt::FindDirectChildrenOnly))
        return;

    auto *fallback = new DialogTranslator(app);
    fallback->setObjectName(QStringLiteral("kelvarisRussianDialogFallback"));
    // Must come before the catalogue is installed: in the reverse order the short table would be
    // asked first and override it.
    QCoreApplication::installTranslator(fallback);

    if (Localization::currentLanguage() == QLatin1String("ru")) {
        auto *catalogue = new QTranslator(app);
        catalogue->setObjectName(QStringLiteral("kelvarisRussianQtTranslation"));
        // If the catalogue cannot be loaded it is deleted at once, and the table works alone.
        if (catalogue->load(QStringLiteral(":/translations/qtbase_ru.qm")))
            QCoreApplication::installTranslator(catalogue);
        else
            delete catalogue;
    }
}

} // namespace studio::RussianTranslation
