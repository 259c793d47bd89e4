// The author notice: the chord derived from its digests and the key events
// that open it.

#include "mainwindow/OwnershipNotice.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>

using namespace studio;

namespace {

QByteArray digestOf(const QByteArray &codes)
{
    return QCryptographicHash::hash(codes, QCryptographicHash::Sha256).toHex();
}

// The three digests of a chord, as texts the notice takes.
struct Digests
{
    QList<QByteArray> texts;
    const char *entries[3] = {nullptr, nullptr, nullptr};
    explicit Digests(QList<QByteArray> list)
        : texts(std::move(list))
    {
        for (int i = 0; i < 3; ++i)
            entries[i] = texts.at(i).constData();
    }
};

Digests chordDigests(const QByteArray &codes)
{
    return Digests({digestOf(codes.left(1)), digestOf(codes.left(2)), digestOf(codes.left(3))});
}

// A window that counts the key events it is given, by type.
class Window : public QWidget
{
public:
    QHash<int, int> seen;

protected:
    bool event(QEvent *event) override
    {
        ++seen[int(event->type())];
        return QWidget::event(event);
    }
};

// Whether the event was taken before it reached the target.
bool sendKey(QWidget *target, QEvent::Type type, int key, quint32 scanCode, Qt::KeyboardModifiers modifiers)
{
    auto *window = dynamic_cast<Window *>(target);
    const int before = window ? window->seen.value(int(type)) : 0;
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0);
    QApplication::sendEvent(target, &event);
    return window && window->seen.value(int(type)) == before;
}

} // namespace

class OwnershipNoticeTest : public QObject
{
    Q_OBJECT

private slots:
    void keySequence_data()
    {
        QTest::addColumn<QList<QByteArray>>("digests");
        QTest::addColumn<QByteArray>("codes");
        const QByteArray chord("\x1e\x1f\x20");
        QTest::newRow("three codes") << chordDigests(chord).texts << chord;
        QTest::newRow("built-in: empty") << QList<QByteArray>{"", "", ""} << QByteArray();
        QTest::newRow("short digest") << QList<QByteArray>{digestOf("\x1e"), digestOf("\x1e\x1f").left(62),
                                                           digestOf(chord)}
                                      << QByteArray();
        QTest::newRow("code repeated") << QList<QByteArray>{digestOf("\x1e"), digestOf("\x1e\x1e"),
                                                            digestOf("\x1e\x1e\x20")}
                                       << QByteArray();
        QTest::newRow("code above 127") << QList<QByteArray>{digestOf("\x80"), digestOf("\x80\x1f"),
                                                             digestOf("\x80\x1f\x20")}
                                        << QByteArray();
        QTest::newRow("not hexadecimal") << QList<QByteArray>{QByteArray(64, 'z'), "", ""} << QByteArray();
    }
    void keySequence()
    {
        QFETCH(QList<QByteArray>, digests);
        QFETCH(QByteArray, codes);
        const Digests list(digests);
        QCOMPARE(OwnershipNotice::keySequence(list.entries), codes);
    }

    void builtInListIsInert()
    {
        QWidget window;
        OwnershipNotice notice(&window, OwnershipNotice::builtInDigests());
        QVERIFY(notice.keyCodes().isEmpty());
        QCOMPARE(notice.parent(), &window);
    }

    void chord_data()
    {
        QTest::addColumn<bool>("armed");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Control and Shift") << true << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Alt as well") << true << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) << false;
        QTest::newRow("no Shift") << true << int(Qt::ControlModifier) << false;
        QTest::newRow("inert") << false << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    }
    void chord()
    {
        QFETCH(bool, armed);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        Window window;
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const Digests digests = armed ? chordDigests("\x1e\x1f\x20") : Digests({"", "", ""});
        OwnershipNotice notice(&window, digests.entries);
        const auto mods = Qt::KeyboardModifiers(modifiers);
        // Scan codes stand as key codes on this platform.
        QVERIFY(!sendKey(&window, QEvent::KeyPress, Qt::Key_Control, 37, Qt::NoModifier));
        QVERIFY(!sendKey(&window, QEvent::KeyPress, Qt::Key_Shift, 50, Qt::ControlModifier));
        QVERIFY(!sendKey(&window, QEvent::KeyPress, Qt::Key_A, 30, mods));
        QVERIFY(!sendKey(&window, QEvent::KeyPress, Qt::Key_S, 31, mods));
        QCOMPARE(sendKey(&window, QEvent::KeyPress, Qt::Key_D, 32, mods), opens);
        // The held chord keeps the focused widget from taking it as a shortcut.
        QCOMPARE(sendKey(&window, QEvent::ShortcutOverride, Qt::Key_D, 32, mods), opens);
        // Opened from a queued call, never inside the key event.
        QVERIFY(!notice.openNotice());
        QCoreApplication::processEvents();
        QCOMPARE(notice.openNotice() != nullptr, opens);
        if (!opens)
            return;
        QDialog *dialog = notice.openNotice();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Kelvaris"));
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // While the notice is open the chord keys are not swallowed.
        QVERIFY(!sendKey(&window, QEvent::KeyRelease, Qt::Key_D, 32, mods));
        QVERIFY(!sendKey(&window, QEvent::KeyPress, Qt::Key_D, 32, mods));
        dialog->close();
        QCoreApplication::processEvents();
        QVERIFY(!notice.openNotice());
    }
};

QTEST_MAIN(OwnershipNoticeTest)
#include "tst_OwnershipNotice.moc"
