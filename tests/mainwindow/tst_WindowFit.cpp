// The real window at its first size on the offscreen screen, in Russian and
// in English: every label of the top bar and of the code page's tool bar
// either fits its width or elides with its whole text in its tool tip, and
// every top-bar button lies inside the window. At a school laptop's screen
// the 2D page and the Arduino page, their labels and buttons, fit too.
#include "ExampleProject.h"
#include "JourneyWindow.h"
#include "Run2DProbe.h"

#include "core/FileWrite.h"
#include "core/Localization.h"
#include "mainwindow/code/ElidingLabel.h"
#include "mainwindow/WorkspacePages.h"

#include <QAbstractButton>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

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
    // A wrapped label fits when all its lines do.
    if (label->wordWrap() && label->heightForWidth(label->width()) <= label->height())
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

// The button's fault, or an empty string: it lies inside the window and is
// as wide as its text asks.
QString buttonFault(const QAbstractButton *button, const QWidget *window)
{
    const QString where = button->objectName() + QStringLiteral(" «") + button->text() + QStringLiteral("» ");
    const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
    if (!window->rect().contains(inWindow))
        return where + QStringLiteral("at ") + QString::number(inWindow.x()) + QLatin1Char(',')
               + QString::number(inWindow.y()) + QStringLiteral(" size ") + QString::number(inWindow.width())
               + QLatin1Char('x') + QString::number(inWindow.height()) + QStringLiteral(" outside the window");
    const auto *tool = qobject_cast<const QToolButton *>(button);
    const bool showsText = !button->text().isEmpty() && (!tool || tool->toolButtonStyle() != Qt::ToolButtonIconOnly);
    if (showsText && button->width() < button->sizeHint().width())
        return where + QStringLiteral("is ") + QString::number(button->width())
               + QStringLiteral(" px wide, its text asks ") + QString::number(button->sizeHint().width());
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
        QTest::addColumn<QString>("theme");
        for (const char *language : {"ru", "en"})
            for (const char *theme : {"light", "dark"})
                QTest::addRow("%s %s", language, theme) << QString::fromLatin1(language) << QString::fromLatin1(theme);
    }
    void topBarOverflowOpensFromItsArrow()
    {
        QFETCH(QString, language);
        QFETCH(QString, theme);
        QTemporaryDir home;
        QVERIFY(useLanguage(home.path(), language));
        QSettings().setValue(QStringLiteral("ui/theme"), theme);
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
        // The arrow is painted and stands out: the middle of the button holds
        // a pixel far in lightness from the button's own ground (its corner).
        const QImage picture = arrow->grab().toImage();
        const QRect middle(picture.width() / 4, picture.height() / 3, picture.width() / 2, picture.height() / 3);
        const int ground = qGray(picture.pixel(0, 0));
        int contrast = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                contrast = std::max(contrast, std::abs(qGray(picture.pixel(x, y)) - ground));
        QVERIFY2(contrast >= 80,
                 qPrintable(QStringLiteral("the extension arrow stands out by %1 of 255 only").arg(contrast)));
        QTest::mouseClick(arrow, Qt::LeftButton);
        for (QWidget *widget : std::as_const(hidden))
            QTRY_VERIFY_WITH_TIMEOUT(widget->isVisible(), 20000);
    }

    // At a school laptop's screen (1366×768, the window about 1362×764) the
    // 2D page and the Arduino page show every label and button whole, or
    // elided with the whole text as tool tip.
    void pagesFitLaptopWindow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("arduino");
        for (const char *language : {"ru", "en"}) {
            QTest::addRow("%s 2D page", language) << QString::fromLatin1(language) << false;
            QTest::addRow("%s Arduino page", language) << QString::fromLatin1(language) << true;
        }
    }
    void pagesFitLaptopWindow()
    {
        QFETCH(QString, language);
        QFETCH(bool, arduino);
        QTemporaryDir home;
        QVERIFY(useLanguage(home.path(), language));
        Services services = testServices();
        // The boards' titles come from the component catalogue, as in the studio.
        services.circuitComponentTitle = [](const QString &type) {
            return type == QLatin1String("arduino-uno") ? QStringLiteral("Arduino Uno") : QString();
        };
        Run2DProbe window(services);
        QScreen *laptop = nullptr;
        for (QScreen *screen : QGuiApplication::screens()) {
            if (screen->size() == QSize(1366, 768))
                laptop = screen;
        }
        QVERIFY(laptop);
        window.setScreen(laptop);
        window.move(laptop->geometry().topLeft());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *page = nullptr;
        if (arduino) {
            bool seen = false;
            bool chosen = false;
            journey::whenDialogShown(
                QStringLiteral("projectLanguageDialog"),
                [&](QDialog *dialog) {
                    chosen = journey::chooseData(dialog->findChild<QComboBox *>(QStringLiteral("projectController")),
                                                 QStringLiteral("UNO"));
                    if (chosen)
                        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                          Qt::LeftButton);
                },
                &seen);
            QAction *create = journey::menuAction(&window, Localization::tr("Создать проект…"));
            QVERIFY(create);
            create->trigger();
            QVERIFY(seen);
            QVERIFY(chosen);
            QTRY_VERIFY(window.centralStack()->currentWidget()->inherits("studio::arduino::CircuitWorkspace"));
            page = window.centralStack()->currentWidget();
        } else {
            window.MainWindow::project().openProject(copyExampleProject(home.filePath(QStringLiteral("example"))));
            window.shell().workspaceTabs->setCurrentIndex(Simulation2DTab);
            page = window.shell().workspaceTabs->currentWidget();
        }
        QCoreApplication::processEvents();
        QCOMPARE(window.size(), QSize(1362, 764));
        // The page and the docks beside it (the Arduino commands).
        QList<QWidget *> parts{page};
        for (QDockWidget *dock : window.findChildren<QDockWidget *>()) {
            if (dock->isVisible())
                parts << dock;
        }
        QCOMPARE(parts.size() > 1, arduino);
        QStringList faults;
        for (const QWidget *part : std::as_const(parts)) {
            for (const QLabel *label : part->findChildren<QLabel *>()) {
                if (label->isVisible())
                    faults << labelFault(label);
            }
            for (const QAbstractButton *button : part->findChildren<QAbstractButton *>()) {
                if (button->isVisible())
                    faults << buttonFault(button, &window);
            }
        }
        faults.removeAll(QString());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

// The offscreen platform with its usual 800×800 screen and a school laptop's
// 1366×768 beside it.
int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QString error;
    if (!writeFileAtomically(config, R"({"screens": [
            {"name": "Offscreen", "x": 0, "y": 0, "width": 800, "height": 800, "logicalDpi": 96, "dpr": 1},
            {"name": "Laptop", "x": 800, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "dpr": 1}]})",
                             &error)) {
        qCritical("%s", qPrintable(error));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
    QApplication app(argc, argv);
    WindowFitTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WindowFit.moc"
