/*
 * Joins the examples of the command help into one C++ source, has g++ check it, and traces each
 * error line back to the help entry it came from. The tracing rests on lines counted while the
 * source is built: starts holds the body line where each example begins, and offset covers the
 * lines above the body.
 */
#include "editor/CodeModel.h"
#include "editor/Ev3CommandHelp.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace studio;

// Every example of the EV3 command reference compiles against the studio's
// EV3 library header as it is: a command the header lacks fails by name.
class Ev3ExamplesTest : public QObject
{
    Q_OBJECT

private slots:
    void examplesCompile();
};

void Ev3ExamplesTest::examplesCompile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // One translation unit: the includes first, then each example in its own
    // namespace; the studio's wrapper turns "task Name()" into a function.
    QStringList includes{QStringLiteral("#include \"ev3.h\""), QStringLiteral("#define task void")};
    QString body;
    QList<QPair<int, QString>> starts;
    int line = 0;
    int index = 0;
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
        QStringList lines;
        for (const QString &text : entry.example.split(QLatin1Char('\n'))) {
            // An include left inside a namespace would declare the header's names there, so
            // includes move to the top, each kept once.
            if (text.startsWith(QLatin1String("#include"))) {
                if (!includes.contains(text))
                    includes.append(text);
            } else {
                lines.append(text);
            }
        }
        // Recorded before line advances, so it is the line of the example's "namespace" opening,
        // counted from 0 within the body.
        starts.append({line, entry.name});
        const QString block =
            QStringLiteral("namespace example%1 {\n%2\n}\n").arg(index++).arg(lines.join(QLatin1Char('\n')));
        body += block;
        line += int(block.count(QLatin1Char('\n')));
    }
    const QString source = includes.join(QLatin1Char('\n')) + QLatin1Char('\n') + body;
    const int offset = int(includes.size()) + 1;
    QFile file(dir.filePath(QStringLiteral("examples.cpp")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(source.toUtf8());
    file.close();

    QProcess compiler;
    // g++ stops after 40 errors, so the list of failing names can be shorter than the truth.
    compiler.start(QStringLiteral("g++"),
                   {QStringLiteral("-std=c++17"), QStringLiteral("-fsyntax-only"), QStringLiteral("-fmax-errors=40"),
                    QStringLiteral("-Wno-return-type"), QStringLiteral("-I" KV_SOURCE_DIR "/runtime"),
                    QStringLiteral("-I") + dir.path(), file.fileName()});
    QVERIFY(compiler.waitForFinished(120000));
    const QString errors = QString::fromUtf8(compiler.readAllStandardError());
    QStringList failing;
    static const QRegularExpression located(QStringLiteral("examples\\.cpp:(\\d+):\\d+: error"));
    for (auto it = located.globalMatch(errors); it.hasNext();) {
        const int at = it.next().captured(1).toInt() - offset;
        QString name;
        // starts is in ascending order, so the last start not beyond the error wins: with starts
        // 0, 5 and 9, an error at 7 belongs to the second example.
        for (const auto &[first, entry] : std::as_const(starts)) {
            if (first <= at)
                name = entry;
        }
        if (!failing.contains(name))
            failing.append(name);
    }
    if (compiler.exitCode() != 0)
        qWarning().noquote() << errors;
    // The exit code decides. The names only explain it, and stay empty when no error is located in
    // examples.cpp.
    QVERIFY2(compiler.exitCode() == 0, qPrintable(failing.join(QLatin1Char(' '))));
}

QTEST_MAIN(Ev3ExamplesTest)
#include "tst_Ev3Examples.moc"
