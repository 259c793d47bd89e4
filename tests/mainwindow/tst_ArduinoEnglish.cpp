// The Arduino circuit page of the real window in English: a part's or a
// wire's parameter popover (labels, units, choices, palettes, tool tips)
// and the name of the step a change leaves for undo; and a breadboard that
// overheats in a run: its tool tip and the readings tell why, and nothing
// beside them carries Cyrillic; a chip's warnings in the run log.
#include "Run2DProbe.h"
#include "TestPrompts.h"

#include "arduino/components/CircuitDocument.h"
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentControls.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/SceneItems.h"
#include "core/Localization.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

using namespace studio;
using namespace studio::arduino;
using namespace Qt::Literals::StringLiterals;

namespace {

const QRegularExpression cyrillic(u"[А-Яа-яЁё]"_s);

// A part of the catalogue with its defaults and the given parameters.
CircuitComponent part(const QString &id, const QString &type, QPointF at, const QJsonObject &parameters = {})
{
    CircuitComponent c;
    c.id = id;
    c.type = type;
    c.position = at;
    if (const ComponentDefinition *definition = componentDefinition(type))
        c.parameters = definition->defaults;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        c.parameters.insert(it.key(), it.value());
    return c;
}

CircuitWire wire(const QString &id, const PinRef &from, const PinRef &to)
{
    CircuitWire w;
    w.id = id;
    w.from = from;
    w.to = to;
    return w;
}

CircuitWorkspace *workspaceOf(QWidget &window)
{
    return window.findChild<CircuitWorkspace *>(u"arduinoCircuitsWorkspace"_s);
}

DiagramView *viewOf(CircuitWorkspace *workspace)
{
    return workspace->findChild<DiagramView *>(u"circuitView"_s);
}

QFrame *popoverOf(CircuitWorkspace *workspace)
{
    return workspace->findChild<QFrame *>(u"componentPopover"_s);
}

QGraphicsItem *sceneItem(CircuitWorkspace *workspace, const QString &id)
{
    for (QGraphicsItem *item : viewOf(workspace)->scene()->items())
        if (item->data(ItemIdentity).toString() == id
            && (dynamic_cast<PartItem *>(item) || dynamic_cast<WireItem *>(item)))
            return item;
    return nullptr;
}

// The Cyrillic texts a widget and its visible children show, each with the
// widget's class and name: texts, tool tips, accessible names, choices,
// placeholders, prefixes and suffixes, table cells.
QStringList russianIn(QWidget *root)
{
    QStringList found;
    const auto add = [&found](const QWidget *w, const QString &text) {
        if (text.contains(cyrillic))
            found << QString::fromLatin1(w->metaObject()->className()) + u" "_s + w->objectName() + u": "_s + text;
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        add(w, w->toolTip());
        add(w, w->accessibleName());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(w, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(w, button->text());
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            add(w, edit->placeholderText());
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            add(w, spin->prefix() + spin->suffix() + spin->specialValueText());
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(w))
            add(w, spin->prefix() + spin->suffix() + spin->specialValueText());
        if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(w, combo->itemText(i));
        if (auto *table = qobject_cast<QTableWidget *>(w))
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (QTableWidgetItem *item = table->item(r, c))
                        add(w, item->text());
    }
    found.removeDuplicates();
    return found;
}

// The window in English with its Arduino page open on the circuit.
struct EnglishCircuit
{
    Services services = testServices();
    Run2DProbe window{services};
    CircuitWorkspace *workspace = nullptr;

    bool open(const CircuitDocument &document)
    {
        window.resize(1366, 768);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.arduinoPage().openArduinoWorkspace(QString(), 0);
        workspace = workspaceOf(window);
        if (!workspace || !workspace->replaceDocument(document))
            return false;
        workspace->findChild<QTabWidget *>(u"arduinoSectionTabs"_s)->setCurrentIndex(1);
        return true;
    }

