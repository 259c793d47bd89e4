// The real window at its first size on the offscreen screen, in Russian and
// in English: every label of the top bar and of the code page's tool bar
// either fits its width or elides with its whole text in its tool tip, and
// every top-bar button lies inside the window.
#include "ExampleProject.h"
#include "Run2DProbe.h"

#include "core/Localization.h"
#include "mainwindow/code/ElidingLabel.h"
#include "mainwindow/WorkspacePages.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace studio;

namespace {

// A fresh profile in the test's home with the interface language set.
bool useLanguage(const QString &home, const QString &language)
{
    if (language == QLatin1String("en"))
        return useEnglishTestHome(home, "KelvarisWindowFit");
    useTestHome(home, "KelvarisWindowFit");
    QSettings().setValue(QStringLiteral("ui/language"), language);
    QSettings().setValue(QStringLiteral("onboarding/enabled"), false);
    Localization::resetForTests();
    return Localization::currentLanguage() == language;
}

// The label's fault, or an empty string: its text fits its room, or it
// paints a cut start of it ending in "…" that fits, with the whole text as
// its tool tip.
QString labelFault(const QLabel *label)
{
    const QString whole = label->text();
    const int room = label->contentsRect().width();
    const QFontMetrics metrics = label->fontMetrics();
    if (whole.isEmpty() || metrics.horizontalAdvance(whole) <= room)
        return {};
    const QString where = label->objectName() + QStringLiteral(" «") + whole + QStringLiteral("» in ")
                          + QString::number(room) + QStringLiteral(" px: ");
    const auto *eliding = qobject_cast<const ElidingLabel *>(label);
    if (!eliding)
        return where + QStringLiteral("cut off without an ellipsis");
    const QString shown = eliding->shownText();
    const QString start = shown.chopped(shown.isEmpty() ? 0 : 1);
    if (!shown.endsWith(QChar(0x2026)) || !whole.startsWith(start) || metrics.horizontalAdvance(shown) > room)
        return where + QStringLiteral("shows «") + shown + QStringLiteral("»");
    if (label->toolTip() != whole)
        return where + QStringLiteral("tool tip «") + label->toolTip() + QStringLiteral("»");
    return {};
}

} // namespace

class WindowFitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::installTranslator(new Localization::Translator(qApp)); }

    void topBarAndCodeToolbarFit_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("tab");
        for (const char *language : {"ru", "en"}) {
            QTest::addRow("%s code page", language) << QString::fromLatin1(language) << int(CodeTab);
            QTest::addRow("%s 2D page", language) << QString::fromLatin1(language) << int(Simulation2DTab);
        }
    }
    void topBarAndCodeToolbarFit()
    {
        QFETCH(QString, language);
        QFETCH(int, tab);
        QTemporaryDir home;
        QVERIFY(useLanguage(home.path(), language));
        const QString project = copyExampleProject(home.filePath(QStringLiteral("example")));
        const Services services = testServices();
        Run2DProbe window(services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.MainWindow::project().openProject(project);
        window.shell().workspaceTabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        QCOMPARE(window.shell().workspaceTabs->currentIndex(), tab);

        auto *bar = window.findChild<QToolBar *>(QStringLiteral("workspaceNavigation"));
        QVERIFY(bar && bar->isVisible());
        QWidget *codeToolbar = window.findChild<QWidget *>(QStringLiteral("codeToolbar"));
        QVERIFY(codeToolbar);
        QList<QLabel *> labels = bar->findChildren<QLabel *>();
        labels += codeToolbar->findChildren<QLabel *>();
        QStringList faults;
        for (const QLabel *label : std::as_const(labels)) {
            if (label->isVisible())
                faults << labelFault(label);
        }
        int buttons = 0;
        for (const QAbstractButton *button : bar->findChildren<QAbstractButton *>()) {
            if (!button->isVisible())
                continue;
            ++buttons;
            const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
            if (!window.rect().contains(inWindow))
                faults << button->objectName() + QStringLiteral(" «") + button->text() + QStringLiteral("» at ")
                              + QString::number(inWindow.x()) + QLatin1Char(',') + QString::number(inWindow.width())
                              + QStringLiteral(" outside the window of width ") + QString::number(window.width());
        }
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QVERIFY(buttons > 0);
    }

    // What the top bar has no room for opens from its extension arrow.
    void topBarOverflowOpensFromItsArrow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << QStringLiteral("ru");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void topBarOverflowOpensFromItsArrow()
    {
        QFETCH(QString, language);
        QTemporaryDir home;
        QVERIFY(useLanguage(home.path(), language));
        const QString project = copyExampleProject(home.filePath(QStringLiteral("example")));
        const Services services = testServices();
        Run2DProbe window(services);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.MainWindow::project().openProject(project);
        QCoreApplication::processEvents();

        auto *bar = window.findChild<QToolBar *>(QStringLiteral("workspaceNavigation"));
        QVERIFY(bar);
        QList<QWidget *> hidden;
        for (QAction *action : bar->actions()) {
            QWidget *widget = bar->widgetForAction(action);
            if (action->isVisible() && widget && !widget->isVisible())
                hidden << widget;
        }
        // The example's EV3 program on the code page: the ports button does not fit.
        auto *ports = bar->findChild<QAbstractButton *>(QStringLiteral("codeDevicesPortsButton"));
        QVERIFY(ports);
        QCOMPARE(ports->text(), Localization::tr("Настроить порты…"));
        QVERIFY(!hidden.isEmpty());
        auto *arrow = bar->findChild<QAbstractButton *>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(arrow && arrow->isVisible());
        // The arrow is painted: the middle of the button is not one flat colour.
        const QImage picture = arrow->grab().toImage();
        const QRect middle(picture.width() / 4, picture.height() / 3, picture.width() / 2, picture.height() / 3);
        QSet<QRgb> colours;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                colours.insert(picture.pixel(x, y));
        QVERIFY2(colours.size() > 1, "the extension arrow is not drawn");
        QTest::mouseClick(arrow, Qt::LeftButton);
        for (QWidget *widget : std::as_const(hidden))
            QTRY_VERIFY_WITH_TIMEOUT(widget->isVisible(), 20000);
    }
};

QTEST_MAIN(WindowFitTest)
#include "tst_WindowFit.moc"
