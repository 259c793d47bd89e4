/*
 * Exercises two ways of answering a Prompts question: ScriptedPrompts, which hands out answers
 * queued beforehand and records the requests, and WidgetPrompts, which opens real modal Qt
 * dialogs. The scripted cases queue their answers, ask, then check the results and the counters.
 * The widget cases must arrange their reaction on a zero timer before asking, because the asking
 * call does not return until the dialog closes. The reaction runs inside the dialog's own event
 * loop, and the test then checks what the call returned.
 */
#include "core/Prompts.h"
#include "core/WidgetPrompts.h"
#include "core/RussianTranslation.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

using namespace studio;

namespace {

// Runs action on the modal box as soon as the event loop shows it.
void onModalBox(std::function<void(QMessageBox *)> action)
{
    // The lambda takes action by copy, because onModalBox has returned long before the timer fires
    // inside the box's event loop. Call it before asking the question; afterwards the call would
    // already be blocked.
    QTimer::singleShot(0, [action] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        action(box);
    });
}

} // namespace

// A slot ending in _data fills the rows for the slot of the same name, which then runs once per
// row. The slots share no members, so each builds its own prompts object and script.
class tst_Prompts : public QObject
{
    Q_OBJECT

private slots:
    void escapeAnswer_data()
    {
        // The streamed type must match the column's, so a single enumerator is cast to unsigned,
        // while the or-ed sets go in as they are.
        QTest::addColumn<unsigned>("buttons");
        QTest::addColumn<unsigned>("expected");
        // A box with Ok alone has no answer that means backing out, so NoButton is expected and
        // not Ok.
        QTest::newRow("ok only") << unsigned(Prompts::Ok) << unsigned(Prompts::NoButton);
        QTest::newRow("yes no") << (Prompts::Yes | Prompts::No) << unsigned(Prompts::No);
        QTest::newRow("save discard cancel")
            << (Prompts::Save | Prompts::Discard | Prompts::Cancel) << unsigned(Prompts::Cancel);
        // Cancel goes before No: {Yes, No} gives No, but {Yes, No, Cancel} gives Cancel.
        QTest::newRow("yes no cancel") << (Prompts::Yes | Prompts::No | Prompts::Cancel) << unsigned(Prompts::Cancel);
    }
    void escapeAnswer()
    {
        QFETCH(unsigned, buttons);
        QFETCH(unsigned, expected);
        QCOMPARE(unsigned(escapeButton(buttons)), expected);
        // An unscripted question is closed with the same answer and counted.
        ScriptedPrompts prompts;
        QCOMPARE(unsigned(prompts.question(nullptr, "t", "q", buttons)), expected);
        QCOMPARE(prompts.unanswered(), 1);
    }

    // One queue serves the different kinds of question. The calls below use it up in order: Save
    // goes to question, the path to saveFile, the cancel to openFile and 2 to choose, so swapping
    // two calls breaks the test.
    void scriptAnswersInOrderAndRecords()
    {
        ScriptedPrompts prompts;
        prompts.answerButton(Prompts::Save).answerText("/tmp/a.kelvaris").answerCancel().answerChoice(2);
        QCOMPARE(prompts.question(nullptr, "Сохранить", "Сохранить изменения?",
                                  Prompts::Save | Prompts::Discard | Prompts::Cancel),
                 Prompts::Save);
        QCOMPARE(prompts.saveFile(nullptr, "Сохранить как", "/tmp", "*.kelvaris"), QString("/tmp/a.kelvaris"));
        // A cancelled file question is reported as an empty string.
        QCOMPARE(prompts.openFile(nullptr, "Открыть", "/tmp", "*"), QString());
        Prompts::Request choice;
        choice.kind = Prompts::Kind::Choice;
        choice.choices = {"a", "b", "c"};
        QCOMPARE(prompts.choose(nullptr, choice), 2);
        // Four answers met four questions, so no question went without an answer and no answer is
        // left over.
        QCOMPARE(prompts.unanswered(), 0);
        QCOMPARE(prompts.pending(), 0);
        QCOMPARE(prompts.requests().size(), 4);
        // Requests are kept in the order asked, so index 1 is the saveFile call, with its last
        // argument stored as the filter.
        QCOMPARE(prompts.requests().at(1).kind, Prompts::Kind::SaveFile);
        QCOMPARE(prompts.requests().at(1).filter, QString("*.kelvaris"));
        QCOMPARE(prompts.texts().first(), QString("Сохранить\nСохранить изменения?"));
    }

