// The NXT brick window offscreen: disabled buttons and the missing-tool
// text, then, through the test hook, every run of a recording stand-in for
// the brick utility, the firmware check and the file checks.

#include "builds/NXTSetupDialog.h"
#include "core/Clock.h"
#include "core/Prompts.h"

#include "BuildFixture.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace studio;
using namespace buildfixture;

namespace {

// Notes each call's arguments (one line per call); prints the text of
// answer-<argument> when present; sleeps when told to.
void standInTool(const QString &root)
{
    // The text is a template: .arg puts the full path of the tools folder in for %1, so the script
    // finds its flag files whatever folder it runs in. A call with /COM=usb and -versions logs
    // "<folder>|/COM=usb -versions" and prints answer-versions, since the second argument brings
    // its own dash. The sleeper's number is written to sleep.tmp and then renamed, so whoever sees
    // sleep.pid finds a whole number in it. The wait keeps the script alive as the sleeper's
    // parent.
    writeFile(root + "/tools/NeXTTool.exe",
              QStringLiteral(R"sh(#!/bin/sh
tools='%1'
echo "$PWD|$1 $2" >> "$tools/calls.log"
[ -f "$tools/answer$2" ] && cat "$tools/answer$2"
[ -f "$tools/sleep" ] && { sleep 20 & echo $! > "$tools/sleep.tmp"; mv "$tools/sleep.tmp" "$tools/sleep.pid"; wait; }
[ -f "$tools/fail" ] && exit 1
exit 0
)sh")
                  .arg(root + "/tools")
                  .toUtf8(),
              true);
}

// Finds a button by its exact caption, closing ellipsis included; a caption that differs in one
// character gives nullptr.
QPushButton *button(NXTSetupDialog &dialog, const char *caption)
{
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QString::fromUtf8(caption))
            return b;
    return nullptr;
}

// Reads the pane by its object name, so nxtDeviceOutput has to stay the name of the dialog's
// output widget.
QString paneText(NXTSetupDialog &dialog)
{
    return dialog.findChild<QPlainTextEdit *>("nxtDeviceOutput")->toPlainText();
}

// The search button's enabled state stands for "no run in progress". The tests ask only after
// enableOperationsForTests(), when a disabled button can be put down to a run.
bool idle(NXTSetupDialog &dialog)
{
    return button(dialog, "Найти USB-блоки")->isEnabled();
}

// The process is gone, or at most a zombie waiting for its new parent.
bool ended(const QString &pidFile)
{
    // A file that is missing, empty or without a number counts as not ended, so a tool that never
    // started its sleeper cannot pass the check.
    QFile pid(pidFile);
    if (!pid.open(QIODevice::ReadOnly))
        return false;
    const int id = pid.readAll().trimmed().toInt();
    if (id <= 0)
        return false;
    // Linux drops the /proc entry once a process has ended and been collected, so a stat file that
    // cannot be opened means it is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may itself hold
    // spaces or ')'; hence the search from the end. In "4711 (sleep) Z 1" the last ')' is at index
    // 11, and index 13 holds the Z.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class NxtDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void failureWords_data();
    void failureWords();
    void startsWithDisabledOperations();
    void versionCheckRunsEachArgument_data();
    void versionCheckRunsEachArgument();
    void firmwareInstallChecksTheDigestAndRunsLong();
    void programUploadChecksTheRxe();
    void resourceLimits();
    void closeWaitsForTheRun();
    void runLimitEndsAHangingRun();
};

void NxtDialogTest::failureWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("failed");
    QTest::newRow("error line") << "Error: no brick" << true;
    QTest::newRow("indented could not") << "ok\n  could not open" << true;
    QTest::newRow("download failed") << "download of x failed" << true;
    // The gap between the two words decides. With 81 letters and a space on each side it is 83
    // characters, and the row expects no failure; the next row's 70 letters make it 72, within the
    // 80 its name gives.
    QTest::newRow("failed too far after upload")
        << QStringLiteral("upload ") + QString(81, 'x') + QStringLiteral(" failed") << false;
    QTest::newRow("failed within 80") << QStringLiteral("upload ") + QString(70, 'x') + QStringLiteral(" failed")
                                      << true;
    // "errors" in the middle of a line must not count, while "Error:" at the start of a line and
    // "could not" after leading spaces do.
    QTest::newRow("word inside a line") << "no errors here" << false;
}

void NxtDialogTest::failureWords()
{
    QFETCH(QString, text);
    QFETCH(bool, failed);
    QCOMPARE(outputReportsFailure(text), failed);
}

