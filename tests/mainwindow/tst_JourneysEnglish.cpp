// The pupil's faults in the English window: each kind of project made in the
// new-project dialog, its starter given a compile error, a division by zero
// or an index out of range, bound with «Open 2D» and started in 2D. What the
// studio, its builds, runtimes and workers write into the output pane, the
// status, the error labels and the message boxes, and the command help pages
// of the kind's catalogue, carry no Cyrillic (the programs here print
// nothing of their own). The programs are built and run for real.
#include "JourneyWindow.h"
#include "TestPrompts.h"

#include "core/InstallerComponent.h"
#include "core/Localization.h"
#include "editor/CommandSnippets.h"

#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace studio;
using namespace studio::journey;
using namespace Qt::Literals::StringLiterals;

namespace {

const QRegularExpression cyrillic(u"[А-Яа-яЁё]"_s);

// The lines of a text that hold Cyrillic, paths below the test's home left out
// (the pupil's folders and files are named by the studio's drafts).
QStringList russianLines(const QString &where, QString text, const QString &home)
{
    text.replace(QRegularExpression(QRegularExpression::escape(home) + u"\\S*"_s), u"<path>"_s);
    QStringList found;
    for (const QString &line : text.split(u'\n'))
        if (line.contains(cyrillic))
            found << where + u": "_s + line;
    return found;
}

// A help page's text outside its code (<pre>, <code>: the pupil's to read as written).
QString helpPageText(const QString &html)
{
    QString text = html;
    text.remove(QRegularExpression(u"<(pre|code)\\b[^>]*>.*?</\\1>"_s, QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression(u"<[^>]*>"_s));
    return text;
}

void makeProjectInEnglish(Run2DProbe &window, const QString &controller, const QString &profile, const QString &kind)
{
    bool seen = false;
    bool chosen = false;
    whenDialogShown(
        u"projectLanguageDialog"_s,
        [&](QDialog *dialog) {
            chosen =
                chooseData(dialog->findChild<QComboBox *>(u"projectController"_s), controller)
                && (profile.isEmpty() || chooseData(dialog->findChild<QComboBox *>(u"projectSpikeProfile"_s), profile))
                && chooseData(dialog->findChild<QComboBox *>(u"projectProgramKind"_s), kind);
            if (chosen)
                QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                                  Qt::LeftButton);
        },
        &seen);
    QAction *create = menuAction(&window, Localization::tr("Создать проект…"));
    QVERIFY(create);
    create->trigger();
    QVERIFY(seen);
    QVERIFY(chosen);
}

// «Open 2D», and «Transfer» in the robot choice when it is offered.
void bindInEnglish(Run2DProbe &window)
{
    const DialogAnswer answer(u"choose2DRobot"_s, [&](QDialog *dialog) {
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == Localization::tr("Передать"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    window.findChild<QAction *>(u"open2DAction"_s)->trigger();
    QCOMPARE(window.workspaceTabs()->currentIndex(), int(MainWindow::Simulation2DTab));
}

} // namespace

class JourneysEnglishTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath("cache").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        QVERIFY(useEnglishTestHome(m_home.path(), "KelvarisJourneysEnglish"));
        // The installed VEX IQ part, marked by its catalogue.
        QDir().mkpath(m_home.filePath("resources/blocks"));
        QVERIFY(QFile::copy(KV_STAGE_DIR "/resources/blocks/vex-catalog.js",
                            m_home.filePath("resources/blocks/vex-catalog.js")));
        QVERIFY(isComponentInstalled(ComponentVexIq, m_home.path()));
        // Qt's own translation requests, answered as the studio program does.
        QCoreApplication::installTranslator(new Localization::Translator(qApp));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("reported"); // in English in the output or the error label; empty: none
        struct Fault
        {
            const char *edit, *reported;
        };
        struct Kind
        {
            const char *name, *controller, *profile, *kind, *anchor;
            Fault compile, division, index;
        };
        const Fault cppCompile{"    int broken = ;", "error: expected primary-expression"};
        const Fault cppDivision{"    volatile int zero = 0; volatile int q = 10 / zero; (void)q;",
                                "Run-time error: Division by zero (line "};
        const Fault cppIndex{"    int a[3] = {1, 2, 3}; volatile int i = 5; a[i] = 1;",
                             "Run-time error: Array index out of range (line "};
        const Fault pyCompile{"x = (", "Syntax error: '(' was never closed. Line "};
        const Fault pyDivision{"zero = 0\nq = 10 // zero", "ZeroDivisionError"};
        const Fault pyIndex{"a = [1, 2, 3]\nb = a[5]", "IndexError"};
        const Kind kinds[] = {
            {"EV3 C++", "EV3", "", "text", "{", cppCompile, cppDivision, cppIndex},
            // NXC's arrays grow as they are written.
            {"NXT NXC",
             "NXT",
             "",
             "text",
             "{",
             cppCompile,
             {"    int zero = 0; int q = 10 / zero;", "Division by zero"},
             {"    int a[3]; int i = 5; a[i] = 1;", ""}},
            // So do BASIC's.
            {"EV3 BASIC",
             "EV3",
             "",
             "basic",
             "Motor.Start(\"B\", 40)",
             {"x = (", "Unexpected BASIC element"},
             {"zero = 0\nq = 10 / zero", "Run-time error: Division by zero in the BASIC program."},
             {"a[1] = 1\nb = a[5]", ""}},
            {"EV3 Python",
             "EV3",
             "",
             "python",
             "import ev3",
             {"x = (", "Python syntax error: '(' was never closed"},
             {"zero = 0\nq = 10 // zero", "Run-time error: ZeroDivisionError"},
             {"a = [1, 2, 3]\nb = a[5]", "Run-time error: IndexError"}},
            {"QUELTA T2 Python", "T2", "", "text", "import dxu", pyCompile, pyDivision, pyIndex},
            {"QUELTA T2 C",
             "T2",
             "",
             "c",
             "void task1(void) {",
             {"    int broken = ;", "Line 5. expected expression"},
             {"    volatile int zero = 0; volatile int q = 10 / zero; (void)q;", "task1() stopped: division by zero"},
             {"    volatile int i = 100000000; volatile int a[3] = {0}; a[i] = 1;",
              "task1() stopped: access to unavailable memory"}},
            {"VEX IQ C++", "IQ2", "", "text", "int main() {", cppCompile, cppDivision, cppIndex},
            {"SPIKE App 3",
             "SPIKE",
             "lego-prime",
             "text",
             "async def main():",
             {"    x = (", pyCompile.reported},
             {"    zero = 0\n    q = 10 // zero", pyDivision.reported},
             {"    a = [1, 2, 3]\n    b = a[5]", pyIndex.reported}},
            {"SPIKE Prime Pybricks", "SPIKE", "pybricks-prime", "text", "hub = PrimeHub()", pyCompile, pyDivision,
             pyIndex},
            {"VEX IQ Python", "IQ2", "", "python", "brain = Brain()", pyCompile, pyDivision, pyIndex},
        };
        for (const Kind &k : kinds) {
            const std::pair<const char *, Fault> faults[] = {
                {"compile error", k.compile}, {"division by zero", k.division}, {"index out of range", k.index}};
            for (const auto &[name, fault] : faults)
                QTest::addRow("%s, %s", k.name, name)
                    << QString::fromUtf8(k.controller) << QString::fromUtf8(k.profile) << QString::fromUtf8(k.kind)
                    << QString::fromUtf8(k.anchor) << QString::fromUtf8(fault.edit)
                    << QString::fromUtf8(fault.reported);
        }
    }
    void faults()
    {
        QFETCH(QString, controller);
        QFETCH(QString, profile);
        QFETCH(QString, kind);
        QFETCH(QString, anchor);
        QFETCH(QString, edit);
        QFETCH(QString, reported);
        QDir(draftsFolder()).removeRecursively();
        const Services services = judgedServices();
        Run2DProbe window(services);
        window.resize(1400, 900);
        window.show();
        makeProjectInEnglish(window, controller, profile, kind);
        CodeEditor *editor = window.code().currentCodeEditor();
        QVERIFY(editor);
        QVERIFY2(insertLineAfter(editor, anchor, edit), qPrintable(editor->toPlainText()));
        bindInEnglish(window);

        auto *startButton = window.findChild<QPushButton *>(u"simulationStart"_s);
        QVERIFY(startButton && startButton->isEnabled());
        QTest::mouseClick(startButton, Qt::LeftButton);
        QVERIFY2(driveUntil(services,
                            [&] {
                                return !window.run().launchAfterBuild && !window.run().simulationRunning
                                       && window.run().programProcesses.isEmpty();
                            }),
                 qPrintable(window.output()));

        // A Python program's syntax error: the Compile message box too (VEX IQ's
        // Compile builds for the brain and says how that went).
        if (reported.startsWith(u"Syntax error"_s) || reported.startsWith(u"Python syntax error"_s)) {
            QAction *compile = window.shell().actionRegistry.action(u"code.compile"_s);
            QVERIFY(compile);
            const qsizetype asked = testPrompts(services).requests().size();
            window.workspaceTabs()->setCurrentIndex(MainWindow::CodeTab);
            compile->trigger();
            QVERIFY2(driveUntil(
                         services, [&] { return testPrompts(services).requests().size() > asked; }, 60000),
                     qPrintable(window.output()));
            const Prompts::Request box = testPrompts(services).requests().last();
            QVERIFY2(controller == u"IQ2"_s || (box.text + box.detail).contains(u"yntax error"_s),
                     qPrintable(box.text + u'\n' + box.detail));
        }

        // The fault is reported, and in English.
        QVERIFY2((window.output() + window.error()).contains(reported),
                 qPrintable(window.status() + u'\n' + window.error() + u'\n' + window.output()));

        const QString home = m_home.path();
        QStringList russian = russianLines(u"output"_s, window.output(), home);
        russian += russianLines(u"status"_s, window.status(), home);
        russian += russianLines(u"error"_s, window.error(), home);
        if (QLabel *label = window.shell().runtimeErrorLabel) {
            russian += russianLines(u"error label"_s, label->text(), home);
            russian += russianLines(u"error label tip"_s, label->toolTip(), home);
        }
        for (const Prompts::Request &request : testPrompts(services).requests())
            russian +=
                russianLines(u"message box"_s, request.title + u'\n' + request.text + u'\n' + request.detail, home);
        // Every command help page of the kind's catalogue.
        int pages = 0;
        if (QTreeWidget *tree = window.findChild<QTreeWidget *>(u"commandsTree"_s)) {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                const QJsonObject entry = (*it)->data(0, Qt::UserRole + 2).toJsonObject();
                if (!entry.isEmpty() && !entry.value(u"id"_s).toString().startsWith(u"ino:"_s) && ++pages)
                    russian += russianLines(u"help of "_s + (*it)->text(0),
                                            helpPageText(CommandBrowser::commandHelpHtml(entry)), home);
            }
        }
        QVERIFY(pages > 0 || controller == u"EV3"_s); // EV3's own reference is checked by the English window test
        russian.removeDuplicates();
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(u'\n') + u"\n--- output:\n"_s + window.output()));
    }
};

QTEST_MAIN(JourneysEnglishTest)
#include "tst_JourneysEnglish.moc"
