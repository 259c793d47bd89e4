// Switching the theme through the window's theme menu while a page is shown,
// and again after that window is gone: the application's new style sheet is
// spread over every widget styled so far, so a destroyed page must not stay
// behind in Qt's style sheet caches.
#include "Run2DProbe.h"

#include "core/Theme.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;
using namespace Qt::Literals::StringLiterals;

namespace {

bool triggerTheme(MainWindow &window, const QString &name)
{
    auto *action = window.findChild<QAction *>(name);
    if (!action)
        return false;
    action->trigger();
    QApplication::processEvents();
    return true;
}

} // namespace

class ThemeSwitchTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        useTestHome(home.path(), "KelvarisThemeSwitch");
        QSettings().setValue(u"onboarding/enabled"_s, false);
        // The installation's marker of the Arduino component.
        const QString marker = home.filePath(u"arduino-sdk/KELVARIS_BUNDLED_SDK.json"_s);
        QVERIFY(QDir().mkpath(QFileInfo(marker).path()));
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    void themeSwitchAfterPageWindowIsGone_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("home") << u"home"_s;
        QTest::newRow("code") << u"code"_s;
        QTest::newRow("2D") << u"2D"_s;
        QTest::newRow("Arduino, code") << u"arduino"_s;
        QTest::newRow("Arduino, assembly") << u"assembly"_s;
    }
    void themeSwitchAfterPageWindowIsGone()
    {
        QFETCH(QString, page);
        QSettings().setValue(u"ui/theme"_s, u"light"_s);
        {
            Run2DProbe window(testServices(), nullptr, false);
            window.resize(1280, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            if (page == u"arduino"_s || page == u"assembly"_s) {
                window.arduinoPage().openArduinoWorkspace(QString(), 0);
                QVERIFY(window.arduinoPage().circuitWorkspace());
                if (page == u"assembly"_s) {
                    auto *assembly = window.findChild<QAction *>(u"arduinoAssemblyPageMenu"_s);
                    QVERIFY(assembly);
                    assembly->trigger();
                }
            } else {
                window.centralStack()->setCurrentIndex(page == u"home"_s ? 0 : 1);
                if (page != u"home"_s)
                    window.workspaceTabs()->setCurrentIndex(page == u"code"_s ? int(MainWindow::CodeTab)
                                                                              : int(MainWindow::Simulation2DTab));
            }
            QApplication::processEvents();
            // Both ways on the shown page.
            QVERIFY(triggerTheme(window, u"themeDark"_s));
            QVERIFY(!isLightTheme());
            QVERIFY(triggerTheme(window, u"themeLight"_s));
            QVERIFY(isLightTheme());
            window.close();
        }
        // And both ways once that window and its pages are destroyed.
        Run2DProbe next(testServices(), nullptr, false);
        QVERIFY(triggerTheme(next, u"themeDark"_s));
        QVERIFY(!isLightTheme());
        QVERIFY(!qApp->styleSheet().isEmpty());
        QVERIFY(triggerTheme(next, u"themeLight"_s));
        QVERIFY(isLightTheme());
    }
};

QTEST_MAIN(ThemeSwitchTest)
#include "tst_ThemeSwitch.moc"