// The hook is not called here and nothing is written below the nxt folder, so the dialog is seen
// as it looks without a tool.
void NxtDialogTest::startsWithDisabledOperations()
{
    Home home;
    ScriptedPrompts prompts;
    ManualClock clock;
    NXTSetupDialog dialog(nullptr, QString(), home.path("nxt"), prompts, clock);
    // A child widget reports itself invisible as long as its window is hidden. Without show() the
    // last check would pass whatever the dialog does with the resource field.
    dialog.show();
    QCOMPARE(dialog.objectName(), QString("nxtSetupDialog"));
    const QList<QPushButton *> all = dialog.findChildren<QPushButton *>();
    int operations = 0;
    for (QPushButton *b : all)
        if (!b->isEnabled())
            ++operations;
    // The count covers the push buttons of the whole dialog, so adding or removing one that starts
    // disabled changes this number.
    QCOMPARE(operations, 9);
    QVERIFY(paneText(dialog).contains(
        QStringLiteral("В этом комплекте USB-инструмент NXT отсутствует. Виртуальный NXT доступен на Linux.")));
    QVERIFY(!dialog.findChild<QLineEdit *>("nxtResource")->isVisible());
}

void NxtDialogTest::versionCheckRunsEachArgument_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("enhanced");
    QTest::newRow("1.32") << QByteArray("Firmware version 1.32\n") << true;
    // The version has to match as a whole: "1.320" begins with "1.32" and must still not be taken
    // for the enhanced firmware.
    QTest::newRow("1.320 is not 1.32") << QByteArray("firmware version 1.320\n") << false;
}

void NxtDialogTest::versionCheckRunsEachArgument()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, enhanced);
    Home home;
    const QString root = home.path("nxt");
    standInTool(root);
    // Only the call whose second argument is -versions prints this text; the other calls of the
    // check print nothing.
    writeFile(root + "/tools/answer-versions", answer);
    ScriptedPrompts prompts;
    ManualClock clock;
    NXTSetupDialog dialog(nullptr, QString(), root, prompts, clock);
    dialog.show();
    dialog.enableOperationsForTests();
    QTest::mouseClick(button(dialog, "Проверить блок и версию прошивки"), Qt::LeftButton);
    // The next timer due is the limit of the run just started: 30 seconds on the manual clock.
    QCOMPARE(clock.nextDueMs() - clock.nowMs(), 30000);
    // The click only starts the work. The calls are finished from the event loop, which
    // QTRY_VERIFY_WITH_TIMEOUT keeps turning on the next line.
    QVERIFY(!idle(dialog));
    QTRY_VERIFY_WITH_TIMEOUT(idle(dialog), 30000);
    const QStringList calls = QString::fromUtf8(readFile(root + "/tools/calls.log")).trimmed().split('\n');
    QCOMPARE(calls.size(), 3);
    QVERIFY(calls.at(0).endsWith("|/COM=usb -versions"));
    QVERIFY(calls.at(2).endsWith("|/COM=usb -battery"));
    // The pane shows each argument as a heading and the tool's own output straight below it, so
    // the two are compared as one piece of text.
    QVERIFY(paneText(dialog).contains("\n-versions…\n" + answer));
    // The two flags are separate: both rows leave the firmware checked, but only 1.32 makes it
    // enhanced.
    QVERIFY(dialog.firmwareChecked);
    QCOMPARE(dialog.enhancedFirmware, enhanced);
}

