// The Arduino boards of a circuit document: the stored keys, the catalogue
// record each board stands for and the installer component it needs.
#include "arduino/components/ArduinoBoard.h"
#include "core/InstallerComponent.h"

#include <QtTest>

using namespace studio;
using namespace studio::arduino;

// Takes each stored board key through the whole chain in one go: key to board, board back to the
// same key, board to its traits row and to its family, and from the row's catalogue type to that
// family again. A second table holds strings that must give no board at all, and a last test fixes
// the family reported for types that are no board.
class ArduinoBoardTest : public QObject
{
    Q_OBJECT

private slots:
    void boards_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("board");
        QTest::addColumn<QString>("componentType");
        QTest::addColumn<unsigned>("installer");
        QTest::addColumn<int>("family");
        QTest::newRow("uno") << "uno" << int(ArduinoBoard::Uno) << "arduino-uno" << unsigned(ComponentArduinoUno)
                             << int(ArduinoBoard::Uno);
        QTest::newRow("nano") << "nano" << int(ArduinoBoard::Nano) << "arduino-nano" << unsigned(ComponentArduinoNano)
                              << int(ArduinoBoard::Nano);
        // The one row whose board and family differ: nano-old keeps a key of its own but shares
        // the arduino-nano record and installer component, so its family is Nano.
        QTest::newRow("nano-old") << "nano-old" << int(ArduinoBoard::NanoOld) << "arduino-nano"
                                  << unsigned(ComponentArduinoNano) << int(ArduinoBoard::Nano);
        QTest::newRow("mega") << "mega" << int(ArduinoBoard::Mega) << "arduino-mega" << unsigned(ComponentArduinoMega)
                              << int(ArduinoBoard::Mega);
    }

    void boards()
    {
        QFETCH(QString, key);
        QFETCH(int, board);
        QFETCH(QString, componentType);
        QFETCH(unsigned, installer);
        QFETCH(int, family);
        const std::optional<ArduinoBoard> read = arduinoBoardOf(key);
        // QVERIFY leaves the test on failure, so the dereferences below never meet an empty
        // optional.
        QVERIFY(read);
        QCOMPARE(int(*read), board);
        QCOMPARE(arduinoBoardKey(*read), key);
        const ArduinoBoardTraits &row = arduinoBoardTraits(*read);
        QCOMPARE(QString::fromLatin1(row.componentType), componentType);
        QCOMPARE(row.installerComponent, installer);
        QCOMPARE(int(boardFamily(*read)), family);
        // The board record on the circuit belongs to the board's own family.
        QCOMPARE(int(boardFamilyOfType(componentType)), family);
    }

    // Keys match exactly: no case folding, no trimming, and a catalogue type is not accepted in
    // place of a key.
    void otherKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString();
        QTest::newRow("upper case") << "UNO";
        QTest::newRow("controller key") << "T2";
        QTest::newRow("padded") << " nano";
        QTest::newRow("catalogue type") << "arduino-mega";
    }

    void otherKeys()
    {
        QFETCH(QString, key);
        QVERIFY(!arduinoBoardOf(key));
    }

    // A caller cannot tell from the family alone whether the type was a board.
    void otherRecordsCountAsUno()
    {
        QCOMPARE(int(boardFamilyOfType(QStringLiteral("resistor"))), int(ArduinoBoard::Uno));
        QCOMPARE(int(boardFamilyOfType(QString())), int(ArduinoBoard::Uno));
    }
};

QTEST_MAIN(ArduinoBoardTest)
#include "tst_arduinoboard.moc"
