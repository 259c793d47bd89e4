// SVG and PDF export, checked with outside readers: Python's xml.etree,
// xmllint, QSvgRenderer and poppler's pdfinfo, pdftotext and pdftoppm.
#include "arduino/schematic/SchematicExport.h"
#include "arduino/schematic/SchematicLayout.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include "SchematicFixture.h"
#include <QXmlStreamReader>

#ifdef KV_HAVE_QT_SVG
#include <QSvgRenderer>
#endif

using namespace studio::arduino;
using namespace schematictest;

namespace {

// A closed loop of a board, a resistor and an LED, turned into a schematic by fromCircuit. The
// caller picks the title, since the tests look for it again in the exported file.
SchematicDocument blink(const QString &title)
{
    CircuitDocument circuit;
    circuit.physicalContacts = false;
    CircuitComponent uno{"uno", "arduino-uno", 1, {}, 0, {}};
    CircuitComponent r1{"r1", "resistor", 1, {}, 0, {{"resistance", 220}}};
    CircuitComponent led{"led1", "led", 1, {}, 0, {{"color", "red"}}};
    circuit.components = {uno, r1, led};
    // No two of the three wires share a pin.
    circuit.wires = {wire(pin("uno", "D13"), pin("r1", "a")), wire(pin("r1", "b"), pin("led1", "p")),
                     wire(pin("led1", "n"), pin("uno", "GND"))};
    SchematicDocument doc = SchematicDocument::fromCircuit(circuit);
    doc.title = title;
    return doc;
}

// Gives an empty string when the program is not on the search path; tests use that to skip instead
// of fail.
QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// Runs a program, waits up to a minute and returns its standard output. Pass exitCode where
// success matters; a crash is reported as -1, so it can't be mistaken for exit code 0.
QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// Everything Python's xml.etree reads from the SVG, as JSON.
QJsonObject etreeSummary(const QString &path)
{
    // The lookups find direct children of the root in the SVG namespace, so a path or text nested
    // in a group would not be counted. The threeDecimals entry collects the numbers of the
    // viewBox, the size and the path data, and is true when each has exactly three digits after
    // the point: 10.000 passes, 10.0 does not.
    const QString script = QStringLiteral(R"(
import json, re, sys, xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
paths = root.findall(ns + 'path')
texts = root.findall(ns + 'text')
numbers = re.findall(r'-?[0-9.]+', root.get('viewBox') + ' ' + root.get('width') + ' ' + root.get('height')
                     + ' ' + ' '.join(p.get('d') for p in paths))
print(json.dumps({
  'root': root.tag, 'title': root.find(ns + 'title').text,
  'paths': len(paths), 'nets': [p.get('data-net', '') for p in paths],
  'junctions': sum(1 for p in paths if p.get('data-junction') == 'true'),
  'texts': [t.text for t in texts],
  'threeDecimals': all(re.fullmatch(r'-?[0-9]+\.[0-9]{3}', n) for n in numbers),
}))
)");
    int code = 0;
    // With -c, Python puts the argument after the script into sys.argv[1], where the script looks
    // for the file.
    const QByteArray out = run("python3", {"-c", script, path}, &code);
    // A failed parse gives an empty object, so the caller's comparison with the root tag fails
    // instead of reading half a result.
    return code == 0 ? QJsonDocument::fromJson(out).object() : QJsonObject();
}

// Picks one value from the "Key:   value" lines of pdfinfo. The colon is part of the match, so a
// key can't match a longer one that starts the same way. A missing key gives an empty string.
QString pdfInfo(const QString &path, const QString &key)
{
    for (const QString &line : QString::fromUtf8(run(tool("pdfinfo"), {path})).split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

// One start tag as readSvg met it. The text is filled for text and title elements and stays empty
// for the others.
struct SvgElement
{
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
};

// Flattens the file into a list of elements in document order, which lets the tests address them
// by index. An unreadable or malformed file gives an empty list.
QList<SvgElement> readSvg(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&f);
    QList<SvgElement> out;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            // Name and attributes are copied first, because readElementText moves the reader on to
            // the end tag.
            SvgElement e{xml.name().toString(), xml.attributes(), {}};
            if (e.name == "text" || e.name == "title")
                e.text = xml.readElementText();
            out.append(e);
        }
    }
    // What was read before an error is thrown away, so a broken file can't pass on its first few
    // elements.
    return xml.hasError() ? QList<SvgElement>() : out;
}

