// The guided tours of the Arduino page and of the schematic editor on the
// real window, offscreen: which steps each page gets and where the first
// highlight sits.
#include "Run2DProbe.h"

#include "arduino/workspace/CircuitWorkspace.h"
#include "mainwindow/GuidedTour.h"
#include "mainwindow/Onboarding.h"

#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Adds a short way to the Arduino page's state, through which the test reaches the workspace and
// its section tabs. The constructors are inherited unchanged.
class TourProbe : public Run2DProbe
{
public:
    using Run2DProbe::Run2DProbe;
    ArduinoState &arduino() { return arduinoPage().state(); }
};

} // namespace

class ModeToursTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase() { useTestHome(home.path(), "KelvarisModeTours"); }
    void init()
    {
        // Clearing has to come before the next write, or it would erase it. It also drops the
        // "arduino" mark that the circuit and sketch rows each leave behind.
        QSettings().clear();
        // The home tour is done, so the page's own tour is the one that starts.
        QSettings().setValue("onboarding/completedModes", QStringList{"home"});
    }

    void pageTours_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("mode");
        // The titles are in step order, and their number is the expected length of the tour.
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("firstTarget");
        // This row and the next share the mode and the first step. Only the second title tells
        // whether the tour followed the open section.
        QTest::newRow("circuit") << "circuit"
                                 << "arduino" << QStringList{"Код и схема Arduino", "Компоненты цепи"}
                                 << "arduinoSectionTabs";
        QTest::newRow("sketch") << "sketch"
                                << "arduino" << QStringList{"Код и схема Arduino", "Проверка скетча"}
                                << "arduinoSectionTabs";
        QTest::newRow("schematic") << "schematic"
                                   << "schematic" << QStringList{"Компоненты схемы", "Лист схемы"}
                                   << "schematicCatalog";
    }

    void pageTours()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, titles);
        QFETCH(QString, firstTarget);
        const Services services = testServices();
        TourProbe window(services, nullptr, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (page == "schematic") {
            window.arduinoPage().showSchematicEditor(QString());
        } else {
            window.arduinoPage().newArduinoProject("uno");
            // A new project opens on its sketch; the circuit is the second section.
            if (page == "circuit")
                window.arduino().arduinoWorkspace->findChild<QTabWidget *>("arduinoSectionTabs")->setCurrentIndex(1);
        }
        // The test doesn't start the tour itself but waits up to a minute for the page to do so.
        // The lookup is repeated on each try because the tour object may not exist at first.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<GuidedTour *>() && window.findChild<GuidedTour *>()->isActive(),
                                 60000);
        auto *tour = window.findChild<GuidedTour *>();
        // With two titles this expects "Шаг 1 из 2".
        QCOMPARE(tour->findChild<QLabel *>("guidedTourProgress")->text(), QString("Шаг 1 из %1").arg(titles.size()));
        QStringList seen;
        for (int i = 0; i < titles.size(); ++i) {
            seen << tour->findChild<QLabel *>("guidedTourTitle")->text();
            if (i == 0) {
                // The highlight covers the first target (the tab bar of the
                // section tabs on the Arduino page) and the shade stays off it.
                QWidget *target = window.findChild<QWidget *>(firstTarget);
                QVERIFY(target);
                // A QTabWidget also spans its pages, so the target is narrowed to the bar that the
                // highlight is meant to surround.
                if (auto *tabs = qobject_cast<QTabWidget *>(target))
                    target = tabs->tabBar();
                // The target and the tour have different parents, so the position goes through
                // global coordinates into the tour's own.
                const QRectF rect(tour->mapFromGlobal(target->mapToGlobal(QPoint(0, 0))), QSizeF(target->size()));
                // Shrinking the rectangle by one pixel on each side tolerates rounding at the
                // edges.
                QVERIFY(tour->highlightRect().contains(rect.adjusted(1, 1, -1, -1)));
                const QImage shot = tour->grab().toImage();
                // The grabbed image is in device pixels: at a ratio of 2, a centre of (100, 20) is
                // read at (200, 40).
                const QPoint inside = (rect.center() * shot.devicePixelRatio()).toPoint();
                // The grab holds just the tour's own painting, so an alpha under 20 of 255 means
                // almost no shade over the target.
                QVERIFY(qAlpha(shot.pixel(inside)) < 20);
            }
            // Right moves to the next step, and on the last one it ends the tour. Two titles take
            // two presses, which is why the tour must be inactive after the loop.
            QTest::keyClick(tour, Qt::Key_Right);
        }
        QCOMPARE(seen, titles);
        QVERIFY(!tour->isActive());
        QFETCH(QString, mode);
        // Finishing the tour has to record its mode in the settings.
        QVERIFY(QSettings().value("onboarding/completedModes").toStringList().contains(mode));
    }

    // The 3D tour starts once the page's frontend has loaded, not before.
    void threeDTourWaitsForThePage()
    {
        const Services services = testServices();
        TourProbe window(services, nullptr, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.centralStack()->setCurrentIndex(WorkspacePage);
        window.workspaceTabs()->setCurrentIndex(Simulation3DTab);
        // Confirms that the tab really changed, since otherwise a tour that doesn't start would
        // prove nothing.
        QCOMPARE(window.workspaceTabs()->currentIndex(), int(Simulation3DTab));
        auto *onboarding = window.findChild<Onboarding *>();
        QVERIFY(onboarding);
        onboarding->startGuidedTourForCurrentMode();
        auto *early = window.findChild<GuidedTour *>();
        // Either state counts as not started: no tour object yet, or one that is inactive.
        QVERIFY(!early || !early->isActive());

        QWidget *page = window.findChild<QWidget *>("simulation3DPage");
        QVERIFY(page);
        // Calls the member by name in place of a real page load. invokeMethod returns false if the
        // page has no such member, so a rename fails here and not in the long wait below.
        QVERIFY(QMetaObject::invokeMethod(page, "frontendReady"));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<GuidedTour *>() && window.findChild<GuidedTour *>()->isActive(),
                                 60000);
        QCOMPARE(window.findChild<GuidedTour *>()->findChild<QLabel *>("guidedTourTitle")->text(),
                 QString("Полигон 3D"));
    }
};

QTEST_MAIN(ModeToursTest)
#include "tst_ModeTours.moc"
