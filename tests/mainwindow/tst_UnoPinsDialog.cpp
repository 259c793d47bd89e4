// The Uno robot pins dialog on real widgets, driven while it runs modally.
#include "core/Prompts.h"
#include "core/Theme.h"
#include "mainwindow/UnoPinsDialog.h"
#include "robotconfig/PortMapWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace studio;

namespace {

// Runs `drive` on the dialog once it is shown, then `finish` (accept or reject).
bool runDialog(Prompts &prompts, QJsonObject *pins, const std::function<void(QDialog *)> &drive, bool apply)
{
    // The call below blocks in the dialog's own event loop, so the driving code is queued
    // beforehand and runs from that loop. For the same reason the lambda may capture this
    // function's arguments by reference.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        drive(dialog);
        if (apply)
            dialog->accept();
        else
            dialog->reject();
    });
    return editUnoPinsDialog(nullptr, prompts, pins, nullptr);
}

// Finds the combo box of one signal by object name, such as unoPin_leftEnable for "leftEnable".
QComboBox *box(QDialog *dialog, const char *id)
{
    return dialog->findChild<QComboBox *>(QStringLiteral("unoPin_") + QLatin1String(id));
}

// False both for a pin that is disabled and for one the list does not have, as findData then gives
// -1. A test that expects false should therefore use a pin known to be listed.
bool itemEnabled(QComboBox *combo, const QString &pin)
{
    auto *model = qobject_cast<QStandardItemModel *>(combo->model());
    const int i = combo->findData(pin);
    return model && i >= 0 && model->item(i)->isEnabled();
}

// Selects by the item's stored pin, not by its visible text. A pin that is not in the list gives
// -1, which clears the selection.
void choose(QComboBox *combo, const QString &pin)
{
    combo->setCurrentIndex(combo->findData(pin));
}

} // namespace

