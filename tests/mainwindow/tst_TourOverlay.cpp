// The guided tour's overlay on a real X server (xvfb): without a compositing
// manager it is a child of the window, so what lies under it reads dimmed
// on the screen, not black; with one it is a window of its own. Its panel
// takes the application's theme at every start and every palette change.
#include "../web/WebDisplay.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "core/Theme.h"
#include "mainwindow/GuidedTour.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#ifdef KV_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdlib>

using namespace studio;

namespace {

// This test process as the X screen's compositing manager, while it lives.
class CompositorSelection
{
public:
    CompositorSelection()
    {
#ifdef KV_HAVE_XCB
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            xcb_set_selection_owner(connection, window, atom->atom, XCB_CURRENT_TIME);
            std::free(atom);
        }
        xcb_aux_sync();
#endif
    }
    ~CompositorSelection()
    {
#ifdef KV_HAVE_XCB
        if (connection) {
            xcb_destroy_window(connection, window);
            xcb_aux_sync();
        }
#endif
    }

private:
#ifdef KV_HAVE_XCB
    // A round trip, so the server has done what was sent.
    void xcb_aux_sync()
    {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = 0;
#endif
};

// A window whose left half is one known colour, the right half a button the
// tour's step is about.
struct Host
{
    QWidget window;
    QWidget *left = nullptr;
    QPushButton *target = nullptr;
    Host()
    {
        window.resize(700, 460);
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        left = new QWidget(&window);
        left->setAutoFillBackground(true);
        QPalette p = left->palette();
        p.setColor(QPalette::Window, QColor(250, 250, 250));
        left->setPalette(p);
        left->setFixedWidth(350);
        target = new QPushButton(QStringLiteral("Старт"), &window);
        layout->addWidget(left);
        layout->addWidget(target);
        window.show();
        window.activateWindow();
    }
};

QColor panelBackground(QWidget *panel)
{
    const QImage image = panel->grab().toImage();
    return image.pixelColor(5, image.height() / 2);
}

} // namespace

class TourOverlayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X server");
    }

    // What the screen shows under the overlay, away from the panel and the
    // highlight: the known colour dimmed by the shade, never black.
    void overlayKindFollowsTheCompositor_data()
    {
        QTest::addColumn<bool>("compositor");
        QTest::newRow("no compositing manager") << false;
        QTest::newRow("a compositing manager") << true;
    }
    void overlayKindFollowsTheCompositor()
    {
        QFETCH(bool, compositor);
        std::unique_ptr<CompositorSelection> selection;
        if (compositor)
            selection = std::make_unique<CompositorSelection>();
        QCOMPARE(x11CompositorRunning(), compositor);
        Host host;
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        GuidedTour tour(&host.window);
        QCOMPARE(tour.isTopLevelOverlay(), compositor);
        tour.start({GuidedTour::Step{host.target, QStringLiteral("Кнопка"), QStringLiteral("Нажми её."), 0}});
        QVERIFY(tour.isVisible());
        QCOMPARE(tour.isTopLevelOverlay(), compositor);
        if (compositor)
            return; // a translucent window needs the compositor to be seen
        QApplication::processEvents();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QPoint at = host.left->mapToGlobal(QPoint(20, host.left->height() - 20));
                const QImage shot = host.window.screen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
                const QColor c = shot.pixelColor(0, 0);
                // 250 under the (11, 14, 20) shade at alpha 179: about 84, 86, 90.
                return qAbs(c.red() - 84) <= 6 && qAbs(c.green() - 86) <= 6 && qAbs(c.blue() - 90) <= 6;
            },
            5000));
        // A compositor that comes later is found at the next start.
        tour.stop();
        CompositorSelection later;
        tour.start({GuidedTour::Step{host.target, QStringLiteral("Кнопка"), QStringLiteral("Нажми её."), 0}});
        QVERIFY(tour.isTopLevelOverlay());
    }

    // The overlay made in one theme and started again after a switch, or
    // switched while it runs: its labels read on its panel.
    void panelFollowsTheTheme_data()
    {
        QTest::addColumn<bool>("firstLight");
        QTest::addColumn<bool>("whileRunning");
        QTest::newRow("light, then dark at the next start") << true << false;
        QTest::newRow("dark, then light at the next start") << false << false;
        QTest::newRow("light, switched to dark while shown") << true << true;
        QTest::newRow("dark, switched to light while shown") << false << true;
    }
    void panelFollowsTheTheme()
    {
        QFETCH(bool, firstLight);
        QFETCH(bool, whileRunning);
        applyTheme(firstLight, 0);
        Host host;
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        GuidedTour tour(&host.window);
        const QList<GuidedTour::Step> steps{{host.target, QStringLiteral("Кнопка"), QStringLiteral("Нажми её."), 0}};
        tour.start(steps);
        if (!whileRunning)
            tour.stop();
        applyTheme(!firstLight, 0);
        if (!whileRunning)
            tour.start(steps);
        QApplication::processEvents();
        auto *panel = tour.findChild<QWidget *>(QStringLiteral("guidedTourPanel"));
        const QColor background = panelBackground(panel);
        QCOMPARE(background.name(), QGuiApplication::palette().color(QPalette::Base).name());
        for (const char *name : {"guidedTourProgress", "guidedTourTitle", "guidedTourDescription"}) {
            auto *label = tour.findChild<QLabel *>(QLatin1String(name));
            const QColor text = label->palette().color(label->foregroundRole());
            QVERIFY2(
                contrastRatio(text, background) >= 4.5,
                qPrintable(QStringLiteral("%1: %2 on %3").arg(QLatin1String(name), text.name(), background.name())));
        }
        const QString shots = qEnvironmentVariable("KV_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            host.window.screen()
                ->grabWindow(0, host.window.x(), host.window.y(), host.window.width(), host.window.height())
                .save(shots
                      + QStringLiteral("/tour-%1.png")
                            .arg(firstLight ? QStringLiteral("dark") : QStringLiteral("light")));
    }

    // The last step's button: "Готово" in Russian, an entry of its own in
    // English, while the status bar's "Готово" stays "Ready".
    void lastButtonHasAnEntryOfItsOwn_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("statusBar");
        QTest::newRow("ru") << "ru"
                            << "Готово"
                            << "Готово";
        QTest::newRow("en") << "en"
                            << "Done"
                            << "Ready";
    }
    void lastButtonHasAnEntryOfItsOwn()
    {
        QFETCH(QString, language);
        QFETCH(QString, button);
        QFETCH(QString, statusBar);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("resources/i18n")));
        QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/resources/i18n/en.json"),
                            dir.filePath(QStringLiteral("resources/i18n/en.json"))));
        setInstallationDirectoryForTests(dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
        QSettings().setValue(QStringLiteral("ui/language"), language);
        Localization::resetForTests();
        const QString done = GuidedTour::doneText();
        const QString ready = Localization::tr("Готово");
        setInstallationDirectoryForTests(QString());
        Localization::resetForTests();
        QCOMPARE(done, button);
        QCOMPARE(ready, statusBar);
    }
};

int main(int argc, char **argv)
{
    webtest::runUnderDisplay(argc, argv);
    QApplication app(argc, argv);
    TourOverlayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TourOverlay.moc"
