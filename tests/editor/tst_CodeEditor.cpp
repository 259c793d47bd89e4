/*
 * Drives a CodeEditor through its public calls and checks what it shows, saves and reports. The
 * text on screen and the source text are two views: a recognised device configuration line is
 * taken out on loading and written back as a comment by sourceText, so several tests compare both.
 * Live checking runs through a named timer that sends a request carrying a revision, and an answer
 * counts while that revision is current. The language decides the comment marker, the hidden lines
 * and the check delay. Each test builds its own editor, so no editor state passes between them.
 */
#include "editor/CodeEditor.h"

#include <QJsonArray>
#include <QAbstractItemModel>
#include <QCompleter>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>

using studio::CodeEditor;

// Lets the enum travel through the QVariant behind addColumn and QFETCH; the macro has to stand at
// global scope.
Q_DECLARE_METATYPE(studio::ProgramLanguage)

namespace {

// Gives for example # Kelvaris devices: {"controller":"T2","leftPort":"A"} without a line break,
// which the rows add themselves. The call to arg applies to the right-hand literal alone, so the
// marker is not searched for placeholders.
QString t2Line(const char *marker, const QString &port = QStringLiteral("A"))
{
    return QString::fromUtf8(marker)
           + QStringLiteral(" Kelvaris devices: {\"controller\":\"T2\",\"leftPort\":\"%1\"}").arg(port);
}

// The object form of the line above. QJsonObject keeps its keys sorted, so it is written as
// controller, then leftPort, the order the expected texts use.
QJsonObject t2Config(const QString &port = QStringLiteral("A"))
{
    return QJsonObject{{"controller", "T2"}, {"leftPort", port}};
}

} // namespace

class CodeEditorTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before an editor exists and turns QStandardPaths to its test locations, which keeps
    // files in the user's own writable locations out of the results.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void languageKeys_data();
    void languageKeys();
    void languageKinds_data();
    void languageKinds();
    void sameLanguageGivesNoNewRevision();

    void loadHidesDeviceLines_data();
    void loadHidesDeviceLines();

    void sourceTextWritesLine_data();
    void sourceTextWritesLine();
    void basicRoundTripKeepsNames();

    void configurationCountsAsModification();
    void buildMarksDropOnEdit();
    void goToLineClamps_data();
    void goToLineClamps();

    void liveCheckRequests();
    void liveAnswersFromOldRevisionIgnored();
    void liveAnswerClampsColumns();

    void shippedPythonCatalogue();
    void portNamesFiltered_data();
    void portNamesFiltered();
};

void CodeEditorTest::languageKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("language");
    QTest::newRow("upper python") << "PYTHON"
                                  << "python";
    QTest::newRow("nxc") << "nxc"
                         << "nxc";
    QTest::newRow("basic") << "Basic"
                           << "basic";
    QTest::newRow("empty") << ""
                           << "cpp";
    QTest::newRow("unknown") << "rust"
                             << "cpp";
    QTest::newRow("c edits as cpp") << "c"
                                    << "cpp";
    QTest::newRow("ino edits as cpp") << "ino"
                                      << "cpp";
}

void CodeEditorTest::languageKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, language);
    CodeEditor editor;
    // Starting from Basic makes the rows that expect cpp prove a switch: without it, a key that
    // was ignored could pass on the language the editor had from the start.
    editor.setLanguage(QStringLiteral("basic"));
    editor.setLanguage(key);
    QCOMPARE(editor.language(), language);
}

void CodeEditorTest::languageKinds_data()
{
    using studio::ProgramLanguage;
    QTest::addColumn<ProgramLanguage>("given");
    QTest::addColumn<ProgramLanguage>("edited");
    QTest::newRow("cpp") << ProgramLanguage::Cpp << ProgramLanguage::Cpp;
    QTest::newRow("c edits as cpp") << ProgramLanguage::C << ProgramLanguage::Cpp;
    QTest::newRow("python") << ProgramLanguage::Python << ProgramLanguage::Python;
    QTest::newRow("nxc") << ProgramLanguage::Nxc << ProgramLanguage::Nxc;
    QTest::newRow("basic") << ProgramLanguage::Basic << ProgramLanguage::Basic;
    QTest::newRow("ino edits as cpp") << ProgramLanguage::Ino << ProgramLanguage::Cpp;
}