// Two clicks on one dialog: the first meets a manifest that does not match and must stop before
// the tool starts, the second meets a matching one and must run it.
void NxtDialogTest::firmwareInstallChecksTheDigestAndRunsLong()
{
    const QString bundled = "/usr/share/nxt-firmware/nxt_firmware.bin";
    if (!QFile::exists(bundled))
        QFAIL("nxt-firmware is missing: run scripts/install-deps");
    Home home;
    const QString root = home.path("nxt");
    standInTool(root);
    const QByteArray firmware = readFile(bundled);
    QCOMPARE(firmware.size(), 262144);
    QVERIFY(writeFile(root + "/firmware/lms_arm_nbcnxc_132.rfw", firmware));
    const QByteArray digest = QCryptographicHash::hash(firmware, QCryptographicHash::Sha256).toHex();
    // The digest is the right one but in capitals, and the dialog is expected to refuse it: the
    // comparison with the manifest is case-sensitive.
    QVERIFY(writeFile(root + "/firmware/manifest.json",
                      "{\"files\":{\"lms_arm_nbcnxc_132.rfw\":\"" + digest.toUpper() + "\"}}"));

    ScriptedPrompts prompts;
    ManualClock clock;
    prompts.answerButton(Prompts::Ok);
    NXTSetupDialog dialog(nullptr, QString(), root, prompts, clock);
    dialog.show();
    dialog.enableOperationsForTests();
    QTest::mouseClick(button(dialog, "Установить Enhanced NXC 1.32…"), Qt::LeftButton);
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().at(0).text,
             QStringLiteral("Контрольная сумма прошивки не совпадает. Установка отменена."));
    // The log appears with the tool's first call, so its absence shows that the refusal came
    // before any run.
    QVERIFY(!QFile::exists(root + "/tools/calls.log"));

    // The manifest is replaced while the dialog stays open, so the second click succeeds only if
    // the file is read again for each installation.
    QVERIFY(writeFile(root + "/firmware/manifest.json", "{\"files\":{\"lms_arm_nbcnxc_132.rfw\":\"" + digest + "\"}}"));
    // Clearing drops the warning of the first click, so request 0 below is the confirmation of the
    // second.
    prompts.clear();
    prompts.answerButton(Prompts::Yes);
    QTest::mouseClick(button(dialog, "Установить Enhanced NXC 1.32…"), Qt::LeftButton);
    // Cancel has to be the default button: a stray Enter must not start writing firmware.
    QCOMPARE(prompts.requests().at(0).defaultButton, unsigned(Prompts::Cancel));
    // Installing gets 180000 ms, six times the 30000 of the version check.
    QCOMPARE(clock.nextDueMs() - clock.nowMs(), 180000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(dialog), 30000);
    const QStringList calls = QString::fromUtf8(readFile(root + "/tools/calls.log")).trimmed().split('\n');
    QCOMPARE(calls.size(), 3);
    QVERIFY(calls.at(0).endsWith("|/COM=usb -firmware=firmware.rfw"));
    // The utility runs in the folder that holds the copy it sends.
    const QString folder = calls.at(0).section('|', 0, 0);
    // The tool was given the short name firmware.rfw, not the bundled file's name, so the copy is
    // looked up in its working folder, the part of the log line before the first '|'. It is read
    // while the dialog still lives.
    QCOMPARE(readFile(folder + "/firmware.rfw"), firmware);
}