    // Text and colour come back as optionals, which keeps a cancel apart from an empty entry: the
    // first text question has no value, the second has one that equals QString().
    void cancelledInputGivesNothing()
    {
        ScriptedPrompts prompts;
        prompts.answerCancel().answerText("").answerColor(0xff112233u);
        Prompts::Request request;
        request.kind = Prompts::Kind::Text;
        QVERIFY(!prompts.text(nullptr, request).has_value());
        QCOMPARE(prompts.text(nullptr, request).value(), QString());
        QCOMPARE(prompts.color(nullptr, request).value(), 0xff112233u);
        // The queue is used up by now. This question therefore gives no value and is the one
        // counted below; the scripted cancel above is not counted.
        QVERIFY(!prompts.color(nullptr, request).has_value());
        QCOMPARE(prompts.unanswered(), 1);
    }

    // answerSave scripts a path together with the filter the user picked, which is one entry of
    // the list that request.filter joins with ";;".
    void scriptedSaveTellsTheFilter()
    {
        ScriptedPrompts prompts;
        prompts.answerSave("/tmp/a", "B (*.y)").answerText("/tmp/b.x").answerCancel();
        Prompts::Request request;
        request.kind = Prompts::Kind::SaveFile;
        request.filter = "A (*.x);;B (*.y)";
        const Prompts::SaveChoice first = prompts.saveFileChoice(nullptr, request);
        QCOMPARE(first.fileName, QString("/tmp/a"));
        QCOMPARE(first.filter, QString("B (*.y)"));
        // A plain file answer selects no filter; a cancel gives neither.
        const Prompts::SaveChoice second = prompts.saveFileChoice(nullptr, request);
        QCOMPARE(second.fileName, QString("/tmp/b.x"));
        QVERIFY(second.filter.isEmpty());
        const Prompts::SaveChoice third = prompts.saveFileChoice(nullptr, request);
        QVERIFY(third.fileName.isEmpty() && third.filter.isEmpty());
        QCOMPARE(prompts.requests().size(), 3);
        // The cancel was itself a scripted answer, so it does not count as unanswered.
        QCOMPARE(prompts.unanswered(), 0);
    }

