// Default documents and the one visual-document check, on tables.
#include "web/BlocksDocuments.h"
#include "web/BlocksEditor.h"

#include "projects/ProgramKinds.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace studio;

namespace {

QJsonObject blocks(const QString &controller)
{
    return BlocksEditor::defaultDocument(controller);
}

// Works on its own copy of the object, so the caller's document stays as it was. An undefined
// value takes the key out, any other value adds or replaces it. Calls can be nested to alter two
// keys, as the "L-DXU, bad format too" row does.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    return o;
}

QJsonObject withXml(const QString &xml)
{
    return with(blocks("EV3"), "workspace", QJsonObject{{"xml", xml}});
}

// The root counts as level 1, so the loops start at 1 and add depth - 1 elements: nested(3) is the
// root with two b elements, one inside the other.
QString nested(int depth)
{
    QString s = QStringLiteral("<xml>");
    for (int i = 1; i < depth; ++i)
        s += QStringLiteral("<b>");
    for (int i = 1; i < depth; ++i)
        s += QStringLiteral("</b>");
    return s + QStringLiteral("</xml>");
}

// The root is counted here too, but the rest are siblings: flat(20000) holds the root and 19,999
// empty elements. It is only two levels deep, so the depth limit plays no part.
QString flat(int elements)
{
    QString s = QStringLiteral("<xml>");
    for (int i = 1; i < elements; ++i)
        s += QStringLiteral("<b/>");
    return s + QStringLiteral("</xml>");
}

// A brand program whose JSON block tree has `values` values in all
// (the workspace object included).
QJsonObject brandTree(int values)
{
    // Three of the values are containers: the workspace object, the object under its "blocks" key
    // and this array. The array holds the rest, so 20,001 values mean 19,998 numbers. Below 3 the
    // loop adds nothing and three values remain.
    QJsonArray list;
    for (int i = 0; i < values - 3; ++i)
        list.append(i);
    QJsonObject doc = blocks("T2");
    doc["format"] = "quelta-blocks";
    doc["workspace"] = QJsonObject{{"blocks", QJsonObject{{"blocks", list}}}};
    return doc;
}

// Puts a number at the given depth, with the workspace object as level 0. The inner object is
// level 1, its array level 2 and v level 3, hence the loop from 3. For 128 it wraps v 125 times,
// and the number inside lands at 3 + 125 = 128. Values below 3 give the same tree as 3.
QJsonObject brandDeep(int levelsBelowWorkspace)
{
    QJsonValue v = 0;
    for (int i = 3; i < levelsBelowWorkspace; ++i)
        v = QJsonArray{v};
    QJsonObject doc = blocks("T2");
    doc["format"] = "quelta-blocks";
    doc["workspace"] = QJsonObject{{"blocks", QJsonObject{{"blocks", QJsonArray{v}}}}};
    return doc;
}

// A document padded by an extra key to exactly `bytes` of compact JSON.
QJsonObject padded(QJsonObject doc, qsizetype bytes)
{
    // The empty pad goes in first so that its key, quotes and colon are already in the measured
    // size. Each p then adds exactly one byte, as it needs no escape in JSON and is one byte in
    // UTF-8. The target must not be smaller than the measured size.
    doc["pad"] = QString();
    const qsizetype base = QJsonDocument(doc).toJson(QJsonDocument::Compact).size();
    doc["pad"] = QString(bytes - base, QLatin1Char('p'));
    return doc;
}

} // namespace