// A layout with hand-made shapes and texts on an empty document's bounds.
SchematicLayout handMade()
{
    // The layout of an empty document supplies valid bounds; its own shapes and texts are cleared
    // so that the indexes in svgElements depend on the items below alone.
    SchematicLayout layout{SchematicDocument()};
    layout.shapes.clear();
    layout.texts.clear();
    // A shape is a path, its net, whether it is filled, and a fill colour. The four shapes cover a
    // wire, a junction dot, a swatch with its own colour, and a filled shape whose invalid colour
    // makes the export fall back to the ink colour.
    layout.shapes.append({pathThrough({QPointF(10, 20), QPointF(30, 20)}, false), "N1", false, QColor()});
    QPainterPath dot;
    dot.addEllipse(QPointF(30, 20), 3.8, 3.8);
    layout.shapes.append({dot, "N1", true, QColor()});
    QPainterPath swatch;
    swatch.addRect(0, 0, 10, 10);
    layout.shapes.append({swatch, QString(), true, QColor("#E44141")});
    layout.shapes.append({swatch, QString(), true, QColor()});
    // One text belongs to a net and one does not, as they are coloured differently; the second
    // also holds characters that XML must escape.
    layout.texts.append({QPointF(1.25, 2.5), "N1", 12, "N1"});
    layout.texts.append({QPointF(0, 0), "R1 <&>", 15, QString()});
    return layout;
}

// Ink of an image: pixels clearly darker than the white page.
QList<QPoint> ink(const QImage &image)
{
    QList<QPoint> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                out.append({x, y});
    return out;
}

// Share of the points that have ink within reach pixels in the other image, on a square: reach 2
// looks at 5 by 5 pixels. It works one way, as extra ink in the other image doesn't lower it, so
// callers measure both directions.
double nearShare(const QList<QPoint> &points, const QImage &other, int reach)
{
    // No ink counts as no match, so an empty drawing can't pass, and the division below is never
    // by zero.
    if (points.isEmpty())
        return 0;
    int near = 0;
    for (const QPoint &p : points) {
        bool found = false;
        for (int dy = -reach; dy <= reach && !found; ++dy)
            for (int dx = -reach; dx <= reach && !found; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                // The bounds are tested before the pixel is read, since points near the edge look
                // outside the image.
                found = other.rect().contains(q) && qGray(other.pixel(q)) < 200;
            }
        near += found ? 1 : 0;
    }
    return double(near) / points.size();
}

} // namespace

