/*
 * Renders a finished layout into a byte array as SVG or PDF and hands the bytes to
 * writeFileAtomically, so a failure while rendering never reaches the target. The SVG path writes
 * shapes and then texts in the layout's own units, passing outlines through pathData and user text
 * through xmlSafe. The PDF path lets the layout paint itself, scaled and centred on one A4 page.
 * Both take their two colours from the same pair, one for symbols and one for wires.
 */
#include "arduino/schematic/SchematicExport.h"

#include "arduino/schematic/SchematicLayout.h"
#include "core/Localization.h"
#include "core/FileWrite.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QBuffer>
#include <QXmlStreamWriter>

namespace studio::arduino {

namespace {

// The painter takes these as colours and the SVG takes the names below as text; the two forms must
// be changed together.
const QColor kInk(0x14, 0x26, 0x2b);
const QColor kWire(0x21, 0x68, 0x5e);
const QString kInkName = QStringLiteral("#14262b");
const QString kWireName = QStringLiteral("#21685e");

// Fixed notation with three decimals: no exponent, and a dot as the decimal mark whatever the
// user's locale, as SVG numbers need.
QString number(double v)
{
    return QString::number(v, 'f', 3);
}

// XML 1.0 allows tab, newline, carriage return, U+0020..U+D7FF,
// U+E000..U+FFFD and the paired surrogates; anything else becomes U+FFFD.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A pair is copied whole, because each half alone lies in U+D800..U+DFFF and would be
        // replaced below. A half without its partner does fall through and becomes U+FFFD.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out.append(text.at(i));
            out.append(text.at(i + 1));
            ++i;
            continue;
        }
        const bool allowed =
            c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        out.append(allowed ? QChar(c) : QChar(0xFFFD));
    }
    return out;
}

QString pathData(const QPainterPath &path)
{
    QString d;
    const auto point = [&d](const QPainterPath::Element &e) {
        d += number(e.x) + QLatin1Char(' ') + number(e.y) + QLatin1Char(' ');
    };
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += QStringLiteral("M ");
            point(e);
        } else if (e.isLineTo()) {
            d += QStringLiteral("L ");
            point(e);
        } else if (e.isCurveTo() && i + 2 < count) {
            d += QStringLiteral("C ");
            point(e);
            point(path.elementAt(i + 1));
            point(path.elementAt(i + 2));
            // Qt keeps a cubic as three elements, the first control point, the second and the end;
            // the two just read are skipped here.
            i += 2;
        }
    }
    return d;
}

} // namespace

bool exportSchematicSvg(const SchematicLayout &layout, const QString &path, QString *error)
{
    // Made in memory, then written through the one writer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    xml.writeStartElement(QStringLiteral("svg"));
    // The view starts at the bounds' own corner, so drawings with negative coordinates show whole,
    // at one pixel per unit.
    const QRectF &b = layout.bounds;
    xml.writeAttribute(QStringLiteral("viewBox"),
                       number(b.x()) + ' ' + number(b.y()) + ' ' + number(b.width()) + ' ' + number(b.height()));
    xml.writeAttribute(QStringLiteral("width"), number(b.width()));
    xml.writeAttribute(QStringLiteral("height"), number(b.height()));
    xml.writeTextElement(QStringLiteral("title"), xmlSafe(layout.title));
    for (const SchematicShape &shape : layout.shapes) {
        // An empty net id means part of a symbol or other ink; anything with a net is drawn as
        // wire.
        const QString stroke = shape.net.isEmpty() ? kInkName : kWireName;
        xml.writeEmptyElement(QStringLiteral("path"));
        xml.writeAttribute(QStringLiteral("d"), pathData(shape.path));
        xml.writeAttribute(QStringLiteral("stroke"), stroke);
        // A filled shape without a colour of its own takes its stroke colour. "none" has to be
        // written for open lines, since SVG fills paths black by default.
        xml.writeAttribute(QStringLiteral("fill"),
                           shape.filled ? (shape.fill.isValid() ? shape.fill.name() : stroke) : QStringLiteral("none"));
        xml.writeAttribute(QStringLiteral("stroke-width"),
                           shape.net.isEmpty() ? QStringLiteral("1.7") : QStringLiteral("2.2"));
        xml.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("round"));
        xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
        if (!shape.net.isEmpty()) {
            xml.writeAttribute(QStringLiteral("data-net"), xmlSafe(shape.net));
            // Among shapes with a net, the layout fills only the junction dots.
            if (shape.filled)
                xml.writeAttribute(QStringLiteral("data-junction"), QStringLiteral("true"));
        }
    }
    for (const SchematicText &text : layout.texts) {
        xml.writeStartElement(QStringLiteral("text"));
        xml.writeAttribute(QStringLiteral("x"), number(text.position.x()));
        xml.writeAttribute(QStringLiteral("y"), number(text.position.y()));
        xml.writeAttribute(QStringLiteral("font-family"), QStringLiteral("sans-serif"));
        xml.writeAttribute(QStringLiteral("font-size"), QString::number(text.pixelSize));
        xml.writeAttribute(QStringLiteral("fill"), text.net.isEmpty() ? kInkName : kWireName);
        xml.writeCharacters(xmlSafe(text.text));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    QString why;
    // A writer error is tested first, so incomplete XML is never passed on to the file.
    if (xml.hasError() || !writeFileAtomically(path, bytes, &why, false)) {
        if (error)
            *error = Localization::tr("Не удалось сохранить SVG: ") + why;
        return false;
    }
    return true;
}

bool exportSchematicPdf(const SchematicLayout &layout, const QString &path, QString *error)
{
    // Made in memory, then written through the one writer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QRectF &b = layout.bounds;
    {
        // The block closes the painter and the writer before the bytes are used, since the PDF is
        // completed only when painting ends.
        QPdfWriter writer(&buffer);
        writer.setTitle(layout.title);
        writer.setCreator(QStringLiteral("Kelvaris"));
        writer.setResolution(144);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         b.width() > b.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = Localization::tr("Не удалось создать PDF.");
            return false;
        }
        const QRect viewport = painter.viewport();
        // The smaller ratio fits both sides: a 400 by 400 drawing in a 1000 by 500 viewport gets
        // 1.25 and a left margin of 250. The bounds must have a width and a height; the layout
        // gives an empty drawing a default area.
        const double scale = std::min(viewport.width() / b.width(), viewport.height() / b.height());
        painter.translate((viewport.width() - b.width() * scale) / 2, (viewport.height() - b.height() * scale) / 2);
        painter.scale(scale, scale);
        // Painter transforms act on the drawing in reverse order: its corner moves to the origin,
        // then it is scaled, then centred.
        painter.translate(-b.topLeft());
        layout.paint(painter, kInk, kWire, QString());
        painter.end();
    }
    if (!writeFileAtomically(path, bytes, error, false))
        return false;
    return true;
}

} // namespace studio::arduino