    // A left click on the item where it shows: a wire on its line, a part on
    // its body as far as can be from its pins and its own controls.
    bool click(const QString &id)
    {
        QGraphicsItem *item = sceneItem(workspace, id);
        if (!item)
            return false;
        DiagramView *view = viewOf(workspace);
        view->centerOn(item);
        QPointF at = item->sceneBoundingRect().center();
        if (auto *line = dynamic_cast<WireItem *>(item)) {
            at = line->mapToScene(line->shape().pointAtPercent(0.25));
        } else if (auto *body = dynamic_cast<PartItem *>(item)) {
            double best = -1;
            const QRectF box = body->boundingRect();
            for (double x = box.left() + 2; x < box.right(); x += 3) {
                for (double y = box.top() + 2; y < box.bottom(); y += 3) {
                    const QPointF p(x, y);
                    if (!body->shape().contains(p) || view->scene()->itemAt(body->mapToScene(p), {}) != body)
                        continue;
                    double distance = 1e9;
                    if (body->definition)
                        for (const PinDefinition &pin : body->definition->pins)
                            distance = std::min(distance, QLineF(p, pin.offset).length());
                    for (const ComponentControl &control : std::as_const(body->controls))
                        distance =
                            control.rect.contains(p)
                                ? -1
                                : std::min(distance, QLineF(p, control.rect.center()).length()
                                                         - std::max(control.rect.width(), control.rect.height()) / 2);
                    if (distance > best) {
                        best = distance;
                        at = body->mapToScene(p);
                    }
                }
            }
        }
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(at));
        return item->isSelected();
    }
};

} // namespace

