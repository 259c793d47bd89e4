// Code editor costs, offscreen, one run each: a 20,000-line C++ text from
// g++ 12's library headers (with a 500-command catalogue) and a 20,000-line
// Python text from the standard library, against a plain QPlainTextEdit on
// the same text and against the 16.7 ms display frame.
//
//   load        setSourceText ÷ plain setPlainText (target ≤ 2)
//   key         one keystroke at line 10,000 until the event loop is idle ÷ 16.7 ms (≤ 1), mean
//   keyVsPlain  the same ÷ the plain editor's keystroke (≤ 4)
//   memberKey   one keystroke of a member name after "motor." at line 10,000, "motor"
//               being a variable of a catalogue class declared in the text ÷ 16.7 ms, mean
//   signatureKey one keystroke of an argument inside "probe(1, " near line 10,000, `probe`
//               being declared in the text, with the signature label shown ÷ 16.7 ms, mean
//   cascade     the longest event-loop pass after "(" on line 1 ÷ 16.7 ms (≤ 1)
//   minimap     one minimap paint at 10,000 lines ÷ 2 ms (≤ 1)

#include "editor/CodeEditor.h"
#include "editor/CodeMinimap.h"
#include "editor/CodeModel.h"

#include <QAbstractEventDispatcher>
#include <QCompleter>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace studio;

namespace {

constexpr double kFrameMs = 16.7;
constexpr int kLines = 20000;

QString corpus(const QString &folder, const QStringList &filters)
{
    QStringList lines;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(filters, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (lines.size() >= kLines)
            break;
    }
    return lines.mid(0, kLines).join(QLatin1Char('\n'));
}

const QString &cppText()
{
    static const QString text = corpus(QStringLiteral("/usr/include/c++/12/bits"), {QStringLiteral("*.h")});
    return text;
}

const QString &pythonText()
{
    static const QString text = [] {
        QString folder = QStringLiteral("/usr/lib/python3.11");
        return corpus(folder, {QStringLiteral("*.py")});
    }();
    return text;
}

QJsonArray catalogue()
{
    QJsonArray commands;
    static const char *const categories[] = {"motors", "sensors", "time", "display", "sound", "control", "math", "hub"};
    for (int i = 0; i < 500; ++i)
        commands.append(QJsonObject{{"name", QStringLiteral("command%1").arg(i)},
                                    {"signature", QStringLiteral("command%1(a, b)").arg(i)},
                                    {"category", QString::fromLatin1(categories[i % 8])},
                                    {"ownerClass", i % 5 == 0 ? QStringLiteral("Motor") : QString()},
                                    {"memberName", i % 5 == 0 ? QStringLiteral("m%1").arg(i) : QString()}});
    return commands;
}

void prepare(CodeEditor &editor, bool python)
{
    if (python) {
        editor.setPythonCommands(QJsonArray{});
        editor.setLanguage(QStringLiteral("python"));
    } else {
        editor.setCommands(catalogue());
    }
}

// Runs the event loop until a pass finds nothing to do; returns the longest pass in ms.
double drain()
{
    double longest = 0;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer pass;
        pass.start();
        const bool worked = QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, pass.nsecsElapsed() / 1e6);
        if (!worked)
            break;
    }
    return longest;
}

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

void placeAtLine(QPlainTextEdit &editor, int line)
{
    QTextCursor cursor(editor.document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
    editor.ensureCursorVisible();
}

void BM_Load(benchmark::State &state)
{
    const bool python = state.range(0) == 1;
    const QString &text = python ? pythonText() : cppText();
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        CodeEditor editor;
        prepare(editor, python);
        ours = timed([&] { editor.setSourceText(text); });
        QPlainTextEdit floor;
        plain = timed([&] { floor.setPlainText(text); });
    }
    state.counters["ours_ms"] = ours;
    state.counters["plain_ms"] = plain;
    state.counters["load"] = ours / plain;
}

void BM_Key(benchmark::State &state)
{
    const bool python = state.range(0) == 1;
    const QString &text = python ? pythonText() : cppText();
    CodeEditor editor;
    prepare(editor, python);
    editor.resize(900, 700);
    editor.show();
    editor.setSourceText(text);
    QPlainTextEdit floor;
    floor.resize(900, 700);
    floor.show();
    floor.setPlainText(text);
    drain();
    // Means over the keystrokes: one keystroke is a fraction of a millisecond.
    // Each one is taken back untimed, so every keystroke meets the same line.
    double ours = 0;
    double plain = 0;
    for (auto _ : state) {
        placeAtLine(editor, 10000);
        editor.setFocus();
        drain();
        ours += timed([&] {
            QTest::keyClick(&editor, Qt::Key_X);
            drain();
        });
        QTest::keyClick(&editor, Qt::Key_Backspace);
        drain();
        placeAtLine(floor, 10000);
        floor.setFocus();
        drain();
        plain += timed([&] {
            QTest::keyClick(&floor, Qt::Key_X);
            drain();
        });
        QTest::keyClick(&floor, Qt::Key_Backspace);
        drain();
    }
    const double count = double(state.iterations());
    state.counters["ours_ms"] = ours / count;
    state.counters["plain_ms"] = plain / count;
    state.counters["key"] = ours / count / kFrameMs;
    state.counters["keyVsPlain"] = ours / plain;
}