void CodeEditorTest::languageKinds()
{
    QFETCH(studio::ProgramLanguage, given);
    QFETCH(studio::ProgramLanguage, edited);
    CodeEditor editor;
    editor.setLanguage(studio::ProgramLanguage::Basic);
    editor.setLanguage(given);
    QCOMPARE(editor.languageKind(), edited);
    QCOMPARE(editor.language(), studio::programLanguageKey(edited));
}

void CodeEditorTest::sameLanguageGivesNoNewRevision()
{
    CodeEditor editor;
    editor.setLanguage(QStringLiteral("python"));
    // A new revision would void answers already on their way, as liveAnswersFromOldRevisionIgnored
    // shows, so naming the current language again in another case must not cause one.
    const quint64 revision = editor.liveCheckRevision();
    editor.setLanguage(QStringLiteral("Python"));
    QCOMPARE(editor.liveCheckRevision(), revision);
}

void CodeEditorTest::loadHidesDeviceLines_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("controller");

    QTest::newRow("python empty controller stays") << "python"
                                                   << "# Kelvaris devices: {\"controller\":\"\"}\nprint(1)\n"
                                                   << "# Kelvaris devices: {\"controller\":\"\"}\nprint(1)\n"
                                                   << "";
    // The line break goes with the line; otherwise an empty line would remain between the two
    // prints.
    QTest::newRow("python valid line leaves with its LF") << "python"
                                                          << "print(1)\n" + t2Line("#") + "\nprint(2)\n"
                                                          << "print(1)\nprint(2)\n"
                                                          << "T2";
    // Inside a triple-quoted string the text is data of the program and not a comment, so hiding
    // it would alter the program.
    QTest::newRow("python line inside a triple string stays") << "python"
                                                              << "s = '''\n" + t2Line("#") + "\n'''\n"
                                                              << "s = '''\n" + t2Line("#") + "\n'''\n"
                                                              << "";
    QTest::newRow("two identical T2 lines both go") << "cpp" << t2Line("//") + "\n" + t2Line("//") + "\nint main() {}\n"
                                                    << "int main() {}\n"
                                                    << "T2";
    // The first line wins and is hidden. The second names port B and so differs; it stays visible
    // instead of being lost.
    QTest::newRow("two different T2 lines, only the first goes")
        << "cpp" << t2Line("//") + "\n" + t2Line("//", "B") + "\nint x;\n"
        << t2Line("//", "B") + "\nint x;\n"
        << "T2";
    // The same EV3 configuration stays in C++ but is hidden in the Basic row below: which
    // controllers count depends on the language.
    QTest::newRow("EV3 line is no brand header") << "cpp"
                                                 << "// Kelvaris devices: {\"controller\":\"EV3\"}\nint x;\n"
                                                 << "// Kelvaris devices: {\"controller\":\"EV3\"}\nint x;\n"
                                                 << "";
    // Header and block go as one, including motor m; between the begin and end lines.
    QTest::newRow("VEX header and block both go")
        << "cpp"
        << "// Kelvaris devices: {\"controller\":\"IQ2\"}\n// Kelvaris VEX devices begin\nmotor m;\n"
           "// Kelvaris VEX devices end\nint main() {}\n"
        << "int main() {}\n"
        << "IQ2";
    QTest::newRow("line in a block comment stays") << "cpp"
                                                   << "/*\n" + t2Line("//") + "\n*/\n"
                                                   << "/*\n" + t2Line("//") + "\n*/\n"
                                                   << "";
    QTest::newRow("basic line goes") << "basic"
                                     << "' Kelvaris devices: {\"controller\":\"EV3\"}\nTextWindow.WriteLine(1)\n"
                                     << "TextWindow.WriteLine(1)\n"
                                     << "EV3";
    QTest::newRow("nxc keeps everything") << "nxc" << t2Line("//") + "\ntask main() {}\n"
                                          << t2Line("//") + "\ntask main() {}\n"
                                          << "";
}