class ArduinoEnglishTest : public QObject
{
    Q_OBJECT
    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        QVERIFY(useEnglishTestHome(home.path(), "KelvarisArduinoEnglish"));
        QCoreApplication::installTranslator(new Localization::Translator(qApp));
        setAppearanceSearchFoldersForTesting({QStringLiteral(KV_STAGE_DIR "/resources/arduino/components")});
    }

    // The popover of one part or wire, then one change made in it: the
    // popover and the name of the undo step carry no Cyrillic. "change" is
    // how the change is made: "type:<field>:<text>" types into a field and
    // presses Enter, "next:<choice>" picks the next entry of a choice,
    // "click:<button>" clicks a button.
    void popoverAndUndoInEnglish_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("undo");
        QTest::newRow("resistor's resistance")
            << u"resistor"_s << QJsonObject() << u"p1"_s << u"type:parameter_resistance:47"_s << u"Setting"_s;
        QTest::newRow("capacitor's unit")
            << u"capacitor"_s << QJsonObject() << u"p1"_s << u"next:unit_capacitance"_s << u"Setting"_s;
        QTest::newRow("generator's waveform")
            << u"signal-generator"_s << QJsonObject() << u"p1"_s << u"next:parameter_waveform"_s << u"Setting"_s;
        QTest::newRow("multimeter's measurement")
            << u"multimeter"_s << QJsonObject() << u"p1"_s << u"next:parameter_mode"_s << u"Setting"_s;
        QTest::newRow("LED's colour") << u"led"_s << QJsonObject{{"color", "#e44141"}} << u"p1"_s
                                      << u"click:ledColor_31b968"_s << u"LED colour"_s;
        QTest::newRow("held key's field") << u"resistor"_s << QJsonObject{{"pressedKey", "5"}} << u"p1"_s
                                          << u"type:parameter_pressedKey:#"_s << u"Setting"_s;
        QTest::newRow("wire's colour") << u"resistor"_s << QJsonObject() << u"w1"_s << u"click:wireColor_31b968"_s
                                       << u"Wire colour"_s;
    }
    void popoverAndUndoInEnglish()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, parameters);
        QFETCH(QString, selected);
        QFETCH(QString, change);
        QFETCH(QString, undo);
        CircuitDocument document;
        document.physicalContacts = false;
        // The part under test and a resistor far from it, a wire between them.
        document.components = {part(u"p1"_s, type, QPointF(0, 0), parameters),
                               part(u"r2"_s, u"resistor"_s, QPointF(600, 300))};
        document.wires = {wire(u"w1"_s, {u"p1"_s, type == u"resistor"_s ? u"b"_s : u"p"_s}, {u"r2"_s, u"a"_s})};
        EnglishCircuit page;
        QVERIFY(page.open(document));
        QVERIFY2(page.click(selected), qPrintable(selected));
        QFrame *popover = popoverOf(page.workspace);
        QTRY_VERIFY_WITH_TIMEOUT(popover->isVisible(), 60000);
        const QStringList shown = russianIn(popover);
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));

        const QStringList how = change.split(u':');
        QWidget *target = popover->findChild<QWidget *>(how.at(1));
        QVERIFY2(target && target->isVisible(), qPrintable(how.at(1)));
        if (how.at(0) == u"type"_s) {
            auto *field = qobject_cast<QLineEdit *>(target);
            if (!field)
                field = target->findChild<QLineEdit *>();
            QVERIFY(field);
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, how.at(2));
            QTest::keyClick(field, Qt::Key_Return);
        } else if (how.at(0) == u"next"_s) {
            auto *choice = qobject_cast<QComboBox *>(target);
            QVERIFY(choice && choice->count() > 1);
            choice->setFocus();
            QTest::keyClick(choice, Qt::Key_Down);
        } else {
            QTest::mouseClick(target, Qt::LeftButton);
        }
        QUndoStack *stack = page.workspace->undoStack();
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->undoText(), undo);
        stack->undo();
        QCOMPARE(stack->redoText(), undo);
    }

    // A supply drives 2.5 A along both rails of a breadboard into a 2 ohm
    // resistor that takes the heat, six wires side by side at each end so
    // that no wire carries more than it may: the rails alone overheat in the
    // run, and the pupil reads why in English on the board's tool tip and in
    // the readings.
    void breadboardOverheatingInEnglish()
    {
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {
            part(u"v"_s, u"voltage-source"_s, QPointF(0, 0), {{"voltage", 5}, {"currentLimit", 1000}}),
            part(u"g"_s, u"ground"_s, QPointF(0, 300)), part(u"bb"_s, u"breadboard-half"_s, QPointF(300, 0)),
            part(u"r"_s, u"resistor"_s, QPointF(0, 500), {{"resistance", 2}, {"powerRating", 1000}})};
        document.wires = {wire(u"g"_s, {u"v"_s, u"n"_s}, {u"g"_s, u"gnd"_s})};
        const auto add = [&document](const PinRef &from, const PinRef &to) {
            document.wires.append(wire(u"w%1"_s.arg(document.wires.size()), from, to));
        };
        for (int k = 1; k <= 6; ++k) {
            add({u"v"_s, u"p"_s}, {u"bb"_s, u"L+%1"_s.arg(k)});
            add({u"bb"_s, u"L+%1"_s.arg(24 + k)}, {u"r"_s, u"a"_s});
            add({u"r"_s, u"b"_s}, {u"bb"_s, u"L-%1"_s.arg(24 + k)});
            add({u"bb"_s, u"L-%1"_s.arg(k)}, {u"v"_s, u"n"_s});
        }
        EnglishCircuit page;
        QVERIFY(page.open(document));
        auto *output = page.workspace->findChild<QTabWidget *>(u"circuitOutput"_s);
        auto *readings = page.workspace->findChild<QTableWidget *>(u"circuitReadings"_s);
        QVERIFY(output && readings);
        if (!output->isVisible())
            QTest::mouseClick(page.workspace->findChild<QAbstractButton *>(u"circuitOutputToggleButton"_s),
                              Qt::LeftButton);
        QVERIFY(output->isVisible());
        output->setCurrentWidget(readings);
        // 10 ms of model time a call of the run clock, up to 5 s.
        qint64 clock = 0;
        page.workspace->setRunClock([&clock] { return clock = std::min<qint64>(clock + 10000000, 5000000000); });
        page.workspace->findChild<QAction *>(u"circuitSimulate"_s)->trigger();
        QGraphicsItem *board = sceneItem(page.workspace, u"bb"_s);
        QVERIFY(board);
        const QString reason = u"Breadboard contacts overheated"_s;
        QTRY_VERIFY2_WITH_TIMEOUT(board->toolTip().contains(reason), qPrintable(board->toolTip()), 30000);
        QVERIFY2(!board->toolTip().contains(cyrillic), qPrintable(board->toolTip()));
        // The readings name the failed board and tell why.
        const auto told = [readings, &reason] {
            for (int r = 0; r < readings->rowCount(); ++r)
                if (readings->item(r, 0) && readings->item(r, 1)
                    && readings->item(r, 0)->text() == u"Medium breadboard"_s && readings->item(r, 1)->text() == reason)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(told(), 60000);
        const QStringList shown = russianIn(output);
        page.workspace->stopSimulation();
        page.workspace->setRunClock({});
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'\n')));
    }

    // A 74HC00 in a run: with no supply, and powered with an output shorted
    // to ground. The run log tells the chip's warning in English.
    void chipWarningsInEnglish_data()
    {
        QTest::addColumn<bool>("powered");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no supply") << false << u"74HC00: check the power and the common ground."_s;
        QTest::newRow("output shorted") << true << u"74HC00, pin 3: the current exceeds 25 mA."_s;
    }
    void chipWarningsInEnglish()
    {
        QFETCH(bool, powered);
        QFETCH(QString, warning);
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {part(u"u"_s, u"ic-74hc00"_s, QPointF(300, 0)),
                               part(u"g"_s, u"ground"_s, QPointF(0, 300))};
        if (powered) {
            document.components.append(part(u"v"_s, u"voltage-source"_s, QPointF(0, 0), {{"voltage", 5}}));
            // Both inputs of the first gate low: its output 3 is high, and shorted.
            document.wires = {wire(u"w1"_s, {u"v"_s, u"n"_s}, {u"g"_s, u"gnd"_s}),
                              wire(u"w2"_s, {u"v"_s, u"p"_s}, {u"u"_s, u"14"_s}),
                              wire(u"w3"_s, {u"u"_s, u"7"_s}, {u"g"_s, u"gnd"_s}),
                              wire(u"w4"_s, {u"u"_s, u"1"_s}, {u"g"_s, u"gnd"_s}),
                              wire(u"w5"_s, {u"u"_s, u"2"_s}, {u"g"_s, u"gnd"_s}),
                              wire(u"w6"_s, {u"u"_s, u"3"_s}, {u"g"_s, u"gnd"_s})};
        } else {
            document.wires = {wire(u"w1"_s, {u"u"_s, u"7"_s}, {u"g"_s, u"gnd"_s})};
        }
        EnglishCircuit page;
        QVERIFY(page.open(document));
        qint64 clock = 0;
        page.workspace->setRunClock([&clock] { return clock = std::min<qint64>(clock + 10000000, 1000000000); });
        page.workspace->findChild<QAction *>(u"circuitSimulate"_s)->trigger();
        auto *log = page.workspace->findChild<QPlainTextEdit *>(u"arduinoLog"_s);
        QVERIFY(log);
        QTRY_VERIFY2_WITH_TIMEOUT(log->toPlainText().contains(warning), qPrintable(log->toPlainText()), 30000);
        const QString text = log->toPlainText();
        page.workspace->stopSimulation();
        page.workspace->setRunClock({});
        QVERIFY2(!text.contains(cyrillic), qPrintable(text));
    }
};

QTEST_MAIN(ArduinoEnglishTest)
#include "tst_ArduinoEnglish.moc"