void NxtDialogTest::programUploadChecksTheRxe()
{
    if (QStandardPaths::findExecutable("nbc").isEmpty())
        QFAIL("nbc is missing: run scripts/install-deps");
    Home home;
    const QString root = home.path("nxt");
    standInTool(root);
    QVERIFY(writeFile(home.path("prog.nxc"), "task main()\n{\n  Wait(100);\n}\n"));
    QProcess nbc;
    nbc.start("nbc", {"-O=" + home.path("prog.rxe"), home.path("prog.nxc")});
    QVERIFY(nbc.waitForFinished(60000));
    QVERIFY(readFile(home.path("prog.rxe")).startsWith("MindstormsNXT"));
    QVERIFY(QFile::copy(home.path("prog.rxe"), home.path("abcdefghijklmnop.rxe"))); // 20 characters
    // This name has just 8 characters, so its refusal comes from the Cyrillic letters and not from
    // the length.
    QVERIFY(QFile::copy(home.path("prog.rxe"), home.path("прог.rxe")));
    // The name is acceptable here and the content is not: a real program, as checked above, starts
    // with "MindstormsNXT".
    QVERIFY(writeFile(home.path("fake.rxe"), "NotAnNxtProgram!"));

    const struct
    {
        QString file;
        QString warning;
    } refused[] = {{home.path("abcdefghijklmnop.rxe"), "Для блока нужно латинское имя файла не длиннее 19 символов."},
                   {home.path("прог.rxe"), "Для блока нужно латинское имя файла не длиннее 19 символов."},
                   {home.path("fake.rxe"), "Файл не является программой RXE."}};
    // The file is a constructor argument, so each case needs a dialog of its own. The tools folder
    // is shared, which lets one look at the log after the loop cover all three.
    for (const auto &r : refused) {
        ScriptedPrompts prompts;
        ManualClock clock;
        prompts.answerButton(Prompts::Ok);
        NXTSetupDialog dialog(nullptr, r.file, root, prompts, clock);
        dialog.enableOperationsForTests();
        QTest::mouseClick(button(dialog, "Загрузить программу RXE…"), Qt::LeftButton);
        QCOMPARE(prompts.requests().size(), 1);
        QCOMPARE(prompts.requests().at(0).text, r.warning);
    }
    QVERIFY(!QFile::exists(root + "/tools/calls.log"));

    ScriptedPrompts prompts;
    ManualClock clock;
    NXTSetupDialog dialog(nullptr, home.path("prog.rxe"), root, prompts, clock);
    dialog.enableOperationsForTests();
    QTest::mouseClick(button(dialog, "Загрузить программу RXE…"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(idle(dialog), 30000);
    QVERIFY(QString::fromUtf8(readFile(root + "/tools/calls.log")).trimmed().endsWith("|/COM=usb -download=prog.rxe"));
    // A valid program goes to the brick without any question or warning.
    QCOMPARE(prompts.requests().size(), 0);
}

void NxtDialogTest::resourceLimits()
{
    Home home;
    const QString root = home.path("nxt");
    standInTool(root);
    // One byte long and 11 characters in the name: only the space can be the reason for refusing
    // it.
    QVERIFY(writeFile(home.path("my file.rso"), "x"));
    // One byte over the limit; sound.rso below is exactly at the limit and must pass.
    QVERIFY(writeFile(home.path("big.rso"), QByteArray(60001, 'x')));
    QVERIFY(writeFile(home.path("sound.rso"), QByteArray(60000, 'x')));
    ScriptedPrompts prompts;
    ManualClock clock;
    // The answers are used up in order: each refused file takes a path and an Ok for its warning,
    // and the accepted one only a path. A warning too many or too few would shift the rest.
    prompts.answerText(home.path("my file.rso")).answerButton(Prompts::Ok);
    prompts.answerText(home.path("big.rso")).answerButton(Prompts::Ok);
    prompts.answerText(home.path("sound.rso"));
    NXTSetupDialog dialog(nullptr, QString(), root, prompts, clock);
    dialog.enableOperationsForTests();
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(button(dialog, "Загрузить файл ресурса…"), Qt::LeftButton);
        // A refused file starts no run, so this returns at once; after the third click it waits
        // for the upload to end.
        QTRY_VERIFY_WITH_TIMEOUT(idle(dialog), 30000);
    }
    const QStringList texts = prompts.texts();
    QCOMPARE(texts.count(QStringLiteral("NXT\nРесурс: латинское имя до 19 символов и размер не более 60000 байтов.")),
             2);
    QVERIFY(QString::fromUtf8(readFile(root + "/tools/calls.log")).trimmed().endsWith("|/COM=usb -download=sound.rso"));
    QCOMPARE(prompts.unanswered(), 0);
}

void NxtDialogTest::closeWaitsForTheRun()
{
    Home home;
    const QString root = home.path("nxt");
    standInTool(root);
    writeFile(root + "/tools/sleep", "");
    ScriptedPrompts prompts;
    ManualClock clock;
    prompts.answerButton(Prompts::Ok);
    NXTSetupDialog dialog(nullptr, QString(), root, prompts, clock);
    dialog.show();
    dialog.enableOperationsForTests();
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    QTest::mouseClick(button(dialog, "Остановить программу NXT"), Qt::LeftButton);
    QVERIFY(dialog.close() == false);
    QVERIFY(dialog.isVisible());
    // reject() is the way Escape leaves a QDialog, so it has to be refused just as close() is.
    dialog.reject();
    QCOMPARE(rejected.size(), 0);
    // The two attempts together may open one message box; only one Ok has been queued.
    QCOMPARE(prompts.requests().size(), 1);
    QCOMPARE(prompts.requests().at(0).text, QStringLiteral("Дождись завершения операции с блоком."));
}

void NxtDialogTest::runLimitEndsAHangingRun()
{
    Home home;
    const QString root = home.path("nxt");
    standInTool(root);
    writeFile(root + "/tools/sleep", "");
    ScriptedPrompts prompts;
    ManualClock clock;
    NXTSetupDialog dialog(nullptr, QString(), root, prompts, clock);
    dialog.show();
    dialog.enableOperationsForTests();
    QTest::mouseClick(button(dialog, "Найти USB-блоки"), Qt::LeftButton);
    // The clock must not move before the sleeper exists: the limit would then end a script that
    // had started nothing, and ended() would have no pid to look up.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root + "/tools/sleep.pid"), 10000);
    // One millisecond short of the limit; the single step after it makes 30000, so the limit is
    // pinned from both sides.
    clock.advance(29999);
    QVERIFY(!idle(dialog));
    QVERIFY(!paneText(dialog).contains("Превышено время ожидания."));
    clock.advance(1);
    // Checked without turning the event loop: advance() itself has to run the limit's handler, and
    // the processes must be gone by the time it returns.
    QVERIFY(paneText(dialog).contains("Превышено время ожидания."));
    // What the tool started ends with it.
    QVERIFY(ended(root + "/tools/sleep.pid"));
    QTRY_VERIFY_WITH_TIMEOUT(idle(dialog), 10000);
    // A limit timer left behind would still be counted here.
    QCOMPARE(clock.pendingTimers(), 0);
}

QTEST_MAIN(NxtDialogTest)
#include "tst_nxtdialog.moc"