// Qt Test runs a slot once for each row filled in by the slot of the same name with _data. A new
// case for the check is therefore a new row there, not a new slot.
class BlocksDocumentsTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("language");
        QTest::newRow("EV3") << "EV3"
                             << "ev3"
                             << "cpp";
        QTest::newRow("NXT") << "NXT"
                             << "ev3"
                             << "nxc";
        QTest::newRow("SPIKE") << "SPIKE"
                               << "ev3"
                               << "python";
        QTest::newRow("IQ1") << "IQ1"
                             << "vex"
                             << "cpp";
        QTest::newRow("IQ2") << "IQ2"
                             << "vex"
                             << "cpp";
        QTest::newRow("T2") << "T2"
                            << "quelta"
                            << "python";
        QTest::newRow("W1") << "W1"
                            << "quelta"
                            << "python";
        QTest::newRow("R4") << "R4"
                            << "quelta"
                            << "python";
    }

    void defaults()
    {
        QFETCH(QString, controller);
        QFETCH(QString, platform);
        QFETCH(QString, language);
        const QJsonObject doc = BlocksEditor::defaultDocument(controller);
        QCOMPARE(doc.value("format").toString(), QStringLiteral("kelvaris-blocks"));
        QCOMPARE(doc.value("version").toInt(), 1);
        QCOMPARE(doc.value("platform").toString(), platform);
        QCOMPARE(doc.value("language").toString(), language);
        QCOMPARE(doc.value("controller").toString(), controller);
        const QString xml = doc.value("workspace").toObject().value("xml").toString();
        QVERIFY(xml.contains(QLatin1String("xmlns=\"http://www.w3.org/1999/xhtml\"")));
        QVERIFY(
            xml.contains(QLatin1String("<block type=\"tv_start\" x=\"45\" y=\"55\"><field name=\"TASK\">1</field>")));
        // Starts non-empty so that the test after the call proves an accepted document clears the
        // text, not merely that nothing was written.
        QString error = "stale";
        QVERIFY2(BlocksEditor::normalizeDocument(doc, &error), qPrintable(error));
        QVERIFY(error.isEmpty());

        const QJsonObject diagram = BlocksEditor::defaultDiagram(controller, QString());
        // A controller without flowcharts gets an empty object rather than an error, and
        // supportsBlocks() must agree with that for every row.
        QCOMPARE(diagram.isEmpty(), !supportsBlocks(controller));
        if (!diagram.isEmpty()) {
            QCOMPARE(diagram.value("platform").toString(), platform);
            QCOMPARE(diagram.value("language").toString(), language == "nxc" ? "cpp" : language);
            QVERIFY2(BlocksEditor::normalizeDocument(diagram, &error), qPrintable(error));
        }
    }

    void defaultDiagramShape()
    {
        const QJsonObject d = BlocksEditor::defaultDiagram("EV3", QString());
        const QJsonObject main = d.value("main").toObject();
        QCOMPARE(main.value("nodes").toArray().at(0).toObject(),
                 (QJsonObject{{"id", "start"}, {"kind", "start"}, {"x", 96}, {"y", 120}, {"fields", QJsonObject()}}));
        QCOMPARE(main.value("nodes").toArray().at(1).toObject().value("x").toInt(), 240);
        QCOMPARE(main.value("edges").toArray().at(0).toObject(),
                 (QJsonObject{{"id", "entry"}, {"from", "start"}, {"to", "end"}, {"output", "next"}}));
        QVERIFY(!d.contains("spikeProfile"));
        QCOMPARE(BlocksEditor::defaultDiagram("SPIKE", QString()).value("spikeProfile").toString(),
                 QStringLiteral("lego-prime"));
        QCOMPARE(BlocksEditor::defaultDiagram("SPIKE", "pybricks-essential").value("spikeProfile").toString(),
                 QStringLiteral("pybricks-essential"));
        // The capital P makes this an unknown profile, and the default takes its place without an
        // error.
        QCOMPARE(BlocksEditor::defaultDiagram("SPIKE", "Pybricks-prime").value("spikeProfile").toString(),
                 QStringLiteral("lego-prime"));
        QVERIFY(BlocksEditor::defaultDiagram("NXT", QString()).isEmpty());
    }

    // An empty error column means that the document must be accepted; otherwise it holds the full
    // text the check must give. Where a limit is tested, one row sits exactly on it and is
    // accepted, and the next goes one over.
    void check_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("error");
        const QString unknown = QStringLiteral("Неизвестный формат программы из блоков.");
        const QString badDiagram = QStringLiteral("Некорректный формат блок-схемы.");
        const QString badModes = QStringLiteral("Некорректные начальные режимы датчиков EV3.");
        const QString tooComplex = QStringLiteral("Рабочее поле блоков слишком сложное.");
        const QString badXml = QStringLiteral("Некорректный XML программы из блоков.");
        const QString noWorkspace = QStringLiteral("В проекте отсутствует рабочее поле блоков.");
        const QJsonObject ev3Diagram = BlocksEditor::defaultDiagram("EV3", QString());

        // Block programs: platform, format, version.
        QTest::newRow("SPIKE lego") << with(blocks("SPIKE"), "platform", "lego") << QString();
        QTest::newRow("SPIKE LEGO") << with(blocks("SPIKE"), "platform", "LEGO") << unknown;
        // For EV3 a platform that is missing or not a string is let through, while IQ2 without one
        // is refused a few rows below.
        QTest::newRow("EV3 no platform") << with(blocks("EV3"), "platform", QJsonValue::Undefined) << QString();
        QTest::newRow("EV3 numeric platform") << with(blocks("EV3"), "platform", 3) << QString();
        // Python is open to IQ2 through "codeLanguage" only: the same value on IQ1, or put in
        // "language" on IQ2, is refused.
        QTest::newRow("IQ2 python code") << with(blocks("IQ2"), "codeLanguage", "python") << QString();
        QTest::newRow("IQ1 python code") << with(blocks("IQ1"), "codeLanguage", "python") << unknown;
        QTest::newRow("IQ2 language python") << with(blocks("IQ2"), "language", "python") << unknown;
        QTest::newRow("IQ2 no platform") << with(blocks("IQ2"), "platform", QJsonValue::Undefined) << unknown;
        QTest::newRow("EV3 quelta-blocks") << with(blocks("EV3"), "format", "quelta-blocks") << unknown;
        // In the brand format the platform of T2 does not matter, so "lego" passes. In
        // "kelvaris-blocks" the next row refuses "ev3" for the same controller.
        QTest::newRow("T2 quelta-blocks any platform")
            << with(with(blocks("T2"), "format", "quelta-blocks"), "platform", "lego") << QString();
        QTest::newRow("T2 other platform") << with(blocks("T2"), "platform", "ev3") << unknown;
        QTest::newRow("unknown controller") << with(blocks("EV3"), "controller", "EV4") << unknown;
        QTest::newRow("no controller") << with(blocks("EV3"), "controller", QJsonValue::Undefined) << unknown;
        QTest::newRow("L-DXU") << with(blocks("EV3"), "controller", "L")
                               << QStringLiteral("Контроллер L-DXU больше не поддерживается в Kelvaris.");
        // Two faults at once fix the order of the checks: the message about the controller must
        // win over the one about the format.
        QTest::newRow("L-DXU, bad format too")
            << with(with(blocks("EV3"), "controller", "L"), "format", "x")
            << QStringLiteral("Контроллер L-DXU больше не поддерживается в Kelvaris.");
        QTest::newRow("other format") << with(blocks("EV3"), "format", "kelvaris-block") << unknown;
        QTest::newRow("version 2") << with(blocks("EV3"), "version", 2) << unknown;
        // JSON has one number type, so 1.0 is the same version as 1. The next two rows show that
        // 1.5 is not cut down to 1 and that a string is not converted.
        QTest::newRow("version 1.0") << with(blocks("EV3"), "version", 1.0) << QString();
        QTest::newRow("version 1.5") << with(blocks("EV3"), "version", 1.5) << unknown;
        QTest::newRow("version \"1\"") << with(blocks("EV3"), "version", "1") << unknown;
        QTest::newRow("extra keys") << with(with(blocks("EV3"), "anything", QJsonArray{1}), "portNames", 5)
                                    << QString();

        // Workspace forms.
        QTest::newRow("no workspace") << with(blocks("EV3"), "workspace", QJsonValue::Undefined) << noWorkspace;
        QTest::newRow("workspace array") << with(blocks("EV3"), "workspace", QJsonArray()) << noWorkspace;
        QTest::newRow("xml not a string") << with(blocks("EV3"), "workspace", QJsonObject{{"xml", 1}}) << noWorkspace;
        // The tree has the shape the brand format takes, but in "kelvaris-blocks" only a string
        // under "xml" counts as a workspace, so the answer is that there is none.
        QTest::newRow("JSON tree in kelvaris-blocks")
            << with(blocks("EV3"), "workspace", QJsonObject{{"blocks", QJsonObject{{"blocks", QJsonArray()}}}})
            << noWorkspace;
        QTest::newRow("brand JSON tree") << brandTree(10) << QString();
        QTest::newRow("brand tree 20,000 values") << brandTree(20000) << QString();
        QTest::newRow("brand tree 20,001 values") << brandTree(20001) << tooComplex;
        QTest::newRow("brand tree 128 levels") << brandDeep(128) << QString();
        QTest::newRow("brand tree 129 levels") << brandDeep(129) << tooComplex;

        // Workspace XML.
        QTest::newRow("empty xml") << withXml(QString()) << badXml;
        QTest::newRow("depth 2,048") << withXml(nested(2048)) << QString();
        QTest::newRow("depth 2,049") << withXml(nested(2049)) << tooComplex;
        QTest::newRow("20,000 elements") << withXml(flat(20000)) << QString();
        QTest::newRow("20,001 elements") << withXml(flat(20001)) << tooComplex;
        // A DOCTYPE is refused even when it declares nothing, with its own message rather than the
        // one for malformed XML.
        QTest::newRow("DOCTYPE") << withXml("<!DOCTYPE xml><xml><b/></xml>")
                                 << QStringLiteral("Рабочее поле блоков содержит недопустимое XML-объявление.");
        QTest::newRow("entity declaration")
            << withXml("<!DOCTYPE xml [<!ENTITY e \"x\">]><xml>&e;</xml>")
            << QStringLiteral("Рабочее поле блоков содержит недопустимое XML-объявление.");
        // Well-formed XML whose root name differs only in case, so it gets past the parser and
        // fails on the name.
        QTest::newRow("root XML") << withXml("<XML></XML>") << QStringLiteral("Некорректное рабочее поле блоков.");
        QTest::newRow("unclosed") << withXml("<xml><block>") << badXml;
        QTest::newRow("content after root") << withXml("<xml/><xml/>") << badXml;
        // XML itself predefines only amp, lt, gt, quot and apos. The HTML name nbsp is undeclared
        // here, so the text is not well formed.
        QTest::newRow("undeclared entity") << withXml("<xml>&nbsp;</xml>") << badXml;
        QTest::newRow("text only") << withXml("hello") << badXml;

        // Size.
        QTest::newRow("2,097,152 bytes") << padded(blocks("EV3"), 2097152) << QString();
        QTest::newRow("2,097,153 bytes") << padded(blocks("EV3"), 2097153)
                                         << QStringLiteral("Программа из блоков превышает 2 МБ.");
        QTest::newRow("flowchart 2,097,152 bytes") << padded(ev3Diagram, 2097152) << QString();
        QTest::newRow("flowchart 2,097,153 bytes")
            << padded(ev3Diagram, 2097153) << QStringLiteral("Блок-схема превышает 2 МБ.");

        // Flowcharts.
        QTest::newRow("flowchart NXT") << with(ev3Diagram, "controller", "NXT") << badDiagram;
        QTest::newRow("flowchart version 0") << with(ev3Diagram, "version", QJsonValue::Undefined) << badDiagram;
        QTest::newRow("flowchart platform lego") << with(ev3Diagram, "platform", "lego") << badDiagram;
        QTest::newRow("flowchart language python") << with(ev3Diagram, "language", "python") << badDiagram;
        QTest::newRow("flowchart without tasks") << with(ev3Diagram, "tasks", QJsonValue::Undefined) << QString();
        QTest::newRow("flowchart tasks object") << with(ev3Diagram, "tasks", QJsonObject()) << badDiagram;
        QTest::newRow("flowchart functions missing")
            << with(ev3Diagram, "functions", QJsonValue::Undefined) << badDiagram;
        QTest::newRow("flowchart edges object")
            << with(ev3Diagram, "main", QJsonObject{{"nodes", QJsonArray()}, {"edges", QJsonObject()}}) << badDiagram;
        QTest::newRow("flowchart SPIKE no profile")
            << with(BlocksEditor::defaultDiagram("SPIKE", QString()), "spikeProfile", QJsonValue::Undefined)
            << badDiagram;
        QTest::newRow("flowchart IQ2 python")
            << with(BlocksEditor::defaultDiagram("IQ2", QString()), "codeLanguage", "python") << QString();
        QTest::newRow("flowchart IQ1 python")
            << with(BlocksEditor::defaultDiagram("IQ1", QString()), "codeLanguage", "python") << badDiagram;
        // Keys are sensor ports as strings, values are mode names. Together with the rows below:
        // letters of both cases, digits and the underscore pass, a hyphen does not, and a name may
        // have up to 64 characters.
        QTest::newRow("modes valid") << with(ev3Diagram, "initialSensorModes",
                                             QJsonObject{{"1", "COL_REFLECT"}, {"4", "us_2"}})
                                     << QString();
        QTest::newRow("modes empty") << with(ev3Diagram, "initialSensorModes", QJsonObject()) << QString();
        QTest::newRow("mode with hyphen")
            << with(ev3Diagram, "initialSensorModes", QJsonObject{{"1", "COL-REFLECT"}}) << badModes;
        QTest::newRow("mode port 5") << with(ev3Diagram, "initialSensorModes", QJsonObject{{"5", "A"}}) << badModes;
        QTest::newRow("mode of 64") << with(ev3Diagram, "initialSensorModes", QJsonObject{{"2", QString(64, 'a')}})
                                    << QString();
        QTest::newRow("mode of 65") << with(ev3Diagram, "initialSensorModes", QJsonObject{{"2", QString(65, 'a')}})
                                    << badModes;
        QTest::newRow("mode not a string") << with(ev3Diagram, "initialSensorModes", QJsonObject{{"2", 1}}) << badModes;
        QTest::newRow("modes array") << with(ev3Diagram, "initialSensorModes", QJsonArray()) << badModes;
        QTest::newRow("modes on SPIKE") << with(BlocksEditor::defaultDiagram("SPIKE", QString()), "initialSensorModes",
                                                QJsonObject{{"1", "A"}})
                                        << badModes;
    }

    void check()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, error);
        // Kept for the comparison after the call, which proves that the check leaves the document
        // it was given unchanged, whether it accepts or refuses it.
        const QJsonObject copy = document;
        QString reason = QStringLiteral("stale");
        QCOMPARE(BlocksEditor::normalizeDocument(document, &reason), error.isEmpty());
        QCOMPARE(reason, error);
        QCOMPARE(document, copy);
        QCOMPARE(BlocksEditor::normalizeDocument(document), error.isEmpty());
    }

    void helpers()
    {
        for (const char *c : {"T2", "W2", "T3", "W1", "R4"})
            QVERIFY(isQueltaModel(c));
        for (const char *c : {"t2", "EV3", "L", "", "IQ2"})
            QVERIFY(!isQueltaModel(c));
        QVERIFY(isSpikeProfile("pybricks-prime"));
        QVERIFY(!isSpikeProfile("pybricks"));
        QVERIFY(validInitialSensorModes(QJsonObject()));
        QVERIFY(!validInitialSensorModes(QJsonValue("1")));
        // The count goes up by one for every value, containers included: the array, 1, the object
        // and 2 make 4. The key "a" is not counted.
        int counter = 0;
        QVERIFY(jsonWithinLimits(QJsonArray{1, QJsonObject{{"a", 2}}}, counter, 0));
        QCOMPARE(counter, 4);
        // The counter carries over between calls, which is how one limit can cover a whole tree.
        // From 19,999 the first call reaches 20,000 and passes; the second would make 20,001 and
        // fails.
        counter = 19999;
        QVERIFY(jsonWithinLimits(1, counter, 0));
        QVERIFY(!jsonWithinLimits(1, counter, 0));
        // Set back to 0 so that the refusal comes from the level, 129, and not from the count.
        counter = 0;
        QVERIFY(!jsonWithinLimits(1, counter, 129));
    }

    // The studio's readers take the check through Services; a file it
    // refuses names no controller.
    void programControllersFollowTheCheck()
    {
        QTemporaryDir dir;
        auto check = [](QJsonObject &d, QString *e) { return BlocksEditor::normalizeDocument(d, e); };
        // The file object closes when the lambda returns, so the content is on disk before a
        // reader opens it. A failed QVERIFY in here leaves only the lambda, not the test.
        auto write = [&](const QString &name, const QJsonObject &doc) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(doc).toJson());
        };
        write("good.qlblocks", blocks("SPIKE"));
        write("lego.qlblocks", with(blocks("SPIKE"), "platform", "LEGO"));
        write("deep.qlblocks", withXml(nested(2049)));
        write("good.kvdiagram", BlocksEditor::defaultDiagram("IQ2", QString()));
        // Even an empty modes object is refused here, as the controller is SPIKE; on an EV3
        // flowchart the same value passes.
        write("modes.kvdiagram",
              with(BlocksEditor::defaultDiagram("SPIKE", QString()), "initialSensorModes", QJsonObject()));
        QCOMPARE(detectProgramControllers(dir.filePath("good.qlblocks"), check), QStringList{"SPIKE"});
        QCOMPARE(detectProgramControllers(dir.filePath("lego.qlblocks"), check), QStringList());
        QCOMPARE(detectProgramControllers(dir.filePath("deep.qlblocks"), check), QStringList());
        QCOMPARE(detectProgramControllers(dir.filePath("good.kvdiagram"), check), QStringList{"IQ2"});
        QCOMPARE(detectProgramControllers(dir.filePath("modes.kvdiagram"), check), QStringList());
    }
};

// No widgets or pages are used, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(BlocksDocumentsTest)
#include "tst_BlocksDocuments.moc"
