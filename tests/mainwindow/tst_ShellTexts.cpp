// Every fixed text of the main window has its English form in the shipped
// message file.
#include "mainwindow/KeyboardShortcuts.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

// Reads the .cpp files directly inside src/mainwindow as plain text, collects the literals passed
// to tr( or translate(, and looks each one up among the keys of en.json. The shortcut table's
// texts are looked up the same way.
class ShellTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void everyTranslatedLiteralHasEnglish()
    {
        QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject messages = QJsonDocument::fromJson(file.readAll()).object().value("messages").toObject();
        // A literal is seen only when its quote directly follows the parenthesis or
        // QString::fromUtf8(, and of adjacent literals just the first is captured.
        static const QRegularExpression literal(
            QStringLiteral("\\b(?:tr|translate)\\((?:QString::fromUtf8\\()?\"([^\"]+)\""));
        const QDir folder(QStringLiteral(KV_SOURCE_DIR "/src/mainwindow"));
        int found = 0;
        for (const QString &name : folder.entryList({"*.cpp"}, QDir::Files)) {
            QFile source(folder.filePath(name));
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(source.readAll());
            for (auto it = literal.globalMatch(text); it.hasNext();) {
                QString russian = it.next().captured(1);
                // The source text holds a backslash and an n, while the parsed JSON key holds a
                // real newline.
                russian.replace("\\n", "\n");
                russian = russian.trimmed();
                QVERIFY2(messages.contains(russian), qPrintable(name + ": " + russian));
                ++found;
            }
        }
        // Without this floor, an empty folder or a pattern that matches nothing would pass.
        QVERIFY(found > 200);
        for (const auto &[keys, text] : studio::KeyboardShortcuts::entries())
            QVERIFY2(messages.contains(QString::fromUtf8(text)), text);
    }
};

QTEST_GUILESS_MAIN(ShellTextsTest)
#include "tst_ShellTexts.moc"
