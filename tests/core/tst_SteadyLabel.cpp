// A label in its steady frame: a new text that fits lays nothing out again
// and keeps the window's geometry; a wider one grows the frame once.

#include "core/SteadyLabel.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using namespace studio;

namespace {

// Counts the layout requests that reach a widget.
struct LayoutCounter : QObject
{
    int requests = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        requests += event->type() == QEvent::LayoutRequest;
        return false;
    }
};

} // namespace

class SteadyLabelTest : public QObject
{
    Q_OBJECT

private slots:
    void textsThatFitLayNothingOut()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("Время модели · 0,00 с"));
        auto *frame = new SteadyLabelFrame(label);
        layout->addWidget(frame);
        layout->addWidget(new QLabel(QStringLiteral("below")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QCOMPARE(label->parentWidget(), frame);
        QCOMPARE(label->geometry(), frame->rect());
        LayoutCounter counter;
        window.installEventFilter(&counter);
        const QRect before = frame->geometry();
        for (const char *text : {"Время модели · 1,11 с", "Время модели · 8,88 с", ""}) {
            label->setText(QString::fromUtf8(text));
            QCoreApplication::processEvents();
        }
        QCOMPARE(counter.requests, 0);
        QCOMPARE(frame->geometry(), before);
        QCOMPARE(label->text(), QString());

        // Wider than any text before: the frame asks for the room once.
        label->setText(QStringLiteral("Время модели · 123456789,00 с — and more"));
        QTRY_VERIFY_WITH_TIMEOUT(counter.requests > 0, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(frame->sizeHint().width() >= label->sizeHint().width(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(label->geometry(), frame->rect(), 60000);
    }
};

QTEST_MAIN(SteadyLabelTest)
#include "tst_SteadyLabel.moc"