void CodeEditorTest::loadHidesDeviceLines()
{
    QFETCH(QString, language);
    QFETCH(QString, source);
    QFETCH(QString, visible);
    QFETCH(QString, controller);
    CodeEditor editor;
    editor.setLanguage(language);
    // Connected before loading: a configuration read from the source is not an edit, so it must
    // raise neither the signal nor the modified flag.
    QSignalSpy changed(&editor, &CodeEditor::deviceConfigurationChanged);
    editor.setSourceText(source);
    QCOMPARE(editor.toPlainText(), visible);
    QCOMPARE(editor.deviceConfiguration().value("controller").toString(), controller);
    QVERIFY(!editor.isModified());
    QCOMPARE(changed.count(), 0);
    // With a configuration the line must come back in the source text. Its place is not checked
    // here; sourceTextWritesLine shows it after the visible text, which need not be where it
    // stood.
    if (!controller.isEmpty())
        QVERIFY(editor.sourceText().contains("Kelvaris devices: "));
    else
        QCOMPARE(editor.sourceText(), visible);
}

void CodeEditorTest::sourceTextWritesLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<QString>("expected");
    const QString json = QStringLiteral("{\"controller\":\"T2\",\"leftPort\":\"A\"}");
    // The missing line break is added first; without it the comment would join the statement's
    // line.
    QTest::newRow("cpp no trailing break") << "cpp"
                                           << "int x;"
                                           << "int x;\n// Kelvaris devices: " + json + "\n";
    QTest::newRow("python") << "python"
                            << "print(1)\n"
                            << "print(1)\n# Kelvaris devices: " + json + "\n";
    QTest::newRow("basic") << "basic"
                           << "x = 1\n"
                           << "x = 1\n' Kelvaris devices: " + json + "\n";
    QTest::newRow("nxc uses //") << "nxc"
                                 << ""
                                 << "// Kelvaris devices: " + json + "\n";
}

void CodeEditorTest::sourceTextWritesLine()
{
    QFETCH(QString, language);
    QFETCH(QString, visible);
    QFETCH(QString, expected);
    CodeEditor editor;
    editor.setLanguage(language);
    editor.setPlainText(visible);
    editor.setDeviceConfiguration(t2Config());
    QCOMPARE(editor.sourceText(), expected);
}

void CodeEditorTest::basicRoundTripKeepsNames()
{
    CodeEditor editor;
    editor.setLanguage(QStringLiteral("basic"));
    QJsonObject config{{"controller", "EV3"}, {"motorNames", QJsonObject{{"B", "left"}}}};
    editor.setDeviceConfiguration(config);
    const QString saved = editor.sourceText();
    QVERIFY2(saved.contains("\"motorNames\":{\"B\":\"left\"}"), qPrintable(saved));

    CodeEditor reloaded;
    reloaded.setLanguage(QStringLiteral("basic"));
    reloaded.setSourceText(saved);
    // The source held nothing but the device line, so the visible text is empty. Saving again must
    // give the same text, or each round of loading and saving would alter the file.
    QCOMPARE(reloaded.toPlainText(), QString());
    QCOMPARE(reloaded.sourceText(), saved);
}

void CodeEditorTest::configurationCountsAsModification()
{
    CodeEditor editor;
    editor.setSourceText(QStringLiteral("int x;\n"));
    QSignalSpy changed(&editor, &CodeEditor::deviceConfigurationChanged);
    editor.setDeviceConfiguration(t2Config());
    QCOMPARE(changed.count(), 1);
    QVERIFY(editor.isModified());
    // The configuration belongs to the saved state, so markSaved has to take it as the new
    // reference, though the text itself was not edited.
    editor.markSaved();
    QVERIFY(!editor.isModified());
    // Keys outside the configuration do not make it different.
    QJsonObject robot = t2Config();
    robot.insert("name", "robot 1");
    editor.setDeviceConfiguration(robot);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!editor.isModified());
}