// Member completion: "motor." is typed at line 10,000 of the C++ text (with
// a variable of the catalogue's class "Motor" declared at line 5,000), then
// the first letter of a member opens the member list; the next letter is the
// timed keystroke. Both are taken back untimed.
void BM_MemberKey(benchmark::State &state)
{
    QStringList lines = cppText().split(QLatin1Char('\n'));
    lines.insert(5000, QStringLiteral("Motor motor;"));
    CodeEditor editor;
    prepare(editor, false);
    editor.resize(900, 700);
    editor.show();
    editor.setSourceText(lines.join(QLatin1Char('\n')));
    drain();
    double first = 0;
    double next = 0;
    int offered = 0;
    for (auto _ : state) {
        placeAtLine(editor, 10000);
        editor.setFocus();
        const int start = editor.textCursor().position();
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, QStringLiteral("motor."));
        drain();
        first += timed([&] {
            QTest::keyClick(&editor, Qt::Key_M);
            drain();
        });
        next += timed([&] {
            QTest::keyClick(&editor, Qt::Key_1);
            drain();
        });
        offered = editor.findChild<QCompleter *>() ? editor.findChild<QCompleter *>()->completionCount() : -1;
        QTest::keyClick(&editor, Qt::Key_Escape);
        QTextCursor typed = editor.textCursor();
        typed.setPosition(start, QTextCursor::KeepAnchor);
        typed.removeSelectedText();
        drain();
    }
    const double count = double(state.iterations());
    state.counters["first_ms"] = first / count;
    state.counters["next_ms"] = next / count;
    state.counters["offered"] = offered;
    state.counters["memberKey"] = next / count / kFrameMs;
}

// The first line at or after `from` that holds code only (no comment or
// string) and, in C++, ends a statement; in Python, starts a top-level
// definition.
int codeLineFrom(const QStringList &lines, const QStringList &masked, int from, bool python)
{
    for (int i = from; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line != masked.at(i) || line.trimmed().isEmpty())
            continue;
        if (python ? line.startsWith(QLatin1String("def ")) : line.trimmed().endsWith(QLatin1Char(';')))
            return i;
    }
    return from;
}

// Signature help: "probe(1, " is typed after a code line near line 10,000,
// with `probe` declared near line 5,000 (Python) or on line 1 (C++); the timed keystroke is the next
// argument's first character, which moves the cursor inside the call. The
// label is shown (`shown` = 1). Taken back untimed.
void BM_SignatureKey(benchmark::State &state)
{
    const bool python = state.range(0) == 1;
    const QString &source = python ? pythonText() : cppText();
    QStringList lines = source.split(QLatin1Char('\n'));
    const QStringList masked = maskCommentsAndStrings(source, python).split(QLatin1Char('\n'));
    const int typedAt = codeLineFrom(lines, masked, 10000, python);
    if (python) {
        lines.insert(typedAt, QString());
        lines.insert(codeLineFrom(lines, masked, 5000, python), QStringLiteral("def probe(first, second):\n    pass"));
    } else {
        // At the top level, so that calls in any namespace find it.
        lines.insert(0, QStringLiteral("void probe(int first, int second);"));
    }
    const int line = python ? typedAt + 2 : typedAt + 1;
    CodeEditor editor;
    prepare(editor, python);
    editor.resize(900, 700);
    editor.show();
    editor.setSourceText(lines.join(QLatin1Char('\n')));
    drain();
    double ms = 0;
    bool shown = true;
    for (auto _ : state) {
        QApplication::setActiveWindow(&editor);
        placeAtLine(editor, line);
        editor.setFocus();
        const int start = editor.textCursor().position();
        if (!python)
            QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, QStringLiteral("probe(1, "));
        QTest::keyClick(&editor, Qt::Key_Escape);
        drain();
        ms += timed([&] {
            QTest::keyClick(&editor, Qt::Key_2);
            drain();
        });
        auto *label = editor.viewport()->findChild<QWidget *>(QStringLiteral("editorSignatureHelp"));
        shown = shown && label && label->isVisible();
        QTest::keyClick(&editor, Qt::Key_Escape);
        QTextCursor typed = editor.textCursor();
        typed.setPosition(start, QTextCursor::KeepAnchor);
        typed.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        typed.removeSelectedText();
        drain();
    }
    const double count = double(state.iterations());
    state.counters["ours_ms"] = ms / count;
    state.counters["shown"] = shown ? 1 : 0;
    state.counters["signatureKey"] = ms / count / kFrameMs;
}

void BM_Cascade(benchmark::State &state)
{
    const bool python = state.range(0) == 1;
    const QString &text = python ? pythonText() : cppText();
    CodeEditor editor;
    prepare(editor, python);
    editor.resize(900, 700);
    editor.show();
    editor.setSourceText(text);
    drain();
    double longest = 0;
    double total = 0;
    double keyPart = 0;
    for (auto _ : state) {
        QTextCursor cursor(editor.document());
        editor.setTextCursor(cursor);
        editor.setFocus();
        drain();
        total = timed([&] {
            QElapsedTimer first;
            first.start();
            QTest::keyClick(&editor, Qt::Key_ParenLeft);
            keyPart = first.nsecsElapsed() / 1e6;
            longest = std::max(keyPart, drain());
        });
        editor.undo();
        drain();
    }
    state.counters["longest_ms"] = longest;
    state.counters["keypress_ms"] = keyPart;
    state.counters["total_ms"] = total;
    state.counters["cascade"] = longest / kFrameMs;
}

void BM_Minimap(benchmark::State &state)
{
    CodeEditor editor;
    editor.resize(900, 700);
    editor.setMinimapVisible(true);
    editor.show();
    editor.setSourceText(cppText().section(QLatin1Char('\n'), 0, 9999));
    drain();
    CodeMinimap *minimap = editor.minimapWidget();
    minimap->resize(104, 220);
    QPixmap target(minimap->size());
    double ms = 0;
    for (auto _ : state) {
        ms = timed([&] { minimap->render(&target); });
    }
    state.counters["paint_ms"] = ms;
    state.counters["minimap"] = ms / 2.0;
}

} // namespace

BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Key)->Arg(0)->Arg(1)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberKey)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignatureKey)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cascade)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minimap)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