// Each test opens the dialog through runDialog, reads or changes its combo boxes while it is
// modal, and checks the results once it has closed. Values are carried out of the lambda in
// locals, because a failed QCOMPARE or QVERIFY inside it leaves only the lambda, not the test.
class UnoPinsDialogTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Every port button of the connections tab is as tall as its two lines
    // and draws each line within its own width.
    void portButtonsFitTheirLines()
    {
        ScriptedPrompts prompts;
        QJsonObject pins;
        int buttons = 0;
        QStringList faults;
        runDialog(
            prompts, &pins,
            [&](QDialog *d) {
                QCOMPARE(d->size(), QSize(480, 670));
                for (QPushButton *b : d->findChildren<QPushButton *>()) {
                    // Only port buttons carry the portId property; the dialog's other push
                    // buttons, and ports not on show, are passed over.
                    if (!b->property("portId").isValid() || !b->isVisible())
                        continue;
                    ++buttons;
                    const QFontMetrics fm = b->fontMetrics();
                    const QStringList lines = PortMapWidget::shownPortLines(b);
                    const QStringList whole = b->text().split(u'\n');
                    // Two lines plus 4 px, but at least 36: a line spacing of 15 gives 34, so 36
                    // applies, while a spacing of 18 asks for 40.
                    if (lines.size() != 2 || b->height() < std::max(36, 2 * fm.lineSpacing() + 4))
                        faults << b->property("portId").toString() + QStringLiteral(": height %1").arg(b->height());
                    for (int i = 0; i < lines.size() && i < whole.size(); ++i) {
                        if (fm.horizontalAdvance(lines[i]) > b->width() - 4)
                            faults << b->property("portId").toString() + QStringLiteral(": line wider than the button");
                        // A shortened line keeps the start of the whole one.
                        const QString kept = lines[i].endsWith(QChar(0x2026)) ? lines[i].chopped(1) : lines[i];
                        // A shortened line such as "abc…" is compared without its ellipsis, so it
                        // has to be a true beginning of the button's full text.
                        if (!whole[i].startsWith(kept))
                            faults << b->property("portId").toString() + QStringLiteral(": ") + lines[i];
                    }
                }
            },
            false);
        // Guards against an empty pass: with no port button found, the list of faults would be
        // empty as well.
        QVERIFY(buttons >= 14);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // In the styled window the buttons' two lines fit within what the style
    // leaves inside padding and border, in both themes and again after the
    // font grows.
    void portButtonsFitInTheStyledWindow_data()
    {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }

    void portButtonsFitInTheStyledWindow()
    {
        QFETCH(bool, light);
        // The style sheet belongs to the whole application, so it is taken off again below, before
        // the final checks, which would return early on a failure and leave it on for the next
        // tests.
        qApp->setStyleSheet(themeStyleSheet(light, false));
        ScriptedPrompts prompts;
        QJsonObject pins;
        QStringList faults;
        int buttons = 0;
        // Run twice on the same dialog; `when` starts each fault's text, to tell the first pass
        // from the one with the larger font.
        const auto check = [&](QDialog *d, const QString &when) {
            for (QPushButton *b : d->findChildren<QPushButton *>()) {
                if (!b->property("portId").isValid() || !b->isVisible())
                    continue;
                ++buttons;
                QStyleOptionButton option;
                // initFrom copies the widget's state, rectangle and font metrics but not the
                // button's text, which is set separately.
                option.initFrom(b);
                option.text = b->text();
                // The rectangle the style leaves for the contents, so padding and border from the
                // style sheet are already taken off, unlike in the plain test, which measures
                // against the button's full size.
                const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
                const QFontMetrics fm = b->fontMetrics();
                const QString id = when + b->property("portId").toString();
                if (room.height() < 2 * fm.lineSpacing())
                    faults
                        << id + QStringLiteral(": %1 px for two lines of %2").arg(room.height()).arg(fm.lineSpacing());
                for (const QString &line : PortMapWidget::shownPortLines(b))
                    if (fm.horizontalAdvance(line) > room.width())
                        faults << id + QStringLiteral(": «%1» wider than %2 px").arg(line).arg(room.width());
            }
        };
        runDialog(
            prompts, &pins,
            [&](QDialog *d) {
                check(d, QStringLiteral("styled "));
                QFont larger = d->font();
                const int before = QFontMetrics(larger).lineSpacing();
                // A font whose size was set in pixels reports a point size of -1; it is then grown
                // through its pixel size. Both ways enlarge it by half.
                if (larger.pointSizeF() > 0)
                    larger.setPointSizeF(larger.pointSizeF() * 1.5);
                else
                    larger.setPixelSize(larger.pixelSize() * 3 / 2);
                d->setFont(larger);
                QVERIFY(QFontMetrics(larger).lineSpacing() > before);
                // The new font changes the size hints. The layout is applied and pending events
                // are handled first, or the second pass could measure the old geometry.
                d->layout()->activate();
                QCoreApplication::processEvents();
                check(d, QStringLiteral("larger font "));
            },
            false);
        qApp->setStyleSheet(QString());
        // Twice the 14 buttons of the plain test, as the check runs two times. If the lambda had
        // returned before the second pass, the count would fall short.
        QVERIFY(buttons >= 28);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void opensOnDefaults()
    {
        ScriptedPrompts prompts;
        QJsonObject pins;
        QString ena, line;
        bool screenshotVaries = false;
        // runDialog returns false here because the dialog is rejected.
        QVERIFY(!runDialog(
            prompts, &pins,
            [&](QDialog *d) {
                QCOMPARE(d->objectName(), QString("uno2DPinsDialog"));
                ena = box(d, "leftEnable")->currentText();
                line = box(d, "line4")->currentText();
                const QImage shot = d->grab().toImage();
                // Compares a corner pixel with the centre and with the opposite corner: a window
                // painted in one flat colour would give the same value at all three.
                screenshotVaries = shot.pixel(5, 5) != shot.pixel(shot.width() / 2, shot.height() / 2)
                                   || shot.pixel(5, 5) != shot.pixel(shot.width() - 5, shot.height() - 5);
            },
            false));
        QCOMPARE(ena, QString("D5"));
        QCOMPARE(line, QString("A4"));
        QVERIFY(screenshotVaries);
        // Cancelled: the table is only normalised to every signal on its default.
        QCOMPARE(pins.size(), 15);
        QCOMPARE(pins.value("leftEnable"), QJsonValue("D5"));
    }

    // A pin held by one signal is disabled in the lists of the others, yet stays enabled in its
    // holder's own list. D5 starts on leftEnable, is released there, and can then be given to
    // leftIn1.
    void pinsStayUnique()
    {
        ScriptedPrompts prompts;
        QJsonObject pins;
        bool takenWhileHeld = true, freeAfterRelease = false, ownStaysEnabled = false;
        QVERIFY(runDialog(
            prompts, &pins,
            [&](QDialog *d) {
                takenWhileHeld = itemEnabled(box(d, "leftIn1"), "D5");
                ownStaysEnabled = itemEnabled(box(d, "leftEnable"), "D5");
                // The first entry stands for no pin and is stored as an empty string, which the
                // check on leftEnable below relies on.
                box(d, "leftEnable")->setCurrentIndex(0); // "Не подключён"
                freeAfterRelease = itemEnabled(box(d, "leftIn1"), "D5");
                choose(box(d, "leftIn1"), "D5");
            },
            true));
        QVERIFY(!takenWhileHeld);
        QVERIFY(ownStaysEnabled);
        QVERIFY(freeAfterRelease);
        QCOMPARE(pins.value("leftEnable"), QJsonValue(""));
        QCOMPARE(pins.value("leftIn1"), QJsonValue("D5"));
        QCOMPARE(pins.size(), 15);
    }

    // D4 for leftEnable does not resolve, so the box opens with no current item (-1), not on a
    // default. Accepting then writes all 15 signals as empty strings, the rejected D4 included.
    void unresolvedTableOpensEmpty()
    {
        ScriptedPrompts prompts;
        QJsonObject pins{{"leftEnable", "D4"}};
        int current = 0;
        QVERIFY(runDialog(
            prompts, &pins, [&](QDialog *d) { current = box(d, "leftEnable")->currentIndex(); }, true));
        QCOMPARE(current, -1);
        QCOMPARE(pins.value("leftEnable"), QJsonValue(""));
        // Nothing was resolved, so the signals the table left out open empty too.
        QCOMPARE(pins.value("grip"), QJsonValue(""));
        QCOMPARE(pins.size(), 15);
    }

    // The header is made from what the boxes show at the click, even if the dialog is cancelled
    // later. The table says D9 and the box is changed to D3, so the file must read GRIP = 3 while
    // the table keeps D9.
    void headerUsesTheChoicesOnScreen()
    {
        ScriptedPrompts prompts;
        const QString path = m_dir.filePath("KelvarisPins.h");
        // The answer has to be queued before the dialog opens, since the click asks for the file
        // name at once.
        prompts.answerText(path);
        QJsonObject pins{{"grip", "D9"}};
        QVERIFY(!runDialog(
            prompts, &pins,
            [&](QDialog *d) {
                choose(box(d, "grip"), "D3");
                d->findChild<QPushButton *>("unoPinsHeaderDownload")->click();
            },
            false));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("constexpr int GRIP = 3;\n"));
        QVERIFY(!text.contains("WATER_"));
        QCOMPARE(pins.value("grip"),
                 QJsonValue("D9")); // the stored table is the resolved one, unchanged by the download
    }
};

QTEST_MAIN(UnoPinsDialogTest)
#include "tst_UnoPinsDialog.moc"