// Each slot writes into its own temporary directory, which is removed when the slot ends. Values
// are checked first on a hand-made layout, where exact numbers are known, then on a real circuit,
// where the expected numbers are counted from the layout itself. Tests that depend on an outside
// program skip when it is absent.
class SchematicExportTest : public QObject
{
    Q_OBJECT

private slots:
    void svgElements()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("hand.svg");
        QString error;
        QVERIFY2(exportSchematicSvg(handMade(), path, &error), qPrintable(error));
        const QList<SvgElement> e = readSvg(path);
        // The svg element, the title, four paths and two texts, in that order: paths are e[2] to
        // e[5], texts e[6] and e[7].
        QCOMPARE(e.size(), 1 + 1 + 4 + 2);
        QCOMPARE(e[0].name, QString("svg"));
        const QRectF b = handMade().bounds;
        // Formats the bounds as the export writes them, with three decimals.
        const auto n = [](double v) { return QString::number(v, 'f', 3); };
        QCOMPARE(e[0].attributes.value("viewBox").toString(),
                 QStringList({n(b.x()), n(b.y()), n(b.width()), n(b.height())}).join(' '));
        QCOMPARE(e[0].attributes.value("width").toString(), n(b.width()));
        QCOMPARE(e[1].name, QString("title"));
        const SvgElement &line = e[2];
        QCOMPARE(line.name, QString("path"));
        // The space at the end is part of the expected text, as each path command is followed by
        // one.
        QCOMPARE(line.attributes.value("d").toString(), QString("M 10.000 20.000 L 30.000 20.000 "));
        QCOMPARE(line.attributes.value("stroke").toString(), QString("#21685e"));
        QCOMPARE(line.attributes.value("fill").toString(), QString("none"));
        QCOMPARE(line.attributes.value("stroke-width").toString(), QString("2.2"));
        QCOMPARE(line.attributes.value("stroke-linecap").toString(), QString("round"));
        QCOMPARE(line.attributes.value("data-net").toString(), QString("N1"));
        // The line has a net but isn't filled. A shape needs both to be marked as a junction.
        QVERIFY(!line.attributes.hasAttribute("data-junction"));
        const SvgElement &dot = e[3];
        QVERIFY(dot.attributes.value("d").startsWith(QString("M ")));
        // Path data has curves for the ellipse, not a circle element.
        QVERIFY(dot.attributes.value("d").contains(QString(" C ")));
        QCOMPARE(dot.attributes.value("fill").toString(), QString("#21685e"));
        QCOMPARE(dot.attributes.value("data-junction").toString(), QString("true"));
        // The layout was given #E44141; the colour is written in lower case.
        QCOMPARE(e[4].attributes.value("fill").toString(), QString("#e44141"));
        QCOMPARE(e[4].attributes.value("stroke-width").toString(), QString("1.7"));
        QVERIFY(!e[4].attributes.hasAttribute("data-net"));
        QVERIFY(!e[4].attributes.hasAttribute("data-junction"));
        // This swatch has an invalid colour and no net, so the ink colour is used.
        QCOMPARE(e[5].attributes.value("fill").toString(), QString("#14262b"));
        QCOMPARE(e[6].name, QString("text"));
        QCOMPARE(e[6].attributes.value("x").toString(), QString("1.250"));
        QCOMPARE(e[6].attributes.value("y").toString(), QString("2.500"));
        QCOMPARE(e[6].attributes.value("font-family").toString(), QString("sans-serif"));
        QCOMPARE(e[6].attributes.value("font-size").toString(), QString("12"));
        QCOMPARE(e[6].attributes.value("fill").toString(), QString("#21685e"));
        QCOMPARE(e[7].attributes.value("fill").toString(), QString("#14262b"));
        // The reader has turned the entities back into characters. Unescaped, the text would have
        // made the file malformed and the list empty.
        QCOMPARE(e[7].text, QString("R1 <&>"));
    }

    void blinkSvgWithOutsideReaders()
    {
        if (tool("python3").isEmpty() || tool("xmllint").isEmpty())
            QSKIP("python3 and xmllint are needed");
        const SchematicLayout layout(blink("Мигалка"));
        QTemporaryDir dir;
        const QString path = dir.filePath("blink.svg");
        QString error;
        QVERIFY2(exportSchematicSvg(layout, path, &error), qPrintable(error));
        int code = -1;
        // With --noout nothing is printed, and the exit code alone says whether the file is well
        // formed.
        run(tool("xmllint"), {"--noout", path}, &code);
        QCOMPARE(code, 0);
        const QJsonObject s = etreeSummary(path);
        QCOMPARE(s["root"].toString(), QString("{http://www.w3.org/2000/svg}svg"));
        QCOMPARE(s["title"].toString(), QString("Мигалка"));
        QCOMPARE(s["paths"].toInt(), layout.shapes.size());
        QStringList nets;
        int dots = 0;
        int symbolShapes = 0;
        // Works out the expected nets, junctions and symbol shapes from the layout, so the test
        // keeps holding when the routing or a symbol changes.
        for (const SchematicShape &shape : layout.shapes) {
            nets << shape.net;
            dots += (!shape.net.isEmpty() && shape.filled) ? 1 : 0;
            symbolShapes += shape.net.isEmpty() ? 1 : 0;
        }
        QStringList svgNets;
        for (const QJsonValue &v : s["nets"].toArray())
            svgNets << v.toString();
        // Compares order as well as content, as paths are written in the order of the layout's
        // shapes.
        QCOMPARE(svgNets, nets);
        // Makes sure that both kinds are present, otherwise the comparison of nets would show
        // little.
        QVERIFY(symbolShapes > 0 && symbolShapes < nets.size());
        QCOMPARE(s["junctions"].toInt(), dots);
        QVERIFY(s["threeDecimals"].toBool());
        QCOMPARE(s["texts"].toArray().size(), layout.texts.size());
        // No id in the circuit reads VD1, so the reference must have been given while the
        // schematic was built.
        QVERIFY(s["texts"].toArray().contains(QJsonValue("VD1")));
#ifdef KV_HAVE_QT_SVG
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBoxF(), layout.bounds);
#endif
    }

    void blinkPdfWithPoppler()
    {
        if (tool("pdfinfo").isEmpty() || tool("pdftotext").isEmpty())
            QSKIP("poppler-utils are needed");
        const SchematicLayout layout(blink("Мигалка & светодиод"));
        QTemporaryDir dir;
        const QString path = dir.filePath("blink.pdf");
        QString error;
        QVERIFY2(exportSchematicPdf(layout, path, &error), qPrintable(error));
        QCOMPARE(pdfInfo(path, "Pages"), QString("1"));
        // The page size expected below is landscape, which holds just for a drawing wider than it
        // is high.
        QVERIFY(layout.bounds.width() > layout.bounds.height());
        // A4 lying on its side, in points. pdfinfo may add the paper's name after the size, hence
        // startsWith.
        QVERIFY(pdfInfo(path, "Page size").startsWith("842 x 595 pts"));
        QCOMPARE(pdfInfo(path, "Title"), QString("Мигалка & светодиод"));
        QCOMPARE(pdfInfo(path, "Creator"), QString("Kelvaris"));
        const QString text = QString::fromUtf8(run(tool("pdftotext"), {path, "-"}));
        // Shows that the drawing's letters can be read back from the PDF as text.
        QVERIFY2(text.contains("Мигалка"), qPrintable(text));
    }

    void orientation_data()
    {
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QString>("size");
        QTest::newRow("wide") << QRectF(0, 0, 300, 100) << "842 x 595 pts";
        // Equal sides give an upright page: the drawing must be strictly wider than high to turn
        // it.
        QTest::newRow("square") << QRectF(-50, -50, 100, 100) << "595 x 842 pts";
        QTest::newRow("tall") << QRectF(0, 0, 100, 3000) << "595 x 842 pts";
    }
    void orientation()
    {
        QFETCH(QRectF, bounds);
        QFETCH(QString, size);
        if (tool("pdfinfo").isEmpty())
            QSKIP("poppler-utils are needed");
        SchematicLayout layout = handMade();
        // The shapes stay the same and just the bounds change, so the page direction must come
        // from the bounds.
        layout.bounds = bounds;
        QTemporaryDir dir;
        const QString path = dir.filePath("o.pdf");
        QVERIFY(exportSchematicPdf(layout, path, nullptr));
        QVERIFY(pdfInfo(path, "Page size").startsWith(size));
    }

    void pdfAndSvgInkAlike()
    {
#ifndef KV_HAVE_QT_SVG
        QSKIP("Qt Svg is needed");
#else
        if (tool("pdftoppm").isEmpty())
            QSKIP("poppler-utils are needed");
        const SchematicLayout layout(blink("Мигалка"));
        QTemporaryDir dir;
        QVERIFY(exportSchematicPdf(layout, dir.filePath("b.pdf"), nullptr));
        QVERIFY(exportSchematicSvg(layout, dir.filePath("b.svg"), nullptr));
        int code = -1;
        // At 72 dots per inch one pixel is one point, so the image can be compared in the page's
        // own units. With -singlefile the output is page.png, without a page number in the name.
        run(tool("pdftoppm"), {"-r", "72", "-png", "-singlefile", dir.filePath("b.pdf"), dir.filePath("page")}, &code);
        QCOMPARE(code, 0);
        const QImage page(dir.filePath("page.png"));
        QCOMPARE(page.size(), QSize(842, 595));
        // The drawing fitted into the printable area, centred, as the export does.
        const QRectF area = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                        QPageLayout::Millimeter)
                                .paintRectPoints();
        const QRectF b = layout.bounds;
        // The smaller ratio lets both sides fit. For example, a 400 by 200 drawing in an 800 by
        // 500 area has ratios 2 and 2.5; it is scaled by 2 to 800 by 400 and moved down by 50 to
        // the centre.
        const double scale = std::min(area.width() / b.width(), area.height() / b.height());
        const QRectF target(area.left() + (area.width() - b.width() * scale) / 2,
                            area.top() + (area.height() - b.height() * scale) / 2, b.width() * scale,
                            b.height() * scale);
        QImage svg(page.size(), QImage::Format_RGB32);
        // The renderer paints the shapes over what is there, so the image needs the white of the
        // page first.
        svg.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished before the image is read.
            QPainter p(&svg);
            QSvgRenderer renderer(dir.filePath("b.svg"));
            renderer.render(&p, target);
        }
        const QList<QPoint> pdfInk = ink(page);
        const QList<QPoint> svgInk = ink(svg);
        // A floor on the amount of ink, so that the shares below don't rest on a handful of
        // pixels.
        QVERIFY(pdfInk.size() > 500);
        QVERIFY(svgInk.size() > 500);
        // Two renderers smooth edges and place glyphs slightly differently, so ink may be up to
        // two pixels away and a tenth may miss. The second check finds ink that just the SVG has.
        QVERIFY2(nearShare(pdfInk, svg, 2) > 0.9, qPrintable(QString::number(nearShare(pdfInk, svg, 2))));
        QVERIFY2(nearShare(svgInk, page, 2) > 0.9, qPrintable(QString::number(nearShare(svgInk, page, 2))));
