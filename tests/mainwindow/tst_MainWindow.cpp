#include "TestServices.h"
#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "mainwindow/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

QMessageBox *notice(QWidget *window)
{
    return window->findChild<QMessageBox *>(QStringLiteral("mainWindowNotice"));
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Vantreel");
        QCoreApplication::setApplicationName("Kelvaris");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        setInstallationDirectoryForTests(m_dir.path());
    }
    void init() { QSettings().clear(); }

    void centralPages()
    {
        MainWindow window(testServices(), nullptr, false);
        QVERIFY(!window.isInteractive());
        QStackedWidget *stack = window.centralStack();
        QCOMPARE(window.centralWidget(), stack);
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->currentIndex(), int(MainWindow::HomePage));
        QCOMPARE(stack->widget(MainWindow::WorkspacePage), window.workspaceTabs());
        QVERIFY(MainWindow(testServices(), nullptr, true).isInteractive());
    }

    void windowIconIsCompiledIn()
    {
        const QIcon icon(QStringLiteral(":/icons/kelvaris.ico"));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(QSize(32, 32)).toImage().size(), QSize(32, 32));
    }

    void statusMessage()
    {
        MainWindow window(testServices());
        window.showStatusMessage("Проект сохранён");
        QCOMPARE(window.statusBar()->currentMessage(), QString("Проект сохранён"));
    }

    void themeFromSettings_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<bool>("light");
        QTest::addColumn<bool>("blue");
        QTest::newRow("dark blue") << "dark" << "blue" << false << true;
        QTest::newRow("light green") << "light" << "" << true << false;
    }
    void themeFromSettings()
    {
        QFETCH(QString, theme);
        QFETCH(QString, accent);
        QFETCH(bool, light);
        QFETCH(bool, blue);
        QSettings().setValue("ui/theme", theme);
        if (!accent.isEmpty())
            QSettings().setValue("ui/accent", accent);
        MainWindow window(testServices());
        QCOMPARE(isLightTheme(), light);
        QCOMPARE(isBlueAccent(), blue);
        QVERIFY(!qApp->styleSheet().contains('@'));
    }

    void englishShowsEnglish()
    {
        QDir(m_dir.path()).mkpath("resources/i18n");
        QFile::remove(m_dir.filePath("resources/i18n/en.json"));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"),
                            m_dir.filePath("resources/i18n/en.json")));
        QSettings().setValue("ui/language", "en");
        Localization::resetForTests();
        {
            MainWindow window(testServices());
            QStringList texts;
            for (QLabel *label : window.findChildren<QLabel *>())
                texts << label->text();
            QVERIFY2(texts.contains("Robotics studio"), qPrintable(texts.join('|')));
            window.show();
            window.openProject(m_dir.filePath("gone.kelvaris"));
            QCOMPARE(notice(&window)->windowTitle(), QString("Opening a project"));
        }
        QSettings().remove("ui/language");
        Localization::resetForTests();
    }

    void openProjectReportsItsFailure()
    {
        MainWindow window(testServices());
        window.show();
        QVERIFY(!window.openProject(m_dir.filePath("missing.kelvaris")));
        QMessageBox *box = notice(&window);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Открытие проекта"));
        QVERIFY(box->text().contains("missing.kelvaris"));
        QVERIFY(window.statusBar()->currentMessage().contains("missing.kelvaris"));
    }

    void arduinoNeedsItsComponent()
    {
        QFile ini(m_dir.filePath("Kelvaris.install.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Components]\nSchema=2\nSelected=16\n");
        ini.close();
        MainWindow window(testServices());
        window.show();
        window.openArduinoWorkspace(QString(), 0);
        QMessageBox *box = notice(&window);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Arduino — схемы"));
        QCOMPARE(box->text(), componentInstallHint(ComponentArduinoGroup));
        QFile::remove(ini.fileName());
    }

    void screenshotOfWholeWindow()
    {
        MainWindow window(testServices());
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString file = m_dir.filePath("shot.png");
        saveWidgetScreenshot(&window, file);
        const QImage image(file);
        QCOMPARE(image.size() / image.devicePixelRatio(), QSize(640, 480));
        saveWidgetScreenshot(&window, m_dir.filePath("no/such/folder/shot.png")); // not reported
        saveWidgetScreenshot(nullptr, file);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(MainWindowTest)
#include "tst_MainWindow.moc"
