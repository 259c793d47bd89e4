// Turns the drawing lists of make-slides.py into the decks' JPEG slides:
// slide-writer DRAWINGS.json OUTPUT-FOLDER writes OUTPUT-FOLDER/<deck>/slide-N.jpg.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// A missing alpha counts as 1.0, fully opaque; a value such as 0.5 lets what is already painted
// show through.
QColor colourOf(const QJsonObject &item)
{
    QColor c(item.value("color").toString());
    c.setAlphaF(float(item.value("alpha").toDouble(1.0)));
    return c;
}

// All parts are fractions of s, so the figure scales as a whole from its top left corner (x, y).
// With s = 100 the body spans y + 20 to y + 80 and the wheels y + 72 to y + 98.
void drawRobot(QPainter &p, double x, double y, double s, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(x, y + s * 0.2, s, s * 0.6), s * 0.08, s * 0.08);
    p.setBrush(QColor("#f4f6f1"));
    p.drawEllipse(QRectF(x + s * 0.2, y + s * 0.35, s * 0.18, s * 0.18));
    p.drawEllipse(QRectF(x + s * 0.62, y + s * 0.35, s * 0.18, s * 0.18));
    // The wheels come after the body because they overlap its lower edge and have to cover it.
    p.setBrush(QColor("#20312d"));
    p.drawEllipse(QRectF(x + s * 0.05, y + s * 0.72, s * 0.26, s * 0.26));
    p.drawEllipse(QRectF(x + s * 0.69, y + s * 0.72, s * 0.26, s * 0.26));
    p.setBrush(colour);
    p.drawRect(QRectF(x + s * 0.47, y, s * 0.06, s * 0.2));
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen while QGuiApplication is constructed, so this has to come
    // first. Offscreen needs no display; a value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because Qt takes the options it recognises out
    // of argc and argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: slide-writer DRAWINGS.json OUTPUT-FOLDER\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
    const int width = doc.value("width").toInt(), height = doc.value("height").toInt();
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (const QJsonValue &deckValue : doc.value("decks").toArray()) {
        const QJsonObject deck = deckValue.toObject();
        const QString folder = deck.value("folder").toString();
        // mkpath also creates missing parent folders and succeeds when the folder is already
        // there.
        if (!out.mkpath(folder))
            return 1;
        const QJsonArray slides = deck.value("slides").toArray();
        for (qsizetype n = 0; n < slides.size(); ++n) {
            const QJsonObject slide = slides.at(n).toObject();
            // The image has no alpha channel, so translucent items blend into the background
            // filled in below.
            QImage image(width, height, QImage::Format_RGB32);
            image.fill(QColor(slide.value("background").toString()));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            // Items are painted in array order, so a later one covers an earlier one where they
            // overlap.
            for (const QJsonValue &v : slide.value("items").toArray()) {
                const QJsonObject item = v.toObject();
                const QString type = item.value("type").toString();
                const QRectF r(item.value("x").toDouble(), item.value("y").toDouble(), item.value("w").toDouble(),
                               item.value("h").toDouble());
                if (type == "rect") {
                    // A missing r gives radius 0 and therefore square corners.
                    const double radius = item.value("r").toDouble();
                    p.setPen(Qt::NoPen);
                    p.setBrush(colourOf(item));
                    p.drawRoundedRect(r, radius, radius);
                } else if (type == "ellipse") {
                    p.setPen(Qt::NoPen);
                    p.setBrush(colourOf(item));
                    p.drawEllipse(r);
                } else if (type == "text") {
                    QFont font(QStringLiteral("DejaVu Sans"));
                    // The size is in pixels, so text keeps its proportion to the slide whatever
                    // the screen resolution setting.
                    font.setPixelSize(item.value("size").toInt());
                    font.setBold(item.value("bold").toBool());
                    p.setFont(font);
                    // Text is drawn with the pen, while the shapes use the brush with no pen.
                    p.setPen(colourOf(item));
                    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, item.value("text").toString());
                } else if (type == "robot") {
                    drawRobot(p, item.value("x").toDouble(), item.value("y").toDouble(), item.value("size").toDouble(),
                              colourOf(item));
                }
            }
            // The painter has to finish with the image before it is written out.
            p.end();
            // Index 0 becomes slide-1.jpg. arg() applies to the literal alone, so a percent sign
            // in the folder name is left as it is.
            QImageWriter writer(out.filePath(folder + QStringLiteral("/slide-%1.jpg").arg(n + 1)), "jpeg");
            writer.setQuality(88);
            if (!writer.write(image)) {
                std::fprintf(stderr, "%s\n", qPrintable(writer.errorString()));
                return 1;
            }
        }
    }
    return 0;
}