    void widgetSaveTellsTheSelectedFilter_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }
    void widgetSaveTellsTheSelectedFilter()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        WidgetPrompts prompts;
        Prompts::Request request;
        request.kind = Prompts::Kind::SaveFile;
        request.title = "Сохранить";
        request.directory = dir.path();
        request.filter = "A (*.x);;B (*.y)";
        bool seen = false;
        // Capturing by reference works because saveFileChoice returns only after the dialog has
        // closed, so the locals are still alive when the lambda runs.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen = true;
            // Filter and name are set before either outcome, so the cancelled row also shows that
            // a selection made in a rejected dialog is not reported.
            dialog->selectNameFilter("B (*.y)");
            dialog->selectFile(dir.filePath("name"));
            // accept() is protected in QFileDialog, public in QDialog.
            QDialog *box = dialog;
            if (accept)
                box->accept();
            else
                box->reject();
        });
        const Prompts::SaveChoice choice = prompts.saveFileChoice(nullptr, request);
        // Without this check the cancelled row could pass with no dialog shown, since it expects
        // empty results anyway.
        QVERIFY(seen);
        QCOMPARE(choice.fileName.isEmpty(), !accept);
        QCOMPARE(choice.filter, accept ? QString("B (*.y)") : QString());
        // The name comes back as typed: selecting "B (*.y)" does not turn "name" into "name.y".
        if (accept)
            QCOMPARE(QFileInfo(choice.fileName).fileName(), QString("name"));
    }

    void widgetMessageReturnsPressedButton()
    {
        WidgetPrompts prompts;
        onModalBox([](QMessageBox *box) {
            QCOMPARE(box->text(), QString("Удалить?"));
            box->button(QMessageBox::Yes)->click();
        });
        // No button set is passed, so the default one applies; it has to contain Yes, or button()
        // in the lambda would give null.
        QCOMPARE(prompts.question(nullptr, "Вопрос", "Удалить?"), Prompts::Yes);
    }

    void widgetMessageClosedByEscape()
    {
        WidgetPrompts prompts;
        // QMessageBox maps Escape to its Cancel button when it has one. That is the same answer
        // escapeButton gives for this set, so scripted and real prompts agree.
        onModalBox([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(prompts.question(nullptr, "Вопрос", "Сохранить?", Prompts::Save | Prompts::Discard | Prompts::Cancel),
                 Prompts::Cancel);
    }

    // The save question's buttons read «Сохранить», «Не сохранять», «Отмена»
    // with Qt's own Russian catalogue installed, and each gives its button.
    void widgetSaveQuestionButtons_data()
    {
        QTest::addColumn<unsigned>("press");
        QTest::newRow("save") << unsigned(Prompts::Save);
        QTest::newRow("don't save") << unsigned(Prompts::Discard);
        QTest::newRow("cancel") << unsigned(Prompts::Cancel);
    }
    void widgetSaveQuestionButtons()
    {
        QFETCH(unsigned, press);
        // This must come before the question, because the buttons take their texts from the
        // installed translators when the box is built. It runs again for each row, which is fine
        // since a repeated install adds no further translators.
        RussianTranslation::install();
        QVERIFY(QCoreApplication::instance()->findChild<QTranslator *>("kelvarisRussianQtTranslation"));
        WidgetPrompts prompts;
        QStringList texts;
        onModalBox([&texts, press](QMessageBox *box) {
            // Asking for the buttons one by one fixes the order of texts; the order in which a box
            // lays out its buttons depends on the platform.
            for (QMessageBox::StandardButton which : {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel}) {
                QVERIFY(box->button(which));
                texts.append(box->button(which)->text());
            }
            // The Prompts value is cast straight to a QMessageBox button, so the test relies on
            // both enums using the same values for these three.
            box->button(QMessageBox::StandardButton(press))->click();
        });
        QCOMPARE(unsigned(prompts.question(nullptr, "Проект", "Сохранить изменения?",
                                           Prompts::Save | Prompts::Discard | Prompts::Cancel, Prompts::Save)),
                 press);
        QCOMPARE(texts, QStringList({"Сохранить", "Не сохранять", "Отмена"}));
    }

    void widgetChoiceReturnsIndex()
    {
        WidgetPrompts prompts;
        Prompts::Request request;
        request.kind = Prompts::Kind::Choice;
        request.title = "Выбор";
        request.text = "Какой?";
        request.choices = {"Первый", "Второй", "Третий"};
        onModalBox([](QMessageBox *box) {
            // Choice buttons are custom ones without a standard button value, so the wanted one is
            // found by its text. Its position in request.choices is the result: "Второй" is
            // second, hence 1.
            for (QAbstractButton *button : box->buttons())
                if (button->text() == "Второй")
                    button->click();
        });
        QCOMPARE(prompts.choose(nullptr, request), 1);
    }

    // A box and its buttons carry the names the request gives, and a plain
    // text box shows markup as written.
    void widgetChoiceCarriesNames()
    {
        WidgetPrompts prompts;
        Prompts::Request request;
        request.kind = Prompts::Kind::Choice;
        request.title = "Файл";
        request.text = "<b>a.py</b>";
        request.objectName = "recoveryBox";
        request.plainText = true;
        request.choices = {"Отмена", "Копия"};
        // choiceNames runs parallel to choices: the first button gets an empty name, the second is
        // "copyButton". Clicking that one must therefore return 1.
        request.choiceNames = {QString(), "copyButton"};
        onModalBox([](QMessageBox *box) {
            QCOMPARE(box->objectName(), QString("recoveryBox"));
            QCOMPARE(box->textFormat(), Qt::PlainText);
            auto *copy = box->findChild<QAbstractButton *>("copyButton");
            QVERIFY(copy);
            QCOMPARE(copy->text(), QString("Копия"));
            copy->click();
        });
        QCOMPARE(prompts.choose(nullptr, request), 1);
    }
};

// The widget cases need the QApplication that QTEST_MAIN creates. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_Prompts)
#include "tst_Prompts.moc"