void CodeEditorTest::buildMarksDropOnEdit()
{
    CodeEditor editor;
    editor.setSourceText(QStringLiteral("a\nb\nc\nd\n"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setDiagnostic(0, QStringLiteral("ignored"));
    QVERIFY(editor.diagnostics().isEmpty());
    editor.setDiagnostic(3, QStringLiteral("ошибка"));
    editor.setDiagnostic(3, QStringLiteral("вторая"));
    // One message is kept per line and the later replaces the earlier. The extra parentheses keep
    // the macro from splitting the braces at their commas.
    QCOMPARE(editor.diagnostics(), (QMap<int, QString>{{3, QStringLiteral("вторая")}}));
    // A single typed character drops the marks, since the build they came from no longer matches
    // the text.
    QTest::keyClick(&editor, Qt::Key_X);
    QVERIFY(editor.diagnostics().isEmpty());
    editor.setDiagnostic(2, QStringLiteral("ошибка"));
    editor.setSourceText(QStringLiteral("x"));
    QVERIFY(editor.diagnostics().isEmpty());
}

void CodeEditorTest::goToLineClamps_data()
{
    // The line counts from 1 and the block from 0, so 2 leads to block 1. Values below 1 go to the
    // first block, and 99 to block 2, the last of three.
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("block");
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("second") << 2 << 1;
    QTest::newRow("beyond") << 99 << 2;
}

void CodeEditorTest::goToLineClamps()
{
    QFETCH(int, line);
    QFETCH(int, block);
    CodeEditor editor;
    editor.setSourceText(QStringLiteral("one\ntwo\nthree"));
    // From the end of the text, at block 2 and column 5, a call that did nothing would fail in
    // every row, beyond included, because column 0 is expected.
    editor.moveCursor(QTextCursor::End);
    editor.goToLine(line);
    QCOMPARE(editor.textCursor().blockNumber(), block);
    QCOMPARE(editor.textCursor().positionInBlock(), 0);
}

namespace {

// Fires the pending live check without waiting its delay.
void fireLiveCheck(CodeEditor &editor)
{
    QTimer *timer = editor.findChild<QTimer *>(QStringLiteral("liveCheckTimer"));
    // A failed QVERIFY leaves this helper but not the calling test, which goes on with the failure
    // recorded.
    QVERIFY(timer && timer->isActive());
    // start(0) also overwrites the timer's interval, so a test has to read the delay before
    // calling this. processEvents then delivers the timeout.
    timer->start(0);
    QCoreApplication::processEvents();
}

} // namespace

void CodeEditorTest::liveCheckRequests()
{
    CodeEditor editor;
    QSignalSpy requested(&editor, &CodeEditor::pythonDiagnosticsRequested);
    QTimer *timer = editor.findChild<QTimer *>(QStringLiteral("liveCheckTimer"));
    QVERIFY(timer);

    editor.setPlainText(QStringLiteral("int main() {}"));
    // C++ waits 550 ms; the switch to Python below restarts the wait with 350.
    QCOMPARE(timer->interval(), 550);
    fireLiveCheck(editor);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toULongLong(), editor.liveCheckRevision());
    QCOMPARE(requested.at(0).at(1).toString(), QStringLiteral("int main() {}"));
    QVERIFY(requested.at(0).at(2).toStringList().isEmpty());

    // Three shapes of command: robot.forward has a signature with parentheses and is sent, SPEED
    // has one without and is left out, and wait has args instead of a signature and is sent under
    // its id.
    editor.setPythonCommands(QJsonArray{QJsonObject{{"name", "robot.forward"}, {"signature", "robot.forward(cm)"}},
                                        QJsonObject{{"name", "SPEED"}, {"signature", "SPEED"}},
                                        QJsonObject{{"id", "wait"}, {"args", QJsonArray{QJsonObject{{"value", 1}}}}}});
    editor.setLanguage(QStringLiteral("python"));
    QCOMPARE(timer->interval(), 350);
    fireLiveCheck(editor);
    QCOMPARE(requested.count(), 2);
    QCOMPARE(requested.at(1).at(2).toStringList(), (QStringList{"robot.forward", "wait"}));

    // A blank text asks nothing; other languages stop the timer.
    editor.setPlainText(QStringLiteral("  \n"));
    // The timer does run for blank text, and the check is dropped when it fires, so the count
    // stays 2.
    fireLiveCheck(editor);
    QCOMPARE(requested.count(), 2);
    editor.setLanguage(QStringLiteral("nxc"));
    QVERIFY(!timer->isActive());
}

void CodeEditorTest::liveAnswersFromOldRevisionIgnored()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("int x\n"));
    const quint64 old = editor.liveCheckRevision();
    const QJsonArray answer{QJsonObject{{"line", 1}, {"start", 0}, {"end", 3}, {"message", "ожидалась ;"}}};
    editor.applyLiveDiagnostics(old, answer);
    QCOMPARE(editor.liveDiagnostics().size(), 1);
    // Changing the text clears the marks at once and moves the revision on, so the same answer,
    // accepted a moment ago, is refused when repeated.
    editor.setPlainText(QStringLiteral("int x;\n"));
    QVERIFY(editor.liveDiagnostics().isEmpty());
    editor.applyLiveDiagnostics(old, answer);
    QVERIFY(editor.liveDiagnostics().isEmpty());
    editor.setLanguage(QStringLiteral("nxc"));
    // The revision is current this time; the answer is refused because of the language, NXC.
    editor.applyLiveDiagnostics(editor.liveCheckRevision(), answer);
    QVERIFY(editor.liveDiagnostics().isEmpty());
}