#endif
    }

    void forbiddenCharactersExport()
    {
        // XML 1.0 allows neither the control character U+0001 nor half of a surrogate pair, while
        // the ampersand is allowed once escaped.
        const QString title = QString("A & B") + QChar(0x0001) + QChar(0xD800) + "Ж";
        SchematicDocument doc = blink(title);
        doc.parts[0].label = QString("плата") + QChar(0x0001);
        const SchematicLayout layout(doc);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(exportSchematicSvg(layout, dir.filePath("t.svg"), &error), qPrintable(error));
        const QList<SvgElement> e = readSvg(dir.filePath("t.svg"));
        QVERIFY(!e.isEmpty());
        // Each forbidden character becomes one U+FFFD, so the text keeps its length and the letter
        // after them survives.
        QCOMPARE(e[1].text, QString("A & B") + QChar(0xFFFD) + QChar(0xFFFD) + "Ж");
        if (!tool("xmllint").isEmpty()) {
            int code = -1;
            run(tool("xmllint"), {"--noout", dir.filePath("t.svg")}, &code);
            QCOMPARE(code, 0);
        }
        QVERIFY2(exportSchematicPdf(layout, dir.filePath("t.pdf"), &error), qPrintable(error));
        // Checks the part before the forbidden characters and leaves open what the PDF shows for
        // them.
        if (!tool("pdfinfo").isEmpty())
            QVERIFY(pdfInfo(dir.filePath("t.pdf"), "Title").startsWith("A & B"));
    }

    void failedTargetKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath("plain");
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        // Closed here so that the content is in the file before the exports run.
        f.close();
        const SchematicLayout layout = handMade();
        QString error;
        // The text names the place and the system's reason.
        QVERIFY(!exportSchematicSvg(layout, plain + "/x.svg", &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(plain)) && error.contains(qt_error_string(ENOTDIR)),
                 qPrintable(error));
        error.clear();
        QVERIFY(!exportSchematicPdf(layout, plain + "/x.pdf", &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(plain)) && error.contains(qt_error_string(ENOTDIR)),
                 qPrintable(error));
        // The error text is optional on failure too, not just on success.
        QVERIFY(!exportSchematicPdf(layout, plain + "/x.pdf", nullptr));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        // A good export replaces an existing file whole.
        QVERIFY(exportSchematicSvg(layout, plain, nullptr));
        // Reading to the end without an error means that nothing of the old content is left in
        // front of or behind the SVG.
        QVERIFY(!readSvg(plain).isEmpty());
    }
};

// Text and painting need an application with GUI support, so the variant without it won't do here.
QTEST_MAIN(SchematicExportTest)
#include "tst_schematicexport.moc"
