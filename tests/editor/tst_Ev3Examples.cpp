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
// EV3 library header. Commands the header does not declare yet are stood in
// for by templates of the table's arity and result type, so wrong names,
// argument counts and result uses still fail.
class Ev3ExamplesTest : public QObject
{
    Q_OBJECT

private slots:
    void examplesCompile();
};

namespace {

QString resultType(const QString &returns)
{
    const QString head = returns.section(QStringLiteral(" — "), 0, 0).trimmed();
    if (head.startsWith(QStringLiteral("Ничего")))
        return QStringLiteral("void");
    if (head == QLatin1String("string"))
        return QStringLiteral("std::string");
    if (head == QLatin1String("Task"))
        return QStringLiteral("pellamy::Task");
    return head;
}

QString stubHeader(const QString &library)
{
    QString stub = QStringLiteral("#pragma once\n#include <string>\n#include <vector>\n");
    const auto missing = [&](const char *declaration) { return !library.contains(QLatin1String(declaration)); };
    if (missing("struct RGB"))
        stub += QStringLiteral("struct RGB { int r = 0, g = 0, b = 0; };\n");
    if (missing("struct HSV"))
        stub += QStringLiteral("struct HSV { double h = 0, s = 0, v = 0; };\n");
    if (missing("struct GyroReading"))
        stub += QStringLiteral("struct GyroReading { double angle = 0, rate = 0; };\n");
    if (missing("struct IRBeacon"))
        stub += QStringLiteral("struct IRBeacon { int heading = 0, distance = 0; };\n");
    if (missing("struct ScreenSize"))
        stub += QStringLiteral("struct ScreenSize { int width = 0, height = 0; };\n");
    if (missing("enum ScreenFont"))
        stub += QStringLiteral("enum ScreenFont : int { Normal, Small, Large, Tiny };\n");
    if (missing("ScreenIcon"))
        stub += QStringLiteral("enum class ScreenIcon : int { Check, Cross, Warning };\n");
    if (missing("using Task = pellamy::Task"))
        stub += QStringLiteral("using Task = pellamy::Task;\n");
    // The studio's wrapper turns "task Name()" into a function.
    stub += QStringLiteral("#define task void\n");

    struct Arity
    {
        int least = 1000;
        int most = 0;
        QString result;
    };
    QHash<QString, Arity> commands;
    QStringList order;
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
        const QString name = ev3CommandCallName(entry);
        if (name.contains(QLatin1String("::")) || name == QLatin1String("task") || name == QLatin1String("round")
            || name == QLatin1String("SharedValue"))
            continue;
        if (QRegularExpression(QStringLiteral("\\b%1\\s*\\(").arg(name)).match(library).hasMatch())
            continue;
        QList<QStringList> lists;
        appendParameterList(lists, entry.signature, false);
        const QStringList parameters = lists.value(0);
        int required = 0;
        int most = 0;
        for (const QString &parameter : parameters) {
            if (parameter == QLatin1String("...")) {
                most = 64;
                continue;
            }
            ++most;
            if (!parameter.contains(QLatin1Char('=')))
                ++required;
        }
        if (!commands.contains(name))
            order.append(name);
        Arity &arity = commands[name];
        arity.least = std::min(arity.least, required);
        arity.most = std::max(arity.most, most);
        arity.result = resultType(entry.returns);
    }
    for (const QString &name : std::as_const(order)) {
        const Arity &arity = commands.value(name);
        stub += QStringLiteral("template <typename... A> requires(sizeof...(A) >= %1 && sizeof...(A) <= %2) %3 %4(A &&...);\n")
                    .arg(arity.least)
                    .arg(arity.most)
                    .arg(arity.result, name);
    }
    return stub;
}

} // namespace

void Ev3ExamplesTest::examplesCompile()
{
    QFile header(QStringLiteral(KV_SOURCE_DIR "/runtime/ev3.h"));
    QVERIFY(header.open(QIODevice::ReadOnly));
    const QString library = QString::fromUtf8(header.readAll());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile stub(dir.filePath(QStringLiteral("ev3_stub.h")));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.write(stubHeader(library).toUtf8());
    stub.close();

    // One translation unit: the includes first, then each example in its own namespace.
    QStringList includes{QStringLiteral("#include \"ev3.h\""), QStringLiteral("#include \"ev3_stub.h\"")};
    QString body;
    QList<QPair<int, QString>> starts;
    int line = 0;
    int index = 0;
    for (const Ev3CommandHelp &entry : ev3CommandHelpTable()) {
        QStringList lines;
        for (const QString &text : entry.example.split(QLatin1Char('\n'))) {
            if (text.startsWith(QLatin1String("#include"))) {
                if (!includes.contains(text))
                    includes.append(text);
            } else {
                lines.append(text);
            }
        }
        starts.append({line, entry.name});
        const QString block = QStringLiteral("namespace example%1 {\n%2\n}\n").arg(index++).arg(lines.join(QLatin1Char('\n')));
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
    compiler.start(QStringLiteral("g++"), {QStringLiteral("-std=c++20"), QStringLiteral("-fsyntax-only"),
                                         QStringLiteral("-fmax-errors=40"), QStringLiteral("-Wno-return-type"), QStringLiteral("-I" KV_SOURCE_DIR "/runtime"),
                                         QStringLiteral("-I") + dir.path(), file.fileName()});
    QVERIFY(compiler.waitForFinished(120000));
    const QString errors = QString::fromUtf8(compiler.readAllStandardError());
    QStringList failing;
    static const QRegularExpression located(QStringLiteral("examples\\.cpp:(\\d+):\\d+: error"));
    for (auto it = located.globalMatch(errors); it.hasNext();) {
        const int at = it.next().captured(1).toInt() - offset;
        QString name;
        for (const auto &[first, entry] : std::as_const(starts)) {
            if (first <= at)
                name = entry;
        }
        if (!failing.contains(name))
            failing.append(name);
    }
    if (compiler.exitCode() != 0)
        qWarning().noquote() << errors;
    QVERIFY2(compiler.exitCode() == 0, qPrintable(failing.join(QLatin1Char(' '))));
}

QTEST_MAIN(Ev3ExamplesTest)
#include "tst_Ev3Examples.moc"