void CodeEditorTest::liveAnswerClampsColumns()
{
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("abcde\nxy"));
    QJsonArray answer{QJsonObject{{"line", 1}, {"start", 10}, {"end", 3}, {"message", "a"}},
                      QJsonObject{{"line", 1}, {"start", -2}, {"end", 2}, {"message", "b"}, {"warning", true}},
                      QJsonObject{{"line", 3}, {"start", 0}, {"end", 1}, {"message", "beyond"}},
                      QJsonObject{{"line", 2}, {"start", 0}, {"end", 1}, {"message", ""}},
                      QJsonObject{{"start", 0}, {"message", "no line"}}};
    for (int i = 0; i < 1500; ++i)
        answer.append(QJsonObject{{"line", 2}, {"start", 0}, {"end", 1}, {"message", "many"}});
    editor.applyLiveDiagnostics(editor.liveCheckRevision(), answer);
    const QList<CodeEditor::LiveDiagnostic> first = editor.liveDiagnostics().values(1);
    QCOMPARE(first.size(), 2);
    // The later entry of a line stands in front.
    QCOMPARE(first.at(0).message, QStringLiteral("b"));
    QCOMPARE(first.at(0).start, 0);
    QCOMPARE(first.at(0).end, 2);
    QVERIFY(first.at(0).warning);
    QCOMPARE(first.at(1).start, 5);
    QCOMPARE(first.at(1).end, 5);
    QVERIFY(!first.at(1).warning);
    QCOMPARE(editor.liveDiagnostics().size(), 1000);
}

void CodeEditorTest::portNamesFiltered_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("kept");
    // Duplicates go and the rest is sorted by character code: L before l before Cyrillic. 1x
    // begins with a digit and is refused.
    QTest::newRow("python accepts Cyrillic")
        << "python" << QStringList{"мотор", "Left", "left", "1x", "мотор"} << QStringList{"Left", "left", "мотор"};
    QTest::newRow("cpp refuses Cyrillic")
        << "cpp" << QStringList{"мотор", "_b", "a1", "a-b"} << QStringList{"_b", "a1"};
}

void CodeEditorTest::portNamesFiltered()
{
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    QFETCH(QStringList, kept);
    CodeEditor editor;
    editor.setLanguage(language);
    editor.setPortNames(names);
    QCOMPARE(editor.portNames(), kept);
}

void CodeEditorTest::shippedPythonCatalogue()
{
    // The installation's catalogue (in developer builds found in the source tree).
    QFile file(QStringLiteral(KV_SOURCE_DIR "/resources/quelta/commands.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray commands = QJsonDocument::fromJson(file.readAll()).array();
    QVERIFY(!commands.isEmpty());
    CodeEditor editor;
    editor.setLanguage(QStringLiteral("python"));
    // No commands are passed to this editor, so the words in its completer come from what it loads
    // itself. They are read from UserRole, where the plain command names are expected.
    QStringList words;
    for (int row = 0; row < editor.completer()->model()->rowCount(); ++row)
        words.append(editor.completer()->model()->index(row, 0).data(Qt::UserRole).toString());
    for (const QJsonValue &value : commands) {
        const QJsonObject command = value.toObject();
        if (!command.value(QLatin1String("signature")).toString().isEmpty())
            QVERIFY2(words.contains(command.value(QLatin1String("name")).toString()),
                     qPrintable(command.value("id").toString()));
    }
}

QTEST_MAIN(CodeEditorTest)
#include "tst_CodeEditor.moc"
