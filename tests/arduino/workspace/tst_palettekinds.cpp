// Every simulated kind on the real circuit page: offered in "Все компоненты"
// and in its category, placed by a drop as the cards' drag delivers it,
// painted over its body, and wired by the pins its model registered.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/models/ModelFamilies.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/ComponentCards.h"
#include "arduino/workspace/DiagramView.h"
#include "WorkspacePage.h"

#include <QComboBox>
#include <QGraphicsScene>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTest>

using namespace studio::arduino;
using kvtest::Page;

namespace {

// Gathers the definitions straight from the append functions, once, on the first call. The list is
// static and const, so the returned pointers stay valid for the whole run; a type that none of
// them appends gives null.
const ComponentDefinition *registeredKind(const QString &type)
{
    static const QList<ComponentDefinition> kinds = [] {
        QList<ComponentDefinition> out;
        appendCatalogTable(out);
        appendAnalogDefinitions(out);
        appendDigitalDefinitions(out);
        appendPeripheralDefinitions(out);
        appendStepperDefinitions(out);
        return out;
    }();
    for (const ComponentDefinition &d : kinds) {
        if (d.type == type)
            return &d;
    }
    return nullptr;
}

// Switches the page's own category combo and leaves it switched. An empty category takes entry 0,
// and one the combo doesn't hold gives an empty list, so the caller's contains() fails.
QStringList cardTypes(Page &page, const QString &category)
{
    auto *combo = page.workspace.findChild<QComboBox *>(QStringLiteral("componentCategory"));
    const int index = category.isEmpty() ? 0 : combo->findData(category);
    if (index < 0)
        return {};
    combo->setCurrentIndex(index);
    // Read with no event loop turn in between, so the cards have to follow the combo within
    // setCurrentIndex.
    auto *cards = page.workspace.findChild<ComponentCards *>(QStringLiteral("componentCards"));
    QStringList types;
    for (int i = 0; i < cards->count(); ++i)
        types << cards->item(i)->data(Qt::UserRole).toString();
    return types;
}

// Sorted, so two definitions may list their pins in different orders, while a missing, extra or
// repeated name still differs.
QStringList pinNames(const QList<PinDefinition> &pins)
{
    QStringList names;
    for (const PinDefinition &p : pins)
        names << p.name;
    names.sort();
    return names;
}

} // namespace

class PaletteKindsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    void everySimulatedKind_data()
    {
        QTest::addColumn<QString>("type");
        for (const ComponentDefinition &d : componentCatalog()) {
            if (d.available && d.type != QLatin1String("ammeter"))
                QTest::newRow(qPrintable(d.type)) << d.type;
        }
    }

    // Runs once per catalogue row, each time on a new Page, so exactly one component is expected
    // after the drop.
    void everySimulatedKind()
    {
        QFETCH(QString, type);
        const ComponentDefinition *d = componentDefinition(type);
        Page page;
        QVERIFY2(cardTypes(page, QString()).contains(type), "not in Все компоненты");
        QVERIFY2(cardTypes(page, d->category).contains(type), qPrintable(d->category));

        page.showCircuit();
        const QPointF dropAt(300, 200);
        QMimeData mime;
        mime.setData(QString::fromLatin1(kComponentMimeType), type.toUtf8());
        const QPoint at = page.at(dropAt);
        // Qt delivers a drop after an enter, so both are sent, with the same place and data.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.viewport(), &drop);
        QVERIFY(drop.isAccepted());
        const CircuitDocument placed = page.workspace.document();
        QCOMPARE(placed.components.size(), 1);
        QCOMPARE(placed.components.first().type, type);

        // The scene, grabbed over the part's body, shows its pixels over
        // most of the body's outline.
        const QPointF origin = placed.components.first().position;
        const QRectF body = componentBounds(type).translated(origin);
        QVERIFY(body.width() > 2 && body.height() > 2);
        const double scale = 2;
        // The added pixel covers the fraction int() cuts off: a body 30.3 wide gives 60.6, so 61
        // pixels.
        QImage shot(int(body.width() * scale) + 1, int(body.height() * scale) + 1, QImage::Format_ARGB32);
        // Transparent ground lets alpha alone tell painted pixels from bare ones.
        shot.fill(Qt::transparent);
        {
            QPainter p(&shot);
            page.view()->scene()->render(&p, QRectF(0, 0, body.width() * scale, body.height() * scale), body);
        }
        const QPainterPath outline = componentOutline(type).translated(origin);
        int inside = 0, painted = 0;
        // Every second pixel each way is one sample per scene unit at scale 2. The half takes the
        // pixel's centre: x = 10 lies 5.25 units from the body's left edge.
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                const QPointF scene = body.topLeft() + QPointF((x + 0.5) / scale, (y + 0.5) / scale);
                if (!outline.contains(scene))
                    continue;
                ++inside;
                painted += qAlpha(shot.pixel(x, y)) > 100 ? 1 : 0;
            }
        }
        QVERIFY2(inside > 0, "empty outline");
        // With 200 samples inside the outline, at least 121 must be painted.
        QVERIFY2(painted > inside * 0.6, qPrintable(QStringLiteral("%1 of %2").arg(painted).arg(inside)));

        // Its pins are its model's.
        const ComponentDefinition *registered = registeredKind(type);
        // Checked before the pointer is used below; breadboards must be registered too, and only
        // their pin comparison is skipped.
        QVERIFY(registered);
        if (!type.startsWith(QLatin1String("breadboard-")))
            QCOMPARE(pinNames(d->pins), pinNames(registered->pins));
    }
};

QTEST_MAIN(PaletteKindsTest)
#include "tst_palettekinds.moc"
