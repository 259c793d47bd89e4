/*
 * Checks that SettingsWheelFilter keeps the wheel from changing a spin box, combo box or slider
 * and scrolls the surrounding scroll area instead. The filter sits on the application from init to
 * cleanup, so events sent by turnWheel pass through it before they reach the widget. The cases
 * then compare the control's value and the scroll bars, and the last one calls eventFilter
 * directly to see its result.
 */
#include "core/SettingsWheelFilter.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

using namespace studio;

namespace {

// A downward wheel turn of one notch over the widget's centre.
bool turnWheel(QWidget *target, int angle = -120)
{
    const QPointF local = QPointF(target->rect().center());
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers at once, application filters included, so callers can read values and
    // scroll bars as soon as turnWheel returns.
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// A scroll area whose tall page holds the control halfway down.
QScrollArea *scrolledPage(QWidget *control, QWidget *parent = nullptr, int height = 2000)
{
    auto *area = new QScrollArea(parent);
    auto *page = new QWidget;
    // The page must be taller than the 300 pixel area, or the scroll bar has no range and cannot
    // move.
    page->setMinimumHeight(height);
    auto *layout = new QVBoxLayout(page);
    layout->addSpacing(100);
    layout->addWidget(control);
    layout->addStretch(1);
    // The area takes ownership of the page, and the layout has made the control a child of it, so
    // deleting the area frees everything.
    area->setWidget(page);
    area->resize(300, 300);
    return area;
}

} // namespace

class SettingsWheelFilterTest : public QObject
{
    Q_OBJECT
private slots:
    // Installing and removing around each slot keeps a single installation active at a time.
    void init() { qApp->installEventFilter(&m_filter); }
    void cleanup() { qApp->removeEventFilter(&m_filter); }

    void controlInScrollAreaScrollsThePage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("spin box") << "spin";
        QTest::newRow("double spin box") << "double";
        QTest::newRow("combo box") << "combo";
        QTest::newRow("slider") << "slider";
    }
    void controlInScrollAreaScrollsThePage()
    {
        QFETCH(QString, kind);
        QWidget *control = nullptr;
        // Wraps the differently typed getters so that the same checks serve all four kinds. The
        // starting values lie inside the range, so a step in either direction would show.
        std::function<int()> value;
        if (kind == "spin") {
            auto *spin = new QSpinBox;
            spin->setValue(50);
            control = spin;
            value = [spin] { return spin->value(); };
        } else if (kind == "double") {
            auto *spin = new QDoubleSpinBox;
            spin->setValue(50);
            control = spin;
            value = [spin] { return int(spin->value()); };
        } else if (kind == "combo") {
            auto *combo = new QComboBox;
            combo->addItems({"a", "b", "c"});
            combo->setCurrentIndex(1);
            control = combo;
            value = [combo] { return combo->currentIndex(); };
        } else {
            auto *slider = new QSlider(Qt::Horizontal);
            slider->setRange(0, 100);
            slider->setValue(50);
            control = slider;
            value = [slider] { return slider->value(); };
        }
        std::unique_ptr<QScrollArea> area(scrolledPage(control));
        area->show();
        // The layout, and with it the scroll bar's range, is settled only once the window is
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
        const int before = value();
        QCOMPARE(area->verticalScrollBar()->value(), 0);
        QVERIFY(turnWheel(control));
        QCOMPARE(value(), before);
        QVERIFY(area->verticalScrollBar()->value() > 0);
    }

    void withoutScrollAreaNothingHappens()
    {
        QWidget window;
        auto *spin = new QSpinBox(&window);
        spin->setValue(5);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With nothing to scroll, the turn is still accepted and does not reach the spin box,
        // whose value stays at 5.
        QVERIFY(turnWheel(spin));
        QCOMPARE(spin->value(), 5);
    }

    void innerAreaAtItsEndHandsOverToOuter()
    {
        auto *spin = new QSpinBox;
        spin->setValue(5);
        QWidget *holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(holder);
        // A 600 pixel page in a 200 pixel view gives the inner area its own range, so the first
        // turn moves it and leaves the outer bar at 0.
        QScrollArea *inner = scrolledPage(spin, nullptr, 600);
        inner->setFixedSize(250, 200);
        holderLayout->addWidget(inner);
        std::unique_ptr<QScrollArea> outer(scrolledPage(holder));
        outer->show();
        QVERIFY(QTest::qWaitForWindowExposed(outer.get()));

        QVERIFY(turnWheel(spin));
        QVERIFY(inner->verticalScrollBar()->value() > 0);
        QCOMPARE(outer->verticalScrollBar()->value(), 0);

        // At its maximum the inner bar cannot take another downward turn, so the next one has to
        // move the outer area.
        inner->verticalScrollBar()->setValue(inner->verticalScrollBar()->maximum());
        QVERIFY(turnWheel(spin));
        QVERIFY(outer->verticalScrollBar()->value() > 0);
        QCOMPARE(spin->value(), 5);
    }

    // False lets an event go on to its widget, true stops it. A wheel over a label and a focus
    // event on a spin box both pass; only the wheel over the spin box is held back.
    void otherWidgetsAndEventsPass()
    {
        QLabel label("x");
        QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QVERIFY(!m_filter.eventFilter(&label, &wheel));
        QSpinBox spin;
        QEvent other(QEvent::FocusIn);
        QVERIFY(!m_filter.eventFilter(&spin, &other));
        QVERIFY(m_filter.eventFilter(&spin, &wheel));
    }

private:
    // Being a member, the filter outlives every installation made between init and cleanup.
    SettingsWheelFilter m_filter;
};

QTEST_MAIN(SettingsWheelFilterTest)
#include "tst_SettingsWheelFilter.moc"
