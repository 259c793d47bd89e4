// The circuit workspace's document operations, undo, wiring and selection
// commands, driven through its public operations and real events on the
// circuit view.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"
#include "arduino/toolchain/AvrSimulator.h"
#include "arduino/workspace/CircuitWorkspace.h"
#include "arduino/workspace/CircuitWorkspaceImpl.h"
#include "arduino/workspace/ComponentCards.h"
#include "arduino/workspace/DiagramView.h"
#include "arduino/workspace/ScopeCapture.h"
#include "core/Clock.h"

#include "WorkspaceFixture.h"
#include "WorkspacePage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using namespace studio::arduino;

namespace {

using kvtest::part;
using kvtest::wire;

using kvtest::Page;

// Two resistors side by side and a wire between their near ends.
CircuitDocument twoResistors()
{
    CircuitDocument document;
    // Physical contacts are off from the start, so pressing the action that toggles them in
    // physicalContactsToggleIsNoUndoStep must leave them on.
    document.physicalContacts = false;
    // Positions are multiples of ten, so a later paste or bend gives exact coordinates to compare.
    // r1 at the origin also makes a paste offset readable directly as the copy's position.
    document.components = {part("r1", "resistor", QPointF(0, 0)), part("r2", "resistor", QPointF(300, 0))};
    // The wire takes r1.b and r2.a, which leaves r1.a and r2.b free. Tests that need an acceptable
    // new wire join those two, and tests that need a refusal reuse the taken pair.
    document.wires = {wire("w1", {"r1", "b"}, {"r2", "a"})};
    return document;
}

// A solution of values and texts for a shown-state test; "led" below is l1.
struct Shown
{
    // Keys carry the target in their form: "l1" is the part's intensity, "l1/r" a live value
    // called r, "l1:failed" the part's failure mark and "wire:w1:failed" the mark of a wire.
    QMap<QString, double> values;
    // The bare part id holds the text to display, while "l1:failure" and "wire:w1:failure" hold
    // the reason that belongs to a failure mark in values.
    QMap<QString, QString> texts;
};

// Marks the solution as a successful solve and leaves every other field at its default, so a
// difference on the page comes from the values and texts alone.
CircuitSolution shownSolution(const Shown &shown)
{
    CircuitSolution solution;
    solution.ok = true;
    solution.values = shown.values;
    solution.texts = shown.texts;
    return solution;
}

// What the page shows of l1 and w1, the failure animation time left out.
QStringList shownState(Page &page)
{
    // Both items are dereferenced without a check, so the document loaded into the page needs a
    // part l1 and a wire w1.
    auto *led = page.item<PartItem>(QStringLiteral("l1"));
    auto *w = page.item<WireItem>(QStringLiteral("w1"));
    // A copy, so that dropping a key below changes what is compared and not what the item holds.
    QJsonObject live = led->liveState;
    // Callers compare two pages that reached the same solution along different paths. A time that
    // runs on with the animation could differ between them although everything else agrees.
    live.remove(QStringLiteral("_failureAnimationTime"));
    // Everything becomes text so that one QCOMPARE covers the whole state and reports the index of
    // the first difference. QJsonObject keeps its keys sorted, so equal live states give equal
    // JSON whatever order their values arrived in.
    return {led->toolTip(),
            QString::fromUtf8(QJsonDocument(live).toJson(QJsonDocument::Compact)),
            QString::number(led->intensity),
            led->data(ItemFailed).toString(),
            w->toolTip(),
            QString::number(w->failed),
            w->failureText,
            w->data(ItemFailed).toString()};
}

// Takes the midpoint of the straight line between the two pins and ignores the route, so it fits
// wires without bends. For pins at x 100 and 300 on one height the result is x 200 on that height.
QPointF middleOf(const CircuitDocument &document, const CircuitWire &w)
{
    return (document.pinPosition(w.from) + document.pinPosition(w.to)) / 2;
}

} // namespace

// These let the structs travel through QVariant, as addColumn and QFETCH require. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace,
// and before the first use in a test.
Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(QList<Shown>)

class CircuitWorkspaceTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test function, so the artwork folder is set before
    // any page is built. The macro must expand to a string literal, because QStringLiteral accepts
    // nothing else.
    void initTestCase() { setAppearanceSearchFoldersForTesting({QStringLiteral(KV_ARDUINO_ARTWORK_DIR)}); }

    void newPageState()
    {
        Page page;
        const CircuitDocument document = page.workspace.document();
        // A new page opens on its code side. That is why tests that click or select in the drawing
        // call showCircuit first.
        QVERIFY(page.workspace.isCodePageActive());
        QCOMPARE(document.sources.keys(), QStringList{QStringLiteral("sketch.ino")});
        // The text is compared to the last newline, so a change to the starting sketch has to be
        // made here as well.
        QCOMPARE(document.sources.value(QStringLiteral("sketch.ino")),
                 QStringLiteral("void setup() {\n}\n\nvoid loop() {\n}\n"));
        QCOMPARE(document.board, QStringLiteral("uno"));
        QVERIFY(page.titles().contains(QStringLiteral("Новая схема")));
        // Filling in the starting document must count neither as an undo step nor as a change,
        // otherwise an untouched page would already look edited.
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        QVERIFY(!page.workspace.isModified());
        QVERIFY(page.workspace.filePath().isEmpty());
    }

    // The port box shows its whole hint, also in a larger font.
    void portHintFitsItsBox_data()
    {
        QTest::addColumn<int>("pointSize");
        // Zero is the marker for leaving the font alone, since it is no valid point size for
        // QFont::setPointSize.
        QTest::newRow("default font") << 0;
        QTest::newRow("large font") << 16;
    }

    void portHintFitsItsBox()
    {
        QFETCH(int, pointSize);
        Page page;
        auto *ports = page.workspace.findChild<QComboBox *>(QStringLiteral("arduinoPort"));
        QVERIFY(ports && ports->lineEdit());
        if (pointSize > 0) {
            QFont font = ports->font();
            font.setPointSize(pointSize);
            ports->setFont(font);
        }
        // The box is given exactly the size it asks for, so the check below is about its own size
        // hint and not about the room a layout happens to leave.
        ports->resize(ports->sizeHint());
        const QString hint = ports->lineEdit()->placeholderText();
        QVERIFY(!hint.isEmpty());
        // Measured against the inner line edit and not the combo box, because the arrow button and
        // frame take part of the box's width.
        QVERIFY2(ports->lineEdit()->fontMetrics().horizontalAdvance(hint) <= ports->lineEdit()->width(),
                 qPrintable(hint));
    }

    void unknownBoardCountsAsNone()
    {
        Page page;
        page.workspace.newProject(QStringLiteral("mega"));
        QCOMPARE(page.workspace.document().board, QStringLiteral("mega"));
        // A name shaped like a path is not kept as a board: the document falls back to "uno". The
        // step before it set "mega", so "uno" here cannot be a leftover of the previous project.
        page.workspace.newProject(QStringLiteral("../due"));
        QCOMPARE(page.workspace.document().board, QStringLiteral("uno"));
        QVERIFY(page.workspace.isCodePageActive());
    }

    void modifiedFollowsTheSavedJson()
    {
        Page page;
        QTemporaryDir dir;
        QString error;
        // Saving fixes the JSON that later states are measured against. The spy is created after
        // it so that the count below starts from the saved state.
        QVERIFY(page.workspace.saveProjectTo(dir.filePath("a.kvcircuit"), &error));
        QSignalSpy modified(&page.workspace, &CircuitWorkspace::modifiedChanged);
        QVERIFY(!page.workspace.addComponent(QStringLiteral("resistor"), QPointF(20, 20)).isEmpty());
        QCOMPARE(modified.count(), 1);
        QCOMPARE(modified.last().first().toBool(), true);
        QVERIFY(page.titles().contains(QStringLiteral("a.kvcircuit *")));
        // Undo brings the content back to what was saved, so the page is unmodified again and the
        // star leaves its title. Redo moves away from the saved content and sets the flag once
        // more.
        page.workspace.undoStack()->undo();
        QCOMPARE(modified.last().first().toBool(), false);
        QVERIFY(page.titles().contains(QStringLiteral("a.kvcircuit")));
        page.workspace.undoStack()->redo();
        QCOMPARE(modified.last().first().toBool(), true);
        QCOMPARE(page.workspace.document().components.size(), 1);
    }

    void replaceRefusesOversizedDocument()
    {
        Page page;
        page.load(twoResistors());
        CircuitDocument big;
        // Ids run from p0 to p5000 without a repeat and the kind is a known one, which leaves the
        // number of parts as the reason for the refusal.
        for (int i = 0; i < 5001; ++i)
            big.components.append(part(QStringLiteral("p%1").arg(i), QStringLiteral("resistor"), QPointF()));
        // Created after the load, which itself replaces the document and would be counted.
        QSignalSpy replaced(&page.workspace, &CircuitWorkspace::circuitDocumentReplaced);
        QString error;
        QVERIFY(!page.workspace.replaceDocument(big, &error));
        QCOMPARE(error, QStringLiteral("Превышен безопасный размер схемы."));
        // A refusal is all or nothing: listeners hear no replacement and the two resistors loaded
        // before are still there.
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(page.workspace.document().components.size(), 2);
    }

    void replaceSignalsInOrder()
    {
        Page page;
        QStringList order;
        connect(&page.workspace, &CircuitWorkspace::circuitDocumentReplaced, this, [&] { order << "replaced"; });
        connect(&page.workspace, &CircuitWorkspace::circuitChanged, this, [&] { order << "changed"; });
        page.load(twoResistors());
        // Comparing the whole list checks both the order and that each signal comes once. A
        // listener can drop what it holds about the old document on the first signal before it
        // reacts to the second.
        QCOMPARE(order, QStringList({"replaced", "changed"}));
    }

    void openKeepsDocumentOnBadFile()
    {
        Page page;
        page.load(twoResistors());
        QTemporaryDir dir;
        QFile bad(dir.filePath("bad.kvcircuit"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("{ not json");
        // Closing flushes the buffered bytes, so openProject reads the complete text from disk.
        bad.close();
        QString error;
        QVERIFY(!page.workspace.openProject(bad.fileName(), &error));
        QVERIFY(!error.isEmpty());
        // The file is read and checked before the current document is given up, so a failed open
        // costs the user nothing.
        QCOMPARE(page.workspace.document().components.size(), 2);
    }

    void openReportsAbsolutePath()
    {
        Page page;
        page.load(twoResistors());
        QTemporaryDir dir;
        QString error;
        QVERIFY(page.workspace.saveProjectTo(dir.filePath("x.kvcircuit"), &error));
        // Empties the page, so that the two parts found at the end can only have come out of the
        // file.
        page.workspace.newProject(QString());
        QSignalSpy accessed(&page.workspace, &CircuitWorkspace::projectFileAccessed);
        // The file is opened by its bare name, which resolves against the process's working
        // directory. This makes that directory the one that holds the file.
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(page.workspace.openProject(QStringLiteral("x.kvcircuit"), &error));
        QCOMPARE(accessed.count(), 1);
        // The signal carries the absolute path although a relative one was passed in. A listener
        // that stores the path can still find the file after the working directory changes.
        QCOMPARE(accessed.first().first().toString(), QFileInfo(dir.filePath("x.kvcircuit")).absoluteFilePath());
        QCOMPARE(page.workspace.document().components.size(), 2);
        QVERIFY(!page.workspace.isModified());
    }

    // A kind this studio does not know opens, is shown, and comes back on
    // save with its parameters and its wire.
    void unknownKindKeptOnSave()
    {
        QTemporaryDir dir;
        // The object has a kind and a version of its own and parameters of two JSON types, a
        // number and a string. It is compared as a whole after saving, so a dropped key or a value
        // turned into another type would show.
        const QJsonObject gadget{{"id", "g1"},     {"type", "future-gadget"},
                                 {"version", 3},   {"position", QJsonArray{40, 20}},
                                 {"rotation", 90}, {"parameters", QJsonObject{{"level", 7}, {"mode", "x"}}}};
        CircuitDocument document;
        document.components.append(kvtest::part("r1", "resistor", QPointF(0, 0)));
        // Starting from the JSON of a real document supplies the surrounding fields the reader
        // expects, and the unknown part is then added by hand.
        QJsonObject file = document.toJson();
        // A QJsonArray taken out of an object is a value of its own. Appending to it leaves the
        // object as it was until the array is inserted again below.
        QJsonArray components = file.value("components").toArray();
        components.append(gadget);
        file.insert("components", components);
        // The wire ends at pin q7, which no definition known here can confirm. The reader must
        // keep such a wire and not drop it as pointing nowhere.
        file.insert("wires", QJsonArray{QJsonObject{{"id", "w1"},
                                                    {"from", QJsonObject{{"component", "r1"}, {"pin", "a"}}},
                                                    {"to", QJsonObject{{"component", "g1"}, {"pin", "q7"}}},
                                                    {"color", "#ffdd3c40"},
                                                    {"route", QJsonArray()}}});
        QFile out(dir.filePath("in.kvcircuit"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(file).toJson());
        out.close();
        Page page;
        QString error;
        QVERIFY2(page.workspace.openProject(out.fileName(), &error), qPrintable(error));
        // Showing the drawing between opening and saving makes the page build an item for the
        // unknown kind, so the round trip covers display as well as reading and writing.
        page.showCircuit();
        QCOMPARE(page.workspace.document().components.size(), 2);
        QVERIFY(page.workspace.saveProjectTo(dir.filePath("out.kvcircuit"), &error));
        QFile saved(dir.filePath("out.kvcircuit"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QJsonObject back = QJsonDocument::fromJson(saved.readAll()).object();
        QJsonObject kept;
        // The part is looked up by id and not by place, so the order of parts in the saved file
        // does not matter. If it is missing, kept stays empty and the comparison below fails.
        for (const QJsonValue &c : back.value("components").toArray())
            if (c.toObject().value("id") == QJsonValue("g1"))
                kept = c.toObject();
        QCOMPARE(kept, gadget);
        QCOMPARE(back.value("wires").toArray().size(), 1);
        QCOMPARE(back.value("wires").toArray().first().toObject().value("to").toObject().value("pin"),
                 QJsonValue("q7"));
    }

    void snippets_data()
    {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("inserted");
        // A placeholder with default text leaves that text behind: ${1:pin} becomes pin and
        // ${2:HIGH} becomes HIGH.
        QTest::newRow("default text kept") << "digitalWrite(${1:pin}, ${2:HIGH});"
                                           << "digitalWrite(pin, HIGH);";
        // A placeholder without a default leaves nothing, in both spellings: ${2} inside the
        // brackets and $3 after the semicolon vanish, which gives "delay();".
        QTest::newRow("bare placeholders removed") << "delay(${2});$3"
                                                   << "delay();";
        QTest::newRow("plain text") << "Serial.begin(9600);"
                                    << "Serial.begin(9600);";
    }
    void snippets()
    {
        QFETCH(QString, snippet);
        QFETCH(QString, inserted);
        Page page;
        // On a new page the current source tab is sketch.ino, so this is the editor the snippet
        // goes into.
        auto *editor = page.workspace.findChild<QTabWidget *>(QStringLiteral("arduinoSources"))->currentWidget();
        auto *text = qobject_cast<QPlainTextEdit *>(editor);
        QVERIFY(text);
        // Removes the starting sketch, so the editor's text afterwards is the inserted snippet and
        // nothing else.
        text->clear();
        page.workspace.insertSnippet(snippet);
        QCOMPARE(text->toPlainText(), inserted);
        // The document's source must follow the editor at once, because compiling and saving work
        // from the document and not from the widget.
        QCOMPARE(page.workspace.document().sources.value(QStringLiteral("sketch.ino")), inserted);
    }

    void sourceFileNames()
    {
        Page page;
        QVERIFY(!page.workspace.setSourceFile(QStringLiteral("../x.ino"), QStringLiteral("x")));
        // Checked before the accepted file below sets the flag: a refused name must leave the
        // project unmodified.
        QVERIFY(!page.workspace.isModified());
        QVERIFY(page.workspace.setSourceFile(QStringLiteral("pins.h"), QStringLiteral("#pragma once\n")));
        QCOMPARE(page.workspace.document().sources.value(QStringLiteral("pins.h")), QStringLiteral("#pragma once\n"));
        QVERIFY(page.workspace.isModified());
    }

    void addComponentRefusals()
    {
        Page page;
        // An unknown kind is reported by an empty id. The undo stack stays empty too, so a refusal
        // leaves no step that would undo nothing.
        QVERIFY(page.workspace.addComponent(QStringLiteral("no-such-part"), QPointF()).isEmpty());
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        QVERIFY(!page.workspace.addComponent(QStringLiteral("arduino-uno"), QPointF(3, 4)).isEmpty());
        QCOMPARE(page.workspace.undoStack()->count(), 1);
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Добавление компонента"));
    }

    void addedPartSnapsToGrid()
    {
        Page page;
        // 14.9 must come out as 10 and -15 as -20. The second value fixes what happens to a
        // negative half: a rounding that took -15 up to -10 would fail here.
        const QString id = page.workspace.addComponent(QStringLiteral("resistor"), QPointF(14.9, -15));
        QCOMPARE(page.workspace.document().component(id)->position, QPointF(10, -20));
    }

    void automaticWireColours_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QColor>("colour");
        // The contact where the wire starts decides these colours. GND to 5V is black, while 5V to
        // GND is red although it reaches the same two contacts.
        QTest::newRow("from ground") << "GND"
                                     << "5V" << QColor(Qt::black);
        QTest::newRow("from supply to ground") << "5V"
                                               << "GND" << QColor("#dd3c40");
        QTest::newRow("from a pin") << "D13"
                                    << "GND" << QColor("#dd3c40");
    }
    void automaticWireColours()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QColor, colour);
        Page page;
        CircuitDocument document;
        document.components = {part("u1", "arduino-uno", QPointF())};
        page.load(document);
        // An invalid QColor asks for an automatic colour. Both ends lie on the same board, which
        // is allowed as long as the contacts differ.
        QVERIFY(page.workspace.connectContacts({"u1", from}, {"u1", to}, QColor()));
        QCOMPARE(page.workspace.document().wires.first().color, colour);
        // The wire remembers that its colour was chosen for it, which keeps it distinguishable
        // from one the user coloured the same.
        QVERIFY(page.workspace.document().wires.first().automaticColor);
    }

    void connectRefusals()
    {
        Page page;
        page.load(twoResistors());
        // Three refusals follow: a contact joined to itself, a pin the part does not have, and a
        // pair already joined. The last is given as r2.a to r1.b while w1 runs from r1.b to r2.a,
        // so direction makes no difference.
        QVERIFY(!page.workspace.connectContacts({"r1", "a"}, {"r1", "a"}, Qt::blue));
        QVERIFY(!page.workspace.connectContacts({"r1", "a"}, {"r1", "zz"}, Qt::blue));
        QVERIFY(!page.workspace.connectContacts({"r2", "a"}, {"r1", "b"}, Qt::blue));
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        // The free pair is accepted, which shows that the refusals above came from their contacts.
        // A colour passed in explicitly is kept as it is.
        QVERIFY(page.workspace.connectContacts({"r1", "a"}, {"r2", "b"}, Qt::blue));
        QCOMPARE(page.workspace.document().wires.last().color, QColor(Qt::blue));
    }

    void wireOntoWireMiddleAddsJunction()
    {
        Page page;
        CircuitDocument document = twoResistors();
        // The third resistor lies below the other two, so the new wire can start from a part that
        // w1 does not touch.
        document.components.append(part("r3", "resistor", QPointF(0, 200)));
        page.load(document);
        page.showCircuit();
        // Positions are taken before the first click, because the clicks change the document and
        // w1 no longer spans both resistors afterwards.
        const CircuitDocument loaded = page.workspace.document();
        const QPointF start = loaded.pinPosition({"r3", "b"});
        const QPointF middle = middleOf(loaded, loaded.wires.first());
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(start));
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(middle));
        // The result is awaited and not read straight after the click. Three wires are expected:
        // the two halves of w1 and the new one.
        QTRY_COMPARE_WITH_TIMEOUT(page.workspace.document().wires.size(), 3, 60000);
        const CircuitDocument after = page.workspace.document();
        QCOMPARE(after.components.size(), 4);
        QCOMPARE(after.components.last().type, QStringLiteral("wire-junction"));
        // The first half keeps the id w1 and now ends at the junction, so whatever refers to the
        // wire by id still finds it. The wire drawn by the user is the last in the list and ends
        // at the junction's pin j.
        QCOMPARE(after.wires.first().id, QStringLiteral("w1"));
        QCOMPARE(after.wires.first().to.component, after.components.last().id);
        QCOMPARE(after.wires.last().to, (PinRef{after.components.last().id, "j"}));
        // The junction, the split and the new wire form one undo step. Taking them back separately
        // would pass through a state with a junction nobody asked for.
        QCOMPARE(page.workspace.undoStack()->count(), 1);
        QCOMPARE(page.status(), QStringLiteral("Провод готов"));
        page.workspace.undoStack()->undo();
        QCOMPARE(page.workspace.document().components.size(), 3);
        QCOMPARE(page.workspace.document().wires.size(), 1);
    }

    void refusedWireLeavesNoSplit_data()
    {
        QTest::addColumn<QString>("startPin");
        // The two rows start from either end of w1. Joining such a pin to the middle of its own
        // wire would connect contacts that are already joined.
        QTest::newRow("wire leaving the start pin") << "b";
        QTest::newRow("wire reaching the start pin") << "a";
    }
    void refusedWireLeavesNoSplit()
    {
        QFETCH(QString, startPin);
        Page page;
        page.load(twoResistors());
        page.showCircuit();
        const CircuitDocument loaded = page.workspace.document();
        // w1 runs from r1.b to r2.a, so the pin's letter is enough to tell which resistor it
        // belongs to.
        const QString startPart = startPin == QLatin1String("b") ? QStringLiteral("r1") : QStringLiteral("r2");
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({startPart, startPin})));
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(middleOf(loaded, loaded.wires.first())));
        // Waiting for the message makes sure the attempt has ended before the document is
        // compared.
        QTRY_COMPARE_WITH_TIMEOUT(page.status(), QStringLiteral("Эти контакты уже соединены проводом"), 60000);
        // The whole document is compared, so a junction or a split left over from the refused
        // attempt would be noticed even without a new wire.
        QCOMPARE(page.workspace.document(), loaded);
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        QVERIFY(!page.workspace.isModified());
    }

    void escapeCancelsDrawing()
    {
        Page page;
        page.load(twoResistors());
        page.showCircuit();
        const CircuitDocument loaded = page.workspace.document();
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({"r1", "a"})));
        QTest::keyClick(page.viewport(), Qt::Key_Escape);
        QCOMPARE(page.status(), QStringLiteral("Рисование провода отменено"));
        // If drawing were still on, this click would finish a wire from r1.a to r2.b, a pair that
        // is free and would be accepted. After Escape no such wire may come.
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({"r2", "b"})));
        QCOMPARE(page.workspace.undoStack()->count(), 0);
    }

    void bendPointsFollowClicks()
    {
        Page page;
        page.load(twoResistors());
        page.showCircuit();
        const CircuitDocument loaded = page.workspace.document();
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({"r1", "a"})));
        // Clicks away from parts add bends. The coordinates are multiples of ten, so the route can
        // be compared with exactly these points.
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(QPointF(-40, 150)));
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(QPointF(400, 150)));
        QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.at(loaded.pinPosition({"r2", "b"})));
        QTRY_COMPARE_WITH_TIMEOUT(page.workspace.document().wires.size(), 2, 60000);
        // Four clicks leave two route points: the first and last land on pins and are stored as
        // the wire's ends, and the bends stand in the order they were clicked.
        QCOMPARE(page.workspace.document().wires.last().route, (QList<QPointF>{{-40, 150}, {400, 150}}));
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Провод"));
    }

    void keysOnTheView_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("wires");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QString>("undoText");
        // r1 is the selected part. Deleting it leaves r2 alone and takes w1 along, since a wire
        // cannot keep an end on a part that is gone.
        QTest::newRow("delete cascades to wires") << int(Qt::Key_Delete) << 0 << 1 << 0 << 0.0 << "Удаление";
        QTest::newRow("backspace deletes") << int(Qt::Key_Backspace) << 0 << 1 << 0 << 0.0 << "Удаление";
        QTest::newRow("r rotates") << int(Qt::Key_R) << 0 << 2 << 1 << 90.0 << "Поворот";
        // With Shift the key is not taken as the rotate command. The empty undo text in this row
        // stands for no step at all.
        QTest::newRow("shift r does nothing") << int(Qt::Key_R) << int(Qt::ShiftModifier) << 2 << 1 << 0.0 << "";
        // Duplicating r1 alone gives three parts but still one wire: the other end of w1 is on r2,
        // which is not selected, so the wire is not copied.
        QTest::newRow("ctrl d duplicates")
            << int(Qt::Key_D) << int(Qt::ControlModifier) << 3 << 1 << 0.0 << "Дублирование";
    }
    void keysOnTheView()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, components);
        QFETCH(int, wires);
        QFETCH(double, rotation);
        QFETCH(QString, undoText);
        Page page;
        page.load(twoResistors());
        page.showCircuit();
        QGraphicsScene *scene = page.view()->scene();
        // Slot 1 of an item's data holds the id of what it shows. The scene hands out a list of
        // its own, so changing the selection during the loop does not disturb it.
        for (QGraphicsItem *item : scene->items())
            if (item->data(1).toString() == QLatin1String("r1"))
                item->setSelected(true);
        page.view()->setFocus();
        QTest::keyClick(page.viewport(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const CircuitDocument after = page.workspace.document();
        QCOMPARE(after.components.size(), components);
        QCOMPARE(after.wires.size(), wires);
        // The rows that delete r1 find no such part, and for them the rotation column has nothing
        // to be compared with.
        if (const CircuitComponent *r1 = after.component(QStringLiteral("r1")))
            QCOMPARE(r1->rotation, rotation);
        QCOMPARE(page.workspace.undoStack()->undoText(), undoText);
        QCOMPARE(page.workspace.undoStack()->count(), undoText.isEmpty() ? 0 : 1);
    }

    void rotationWraps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        // 270 + 90 is 360, which is stored as 0 and not as a full turn.
        QTest::newRow("full turn") << 270.0 << 0.0;
        // -100 + 90 is -10 and stays negative. Wrapping removes full turns but does not bring the
        // angle into the range from 0 to 360.
        QTest::newRow("negative keeps sign") << -100.0 << -10.0;
    }
    void rotationWraps()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        Page page;
        CircuitDocument document = twoResistors();
        document.components[0].rotation = start;
        page.load(document);
        page.showCircuit();
        for (QGraphicsItem *item : page.view()->scene()->items())
            if (item->data(1).toString() == QLatin1String("r1"))
                item->setSelected(true);
        page.workspace.findChild<QAction *>(QStringLiteral("circuitRotate"))->trigger();
        QCOMPARE(page.workspace.document().component(QStringLiteral("r1"))->rotation, end);
    }

    void copyAndPasteThroughClipboard()
    {
        Page page;
        page.load(twoResistors());
        page.showCircuit();
        // Slot 0 names the sort of item, so this selects both resistors and leaves the wire
        // unselected.
        for (QGraphicsItem *item : page.view()->scene()->items())
            if (item->data(0).toString() == QLatin1String("circuitPart"))
                item->setSelected(true);
        page.workspace.copySelection();
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        // The selection travels under the application's own MIME type, so text or images from
        // other programs are not mistaken for parts.
        QVERIFY(mime->hasFormat(QStringLiteral("application/x-kelvaris-circuit-selection")));
        page.workspace.pasteSelection();
        const CircuitDocument after = page.workspace.document();
        QCOMPARE(after.components.size(), 4);
        // w1 was not selected but both of its ends were, so it is copied with them.
        QCOMPARE(after.wires.size(), 2);
        // Index 2 is the copy of r1, which stood at the origin, so the position shows the offset
        // of the first paste directly. Copies are appended, and the originals keep indices 0 and
        // 1.
        QCOMPARE(after.components.at(2).position, QPointF(30, 30));
        // The copy has a new id, and the copied wire points at the copy. If it kept the old id, it
        // would hang on the original resistor.
        QVERIFY(after.components.at(2).id != QStringLiteral("r1"));
        QCOMPARE(after.wires.last().from.component, after.components.at(2).id);
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Вставка"));
        page.workspace.pasteSelection();
        // A second paste of the same clipboard moves on by another 30, so the copies do not lie
        // exactly on top of each other.
        QCOMPARE(page.workspace.document().components.at(4).position, QPointF(60, 60));
        // One undo removes the whole second paste, both resistors and their wire, and takes six
        // parts back to four.
        page.workspace.undoStack()->undo();
        QCOMPARE(page.workspace.document().components.size(), 4);
    }

    void invalidClipboardIsIgnored()
    {
        Page page;
        page.load(twoResistors());
        auto *mime = new QMimeData;
        // The format is the right one and the JSON is well formed, but components is a number
        // where a list belongs. Paste therefore has to check the shape of the data and not just
        // its type.
        mime->setData(QStringLiteral("application/x-kelvaris-circuit-selection"), "{\"components\": 5}");
        // The clipboard takes ownership of the data object, so it is not deleted here.
        QApplication::clipboard()->setMimeData(mime);
        page.workspace.pasteSelection();
        QCOMPARE(page.workspace.document().components.size(), 2);
        QCOMPARE(page.workspace.undoStack()->count(), 0);
    }

    void moveWithoutDisplacementRecordsNothing()
    {
        Page page;
        page.load(twoResistors());
        page.showCircuit();
        // A point on the body of r1 and not on a pin, where a press could begin a move but not a
        // wire.
        const QPoint body = page.at(QPointF(50, 30));
        QTest::mousePress(page.viewport(), Qt::LeftButton, {}, body);
        QTest::mouseRelease(page.viewport(), Qt::LeftButton, {}, body);
        // A press and release on one spot is a plain click. Recording it as a move would fill the
        // history with steps that change nothing.
        QCOMPARE(page.workspace.undoStack()->count(), 0);
    }

    void physicalContactsToggleIsNoUndoStep()
    {
        Page page;
        page.load(twoResistors());
        page.showCircuit();
        // Connected after the load, whose own change signal would spoil the count.
        QSignalSpy changed(&page.workspace, &CircuitWorkspace::circuitChanged);
        page.workspace.findChild<QAction *>(QStringLiteral("physicalBreadboardContacts"))->trigger();
        QVERIFY(page.workspace.document().physicalContacts);
        // The document differs from its saved form although the undo stack is empty. The modified
        // state therefore cannot be derived from the undo stack alone.
        QVERIFY(page.workspace.isModified());
        QCOMPARE(page.workspace.undoStack()->count(), 0);
        QCOMPARE(changed.count(), 1);
    }

    void circuitActionsOnlyOnCircuitPage()
    {
        Page page;
        QAction *rotate = page.workspace.findChild<QAction *>(QStringLiteral("circuitRotate"));
        // Hidden is not enough: the action must be disabled too, so that its shortcut does not
        // turn parts while the user is writing code.
        QVERIFY(!rotate->isVisible() && !rotate->isEnabled());
        QSignalSpy pages(&page.workspace, &CircuitWorkspace::codePageChanged);
        page.showCircuit();
        QVERIFY(rotate->isVisible() && rotate->isEnabled());
        QCOMPARE(pages.last().first().toBool(), false);
    }

    void objectNamesForTheWindow()
    {
        Page page;
        // Objects are looked up by name at run time, so a renamed action still compiles and is
        // simply not found. The name doubles as the failure message and tells which one is
        // missing.
        for (const char *name : {"arduinoAddLibrary",
                                 "arduinoAddSourceAction",
                                 "arduinoCompile",
                                 "arduinoConnect",
                                 "arduinoOpenMessages",
                                 "arduinoUpload",
                                 "circuitSimulate",
                                 "circuitStop",
                                 "circuitNew",
                                 "circuitOpen",
                                 "circuitUndo",
                                 "circuitRedo",
                                 "circuitRotate",
                                 "circuitCopy",
                                 "circuitDelete",
                                 "circuitFit",
                                 "physicalBreadboardContacts",
                                 "circuitToggleOutput",
                                 "circuitOutputLog",
                                 "circuitOutputReadings",
                                 "circuitOutputScope",
                                 "circuitOutputSerial"})
            QVERIFY2(page.workspace.findChild<QAction *>(QLatin1String(name)), name);
        for (const char *name : {"arduinoSectionTabs", "componentPopover", "arduinoRunControls", "componentCards",
                                 "componentCategory", "circuitReadings", "arduinoMonitor", "arduinoLog"})
            QVERIFY2(page.workspace.findChild<QWidget *>(QLatin1String(name)), name);
        auto *category = page.workspace.findChild<QComboBox *>(QStringLiteral("componentCategory"));
        // The first entry stands for no filter and the categories follow it. The first real
        // category carries its name as item data as well, separate from the text on display.
        QCOMPARE(category->itemText(0), QStringLiteral("Все компоненты"));
        QCOMPARE(category->itemData(1).toString(), QStringLiteral("Платы"));
    }

    // The board's serial text as the helper client hands it over, in chunks.
    void serialLineEndsAcrossChunks_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF in one chunk") << QList<QByteArray>{"a\r\nb\r\n"} << QStringLiteral("a\nb\n");
        // The CR at the end of one chunk and the LF at the start of the next are one line end. The
        // chunks "a\r", "\nb\r", "\n", "c" must give a, b and c on three lines with no empty one
        // between them.
        QTest::newRow("CR LF split") << QList<QByteArray>{"a\r", "\nb\r", "\n", "c"} << QStringLiteral("a\nb\nc");
        // Without a CR before it each LF counts for itself, even across chunks, so "a\n" and "\nb"
        // leave an empty line between a and b.
        QTest::newRow("LF alone") << QList<QByteArray>{"a\n", "\nb"} << QStringLiteral("a\n\nb");
        QTest::newRow("CR then text") << QList<QByteArray>{"a\r", "b\n"} << QStringLiteral("a\nb\n");
        // The middle chunk finishes one line end and begins the next. Whether a CR is pending
        // therefore has to be updated within a chunk, not just once for each chunk.
        QTest::newRow("CR LF CR LF split") << QList<QByteArray>{"a\r", "\n\r", "\nb"} << QStringLiteral("a\n\nb");
    }

    void serialLineEndsAcrossChunks()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, shown);
        Page page;
        // The page's own simulator object is used, so the text passes through the connection the
        // page made. Emitting its signal directly spares the test a running helper.
        auto *avr = page.workspace.findChild<AvrSimulator *>();
        QVERIFY(avr);
        for (const QByteArray &chunk : chunks)
            emit avr->serialData(chunk);
        auto *monitor = page.workspace.findChild<QPlainTextEdit *>(QStringLiteral("arduinoMonitor"));
        QCOMPARE(monitor->toPlainText(), shown);
        // A document with n line ends has n + 1 blocks: "a\nb\n" gives 3. The count is needed
        // because toPlainText also turns a line separator inside a block into a newline, which the
        // text comparison alone would not notice.
        QCOMPARE(monitor->blockCount(), int(shown.count(u'\n')) + 1);
    }

    void catalogSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("absent");
        // The search has to ignore case for Cyrillic letters too, which an ASCII comparison would
        // not do.
        QTest::newRow("title in other case") << "РЕЗИСТОР"
                                             << "resistor"
                                             << "led";
        QTest::newRow("type") << "breadboard-mini"
                              << "breadboard-mini"
                              << "resistor";
        // Part of a category's name is enough to bring up the parts filed under it.
        QTest::newRow("category") << "Макетные"
                                  << "breadboard-half"
                                  << "resistor";
    }
    void catalogSearch()
    {
        QFETCH(QString, search);
        QFETCH(QString, present);
        QFETCH(QString, absent);
        Page page;
        page.workspace.findChild<QLineEdit *>(QStringLiteral("componentSearch"))->setText(search);
        auto *cards = page.workspace.findChild<ComponentCards *>(QStringLiteral("componentCards"));
        QStringList types;
        // Each card keeps its component kind under Qt::UserRole, independent of the translated
        // title on display.
        for (int i = 0; i < cards->count(); ++i)
            types << cards->item(i)->data(Qt::UserRole).toString();
        QVERIFY2(types.contains(present), qPrintable(types.join(',')));
        QVERIFY(!types.contains(absent));
        // Parts that are unlisted or unavailable must stay out of the results as well. Searching
        // may narrow the catalogue but never uncover a hidden kind.
        for (const ComponentDefinition &definition : componentCatalog())
            if (!definition.listed || !definition.available)
                QVERIFY(!types.contains(definition.type));
    }

    void dropPlacesComponent()
    {
        Page page;
        page.showCircuit();
        // The events keep a pointer to this object and do not own it, so it has to outlive both of
        // them.
        QMimeData mime;
        mime.setData(QString::fromLatin1(kComponentMimeType), QByteArray("resistor"));
        const QPoint at = page.at(QPointF(101, 52));
        // A drag enters before it drops, so the events are sent in the order a real drag would
        // produce.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.viewport(), &drop);
        QVERIFY(drop.isAccepted());
        const CircuitDocument after = page.workspace.document();
        QCOMPARE(after.components.size(), 1);
        // The drop point becomes the part's centre.
        const QPointF centre = componentBounds(QStringLiteral("resistor")).center();
        // The centre is subtracted first and the result is snapped after that. It is the part's
        // position that lands on the grid, while its centre may end up slightly off the drop
        // point.
        QCOMPARE(after.components.first().position, snapToGrid(QPointF(101, 52) - centre));
        QCOMPARE(page.status(), QStringLiteral("Компонент добавлен: Резистор"));
        // Junctions come about by splitting a wire. Dropped as a component, one is refused: the
        // event is not accepted and the document keeps its single part.
        QMimeData junction;
        junction.setData(QString::fromLatin1(kComponentMimeType), QByteArray("wire-junction"));
        QDropEvent refused(at, Qt::CopyAction, &junction, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page.viewport(), &refused);
        QVERIFY(!refused.isAccepted());
        QCOMPARE(page.workspace.document().components.size(), 1);
    }

    void parameterRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");
        QTest::addColumn<QString>("unit");
        // The document stores the value in the base unit and the row picks a unit for reading:
        // 4700 ohms are shown as 4.7 with the kilo unit.
        QTest::newRow("kilo-ohms") << "resistor"
                                   << "resistance" << 4700.0 << 4.7 << "кОм";
        QTest::newRow("below a kilo") << "resistor"
                                      << "resistance" << 999.0 << 999.0 << "Ом";
        // The change of unit happens at exactly 1000, so 1000 is shown as 1.0 kilo while 999 is
        // still shown in ohms.
        QTest::newRow("exactly a kilo") << "resistor"
                                        << "resistance" << 1000.0 << 1.0 << "кОм";
        // The box has a lowest value of 0.000001, so a stored zero is shown as that smallest
        // amount.
        QTest::newRow("zero clamps to minimum") << "resistor"
                                                << "resistance" << 0.0 << 0.000001 << "Ом";
        // The unit follows the magnitude: 2200 selects kilo-ohms. The value itself would be -2.2,
        // which lies below the box's minimum and is shown as 1e-6.
        QTest::newRow("negative by magnitude") << "resistor"
                                               << "resistance" << -2200.0 << 1e-6 << "кОм";
        QTest::newRow("nanofarads") << "capacitor"
                                    << "capacitance" << 1e-7 << 100.0 << "нФ";
        // 5e-13 farads are 0.5 picofarads. With no smaller unit to go to, the number simply drops
        // below one.
        QTest::newRow("half a picofarad") << "capacitor"
                                          << "capacitance" << 5e-13 << 0.5 << "пФ";
        // The position is stored as a fraction and shown in percent: 0.35 becomes 35.
        QTest::newRow("potentiometer percent") << "potentiometer"
                                               << "position" << 0.35 << 35.0 << "%";
    }
    void parameterRows()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(double, stored);
        QFETCH(double, shown);
        QFETCH(QString, unit);
        Page page;
        CircuitDocument document;
        CircuitComponent c = part("p1", type, QPointF());
        c.parameters.insert(key, stored);
        document.components = {c};
        page.load(document);
        page.showCircuit();
        for (QGraphicsItem *item : page.view()->scene()->items())
            if (item->data(1).toString() == QLatin1String("p1"))
                item->setSelected(true);
        // The rows for a selected part appear some time after the selection, so the box is awaited
        // before it is used.
        QTRY_VERIFY_WITH_TIMEOUT(page.workspace.findChild<QDoubleSpinBox *>(QStringLiteral("parameter_") + key), 60000);
        auto *box = page.workspace.findChild<QDoubleSpinBox *>(QStringLiteral("parameter_") + key);
        // Scaling between units leaves tiny floating point errors, hence the tolerance. It is a
        // thousand times smaller than the box's minimum of 1e-6, so zero and the minimum are still
        // told apart.
        QVERIFY2(qAbs(box->value() - shown) < 1e-9, qPrintable(QString::number(box->value())));
        auto *units = page.workspace.findChild<QComboBox *>(QStringLiteral("unit_") + key);
        QVERIFY(units);
        QCOMPARE(units->currentText(), unit);
        // Showing a value must not write it back. The stored -2200 stays -2200 although the box
        // displays its minimum; otherwise selecting a part would change the circuit.
        QCOMPARE(page.workspace.document().component("p1")->parameters.value(key).toDouble(), stored);
    }

    void parameterCommitIsOneUndoStep()
    {
        Page page;
        page.load(twoResistors());
        page.showCircuit();
        for (QGraphicsItem *item : page.view()->scene()->items())
            if (item->data(1).toString() == QLatin1String("r1"))
                item->setSelected(true);
        QTRY_VERIFY_WITH_TIMEOUT(page.workspace.findChild<QDoubleSpinBox *>(QStringLiteral("parameter_resistance")),
                                 60000);
        auto *box = page.workspace.findChild<QDoubleSpinBox *>(QStringLiteral("parameter_resistance"));
        box->setFocus();
        box->selectAll();
        // The row is in kilo-ohms, so the typed 0.5 is stored as 0.5 * 1000 = 500.
        QTest::keyClicks(box, QStringLiteral("0.5"));
        QTest::keyClick(box, Qt::Key_Return);
        // Three typed characters make one step, because the value is committed on Return and not
        // at each keystroke.
        QCOMPARE(page.workspace.undoStack()->count(), 1);
        QCOMPARE(page.workspace.undoStack()->undoText(), QStringLiteral("Параметр"));
        QCOMPARE(page.workspace.document().component("r1")->parameters.value("resistance").toDouble(), 500.0);
        auto *units = page.workspace.findChild<QComboBox *>(QStringLiteral("unit_resistance"));
        // Choosing another unit keeps the number in the box and changes what it means: 0.5 at the
        // third unit, a factor of a million, is stored as 500000. That is a change to the circuit
        // and so an undo step of its own.
        units->setCurrentIndex(2);
        QCOMPARE(page.workspace.document().component("r1")->parameters.value("resistance").toDouble(), 500000.0);
        QCOMPARE(page.workspace.undoStack()->count(), 2);
        // The value is held to six decimals: 0.1234567 becomes 0.123457, and times a million that
        // is 123457.
        box->setValue(0.1234567);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(page.workspace.document().component("r1")->parameters.value("resistance").toDouble(), 123457.0);
        // Return without a new value adds no step. The count stays at three: the typed value, the
        // unit and the rounded value.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(page.workspace.undoStack()->count(), 3);
        // Goes back over the rounded value to the one that the change of unit had stored.
        page.workspace.undoStack()->undo();
        QCOMPARE(page.workspace.document().component("r1")->parameters.value("resistance").toDouble(), 500000.0);
    }

    void hiddenParametersGetNoRow()
    {
        Page page;
        CircuitDocument document;
        document.components = {part("u1", "arduino-uno", QPointF())};
        page.load(document);
        page.showCircuit();
        for (QGraphicsItem *item : page.view()->scene()->items())
            if (item->data(1).toString() == QLatin1String("u1"))
                item->setSelected(true);
        // Once this row is there, the parameter rows of the board have been built. Without the
        // wait the two checks below would also pass on a panel that is still empty.
        QTRY_VERIFY_WITH_TIMEOUT(page.workspace.findChild<QCheckBox *>(QStringLiteral("parameter_usbPowered")), 60000);
        QVERIFY(!page.workspace.findChild<QWidget *>(QStringLiteral("parameter_frequency")));
        QVERIFY(!page.workspace.findChild<QWidget *>(QStringLiteral("parameter_fqbn")));
    }

    void portAddresses_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QStringList>("ports");
        // A detected port wins: the plain "ports" list is not consulted, so its "x" does not
        // appear in the result.
        QTest::newRow("detected first") << QByteArray(
            R"({"detected_ports":[{"port":{"address":"/dev/ttyACM0"}}],"ports":[{"address":"x"}]})")
                                        << QStringList{"/dev/ttyACM0"};
        // An empty detected list counts like a missing one, and the "ports" list takes its place.
        QTest::newRow("ports when none detected")
            << QByteArray(R"({"detected_ports":[],"ports":[{"port":{"address":"/dev/ttyUSB1"}}]})")
            << QStringList{"/dev/ttyUSB1"};
        // An entry may carry its address itself or inside a nested "port" object. Entries with no
        // address or an empty one are left out, so the port box gets no blank line.
        QTest::newRow("own address, empty skipped")
            << QByteArray(R"({"ports":[{"address":"COM3"},{"port":{}},{"address":""}]})") << QStringList{"COM3"};
    }
    void portAddresses()
    {
        QFETCH(QByteArray, result);
        QFETCH(QStringList, ports);
        // The function works on the parsed JSON alone, so neither a page nor a connected board is
        // needed.
        QCOMPARE(boardPortAddresses(QJsonDocument::fromJson(result).object()), ports);
    }

    void monitorNeedsAPort()
    {
        Page page;
        // No port is chosen on a new page, so the action ends with a request to pick one before
        // any connection is tried. Uploading below asks for the same.
        page.workspace.findChild<QAction *>(QStringLiteral("arduinoOpenMessages"))->trigger();
        QCOMPARE(page.status(), QStringLiteral("Выбери COM-порт подключённой платы."));
        page.workspace.findChild<QAction *>(QStringLiteral("arduinoUpload"))->trigger();
        QCOMPARE(page.status(), QStringLiteral("Выбери COM-порт подключённой платы."));
    }

    void projectLibrariesMustBeNames_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("root folder") << "/";
        QTest::newRow("relative path") << "../libs";
        // A name with a leading dash could be read as an option when it is passed on to a command
        // line tool.
        QTest::newRow("option") << "-fplugin";
        // The backslash separates folders on Windows, so such a name is a path as well.
        QTest::newRow("backslash") << "a\\b";
    }
    void projectLibrariesMustBeNames()
    {
        QFETCH(QString, library);
        Page page;
        CircuitDocument document;
        // A complete sketch is supplied, so the complaint about the library list cannot come from
        // a missing source.
        document.sources.insert(QStringLiteral("sketch.ino"), QStringLiteral("void setup(){}\nvoid loop(){}\n"));
        document.libraries.insert(library, QString());
        // If the document is refused as early as this, the page never holds the bad name and the
        // check at compile time cannot be reached, so the row is skipped and not failed.
        if (!page.workspace.replaceDocument(document))
            QSKIP("the document reader refuses this key itself");
        page.workspace.findChild<QAction *>(QStringLiteral("arduinoCompile"))->trigger();
        QCOMPARE(page.status(), QStringLiteral("Повреждён список библиотек проекта."));
    }

    // After any solution the page shows what a page given only that solution
    // shows: nothing of the solutions before stays in tooltips, live states,
    // intensities or failure marks.
    void shownStateFollowsTheLastSolution_data()
    {
        QTest::addColumn<Shown>("before");
        QTest::addColumn<Shown>("after");
        // A successful solution that says nothing. Going to it from any other state must clear
        // what that state had put on the page.
        const Shown none;
        const Shown text{{}, {{"l1", "12"}}};
        const Shown value{{{"l1/r", 0.5}}, {}};
        const Shown failed{{{"l1:failed", 1}}, {{"l1:failure", "перегрев"}}};
        const Shown wireFailed{{{"wire:w1:failed", 1}}, {{"wire:w1:failure", "обрыв"}}};
        QTest::newRow("text appears") << none << text;
        QTest::newRow("text changes") << text << Shown{{}, {{"l1", "13"}}};
        QTest::newRow("text goes") << text << none;
        // An empty text is present in the map and is therefore a different input from having no
        // entry for l1, yet the earlier "12" must go in both cases.
        QTest::newRow("empty text") << text << Shown{{}, {{"l1", ""}}};
        QTest::newRow("value appears") << none << value;
        QTest::newRow("value changes") << value << Shown{{{"l1/r", 0.25}}, {}};
        // The value r disappears while g arrives with the same number. An update that merely adds
        // new keys to the live state would keep the old r.
        QTest::newRow("value renamed") << value << Shown{{{"l1/g", 0.5}}, {}};
        QTest::newRow("value goes") << value << none;
        // A value under the bare part id changes the intensity and nothing else, so this row
        // covers an update in which no text or live value differs.
        QTest::newRow("intensity only") << Shown{{{"l1", 0.2}}, {}} << Shown{{{"l1", 0.7}}, {}};
        QTest::newRow("part fails") << text << failed;
        QTest::newRow("reason changes") << failed << Shown{{{"l1:failed", 1}}, {{"l1:failure", "обратное"}}};
        QTest::newRow("part recovers") << failed << text;
        QTest::newRow("value named like the text")
            << Shown{{{"l1/displayText", 2}}, {{"l1", "x"}}} << Shown{{{"l1/displayText", 3}}, {{"l1", "x"}}};
        // "l1/failed" is an ordinary live value called failed, whereas "l1:failed" is the failure
        // mark. The separator keeps the two apart.
        QTest::newRow("value named like the mark") << none << Shown{{{"l1/failed", 0}}, {}};
        QTest::newRow("wire fails") << none << wireFailed;
        QTest::newRow("wire recovers") << wireFailed << none;
        QTest::newRow("wire reason changes")
            << wireFailed << Shown{{{"wire:w1:failed", 1}}, {{"wire:w1:failure", "ток"}}};
    }
    void shownStateFollowsTheLastSolution()
    {
        QFETCH(Shown, before);
        QFETCH(Shown, after);
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {part("l1", "led", QPointF(0, 0)), part("r1", "resistor", QPointF(300, 0))};
        document.wires = {wire("w1", {"l1", "n"}, {"r1", "a"})};
        // The reference page never sees the earlier solution, so whatever the other page shows
        // beyond this one is a leftover.
        Page fresh;
        fresh.load(document);
        fresh.workspace.applySimulationState(shownSolution(after));
        Page page;
        page.load(document);
        page.workspace.applySimulationState(shownSolution(before));
        // The same solution is applied twice on purpose. An update that skips unchanged parts must
        // still know enough afterwards to clear them when the next solution arrives.
        page.workspace.applySimulationState(shownSolution(before));
        page.workspace.applySimulationState(shownSolution(after));
        QCOMPARE(shownState(page), shownState(fresh));
        // Applying the final solution again must change nothing.
        page.workspace.applySimulationState(shownSolution(after));
        QCOMPARE(shownState(page), shownState(fresh));
    }

    // While a run goes on the page shows its parts at most once in 16 ms of
    // the display clock: solutions that come inside a window are held back,
    // and the last of them is shown when the window ends with nothing after
    // it (the run paused or quiet), or at once when the run stops.
    void lastSolutionOfAWindowIsShown_data()
    {
        QTest::addColumn<QList<Shown>>("inWindow");
        QTest::addColumn<bool>("stop");
        // b and c differ from each other and from the first solution in both value and text, so
        // showing the wrong one or a mixture of two is noticed.
        const Shown b{{{"l1/r", 0.5}}, {{"l1", "2"}}};
        const Shown c{{{"l1/r", 0.75}}, {{"l1", "3"}}};
        QTest::newRow("a solution, then quiet") << QList<Shown>{b} << false;
        QTest::newRow("a solution, then stop") << QList<Shown>{b} << true;
        // With two solutions in a window the page must end on the second one, not on the first
        // that was held back.
        QTest::newRow("two solutions, then quiet") << QList<Shown>{b, c} << false;
        QTest::newRow("two solutions, then stop") << QList<Shown>{b, c} << true;
    }
    void lastSolutionOfAWindowIsShown()
    {
        QFETCH(QList<Shown>, inWindow);
        QFETCH(bool, stop);
        CircuitDocument document;
        document.physicalContacts = false;
        // a battery across a resistor, and an LED that stays dark
        document.components = {part("b1", "battery-3v", QPointF(0, 0)),
                               part("r1", "resistor", QPointF(200, 0), {{"resistance", 220}}),
                               part("l1", "led", QPointF(400, 0))};
        document.wires = {wire("w1", {"b1", "p"}, {"r1", "a"}), wire("w2", {"r1", "b"}, {"b1", "n"})};
        Page fresh;
        fresh.load(document);
        // The reference shows the last solution of the window directly, with no run and therefore
        // no holding back.
        fresh.workspace.applySimulationState(shownSolution(inWindow.last()));
        // Declared before the page, which keeps a pointer to it. Locals are destroyed in reverse
        // order, so the clock outlives the page.
        studio::ManualClock clock;
        Page page;
        page.workspace.setDisplayClock(&clock);
        // a run clock that stands still: the run asks for no step
        page.workspace.setRunClock([] { return qint64(0); });
        page.load(document);
        page.workspace.findChild<QAction *>(QStringLiteral("circuitSimulate"))->trigger();
        QCOMPARE(page.status(), QStringLiteral("Модель схемы работает"));
        // 20 ms is more than the 16 ms of a window, so the next solution is shown at once and
        // opens a new window.
        clock.advance(20);
        page.workspace.applySimulationState(shownSolution(Shown{{{"l1/r", 0.25}}, {{"l1", "1"}}}));
        const QStringList first = shownState(page);
        for (const Shown &shown : inWindow) {
            // One or two steps of 5 ms reach 5 or 10 ms, which is still inside the window.
            clock.advance(5);
            page.workspace.applySimulationState(shownSolution(shown));
        }
        // Neither solution may be visible yet: the page still shows the one that opened the
        // window.
        QCOMPARE(shownState(page), first);
        // Stopping shows the held solution without waiting. Otherwise the clock moves on 16 ms
        // from 5 or 10 ms, past the end of the window, and no further solution is needed to bring
        // it out.
        if (stop)
            page.workspace.stopSimulation();
        else
            clock.advance(16);
        QCOMPARE(shownState(page), shownState(fresh));
        // The display clock is detached before the local object it points to goes out of scope.
        page.workspace.setDisplayClock(nullptr);
    }

    // A run without a board on a clock that gives every step 1 ms: the solver
    // repeats its last solution, and the page's samples and traces are those
    // of a run that solves every step in full.
    void repeatedSolutionsShowAsSolved()
    {
        CircuitDocument document;
        document.physicalContacts = false;
        document.components = {part("b1", "battery-3v", QPointF(0, 0)),
                               part("r1", "resistor", QPointF(200, 0), {{"resistance", 220}}),
                               part("l1", "led", QPointF(400, 0)), part("s1", "oscilloscope", QPointF(400, 200))};
        // Battery, resistor and LED form one loop and the oscilloscope lies across the LED.
        // Nothing in it changes with time, so consecutive steps can have the same solution.
        document.wires = {wire("w1", {"b1", "p"}, {"r1", "a"}), wire("w2", {"r1", "b"}, {"l1", "p"}),
                          wire("w3", {"l1", "n"}, {"b1", "n"}), wire("w4", {"s1", "p"}, {"l1", "p"}),
                          wire("w5", {"s1", "n"}, {"b1", "n"})};
        auto run = [&](Page &page, bool repeats) {
            // 1 ms a call, 50 ms after the start
            qint64 clock = 0;
            // The clock counts in nanoseconds and moves on by a million at each call. The cap at
            // 51 ms makes both runs end at the same model time, however often each of them asks
            // for the time.
            page.workspace.setRunClock([&clock] { return clock = std::min<qint64>(clock + 1000000, 51000000); });
            page.workspace.setSolverRepeats(repeats);
            page.load(document);
            page.workspace.findChild<QAction *>(QStringLiteral("circuitSimulate"))->trigger();
            QCOMPARE(page.status(), QStringLiteral("Модель схемы работает"));
            const QDeadlineTimer guard(60000);
            // The margin of 1e-9 allows for rounding in the summed steps. The guard ends the loop
            // after a minute, so a run that stands still fails the later checks and does not hang.
            while (page.workspace.simulatedSeconds() < 0.05 - 1e-9 && !guard.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            page.workspace.stopSimulation();
            // The run clock refers to a local variable of this lambda, while the page lives on
            // after it. It has to be removed before the lambda returns.
            page.workspace.setRunClock({});
        };
        Page solved;
        run(solved, false);
        Page repeated;
        run(repeated, true);
        QCOMPARE(solved.workspace.solverRepeatCount(), 0);
        // 50 ms at 1 ms a step are about 50 steps. More than 40 repeats shows that the shortcut
        // was really taken, with room left for steps that need a full solve.
        QVERIFY(repeated.workspace.solverRepeatCount() > 40);
        QCOMPARE(repeated.workspace.simulatedSeconds(), solved.workspace.simulatedSeconds());
        const ScopeCapture &a = solved.workspace.scopeCapture();
        const ScopeCapture &b = repeated.workspace.scopeCapture();
        // The values are compared exactly and without a tolerance, because a repeated solution is
        // meant to be the same one and not a close one.
        QCOMPARE(b.lastValues, a.lastValues);
        QCOMPARE(b.traces.keys(), a.traces.keys());
        // Two empty traces would also be equal, so this makes sure that the oscilloscope recorded
        // something to compare.
        QVERIFY(!a.traces.value(QStringLiteral("s1")).empty());
        // The key lists were found equal above, so going through the traces of one run covers
        // those of the other.
        for (auto it = a.traces.cbegin(); it != a.traces.cend(); ++it)
            QVERIFY(b.traces.value(it.key()) == it.value());
    }

    // The model time label paints its own background so that a new time
    // repaints it alone: it must look as a plain label over the same window.
    void modelTimeLabelLooksAsAPlainOne_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("inMainWindow");
        // the studio's rules for what lies under the label, in colours of
        // their own, away from the palette's window colour
        const QString studio = QStringLiteral("QMainWindow{background:#2a3b4c;} QLabel{background:transparent;}");
        QTest::newRow("palette, page alone") << QString() << false;
        QTest::newRow("palette, in a main window") << QString() << true;
        QTest::newRow("style sheet, page alone") << studio << false;
        QTest::newRow("style sheet, in a main window") << studio << true;
    }

    void modelTimeLabelLooksAsAPlainOne()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, inMainWindow);
        const QPalette palette = QApplication::palette();
        QPalette window = palette;
        // An unusual window colour, so that a label filling itself with a fixed or default colour
        // stands out from its surroundings.
        window.setColor(QPalette::Window, QColor(0x70, 0x20, 0x30));
        QApplication::setPalette(window);
        qApp->setStyleSheet(sheet);
        // The palette and style sheet belong to the whole application. The guard puts them back
        // even when a failed check returns early, so later tests are not drawn in these colours.
        const auto restore = qScopeGuard([&] {
            qApp->setStyleSheet(QString());
            QApplication::setPalette(palette);
        });
        QMainWindow frame;
        auto *workspace = new CircuitWorkspace;
        // A main window takes ownership of its central widget and deletes it. Without one this
        // pointer owns the workspace, so in each case it has one owner.
        std::unique_ptr<CircuitWorkspace> alone;
        if (inMainWindow)
            frame.setCentralWidget(workspace);
        else
            alone.reset(workspace);
        QWidget *shown = inMainWindow ? static_cast<QWidget *>(&frame) : workspace;
        shown->resize(1000, 700);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        auto *label = workspace->findChild<QLabel *>(QStringLiteral("circuitSimulationTime"));
        QVERIFY(label);
        // With this attribute Qt does not clear the area before painting, so the label must cover
        // every pixel itself. The picture comparison below is there to prove that it does.
        QVERIFY(label->testAttribute(Qt::WA_OpaquePaintEvent));
        // The label's place in the coordinates of the outermost widget, because both pictures are
        // grabbed from there with everything beneath the label included.
        const QRect area(label->mapTo(shown, QPoint(0, 0)), label->size());
        const QImage own = shown->grab(area).toImage();
        // The plain label has the same parent, so it inherits the same font, palette and style
        // rules. Being declared later, it is destroyed before the workspace and takes itself off
        // its parent.
        QLabel plain(label->text(), label->parentWidget());
        plain.setGeometry(label->geometry());
        QSizePolicy kept = label->sizePolicy();
        // The hidden label keeps its space in the layout. Otherwise its neighbours would move up
        // and the second picture would show a different arrangement.
        kept.setRetainSizeWhenHidden(true);
        label->setSizePolicy(kept);
        label->hide();
        plain.show();
        const QImage reference = shown->grab(area).toImage();
        // Compared pixel by pixel, text and background alike.
        QCOMPARE(own, reference);
    }

    void toolbarsHide()
    {
        Page page;
        page.workspace.setToolbarsHidden(true);
        QVERIFY(!page.workspace.findChild<QWidget *>(QStringLiteral("circuitToolbar"))->isVisible());
        // The connection toolbar stays on screen and loses single actions such as arduinoConnect,
        // while the circuit toolbar disappears as a whole.
        QVERIFY(page.workspace.findChild<QWidget *>(QStringLiteral("arduinoConnectionToolbar"))->isVisible());
        QVERIFY(!page.workspace.findChild<QAction *>(QStringLiteral("arduinoConnect"))->isVisible());
    }
};

// Supplies a main function with a QApplication, which widgets need. The class is declared in a
// source file, so its moc output has to be included after it.
QTEST_MAIN(CircuitWorkspaceTest)
#include "tst_circuitworkspace.moc"
