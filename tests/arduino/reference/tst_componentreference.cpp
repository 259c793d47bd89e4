// Pin sentences, component reference entries and component help pages.
#include "arduino/components/ComponentDefinition.h"
#include "arduino/reference/ComponentReference.h"

using namespace studio::arduino;

namespace {

// These sentences are compared character for character, and the rows below join them with a single
// space in the order the pin description must use. entryFromTheFile also uses this one as a prefix
// check.
const QString kDigital = QStringLiteral("Цифровой вход/выход; режим задаётся pinMode().");
const QString kPwm = QStringLiteral("Поддерживает аппаратный PWM через analogWrite().");
const QString kInterrupt = QStringLiteral("Возможен внешний interrupt через digitalPinToInterrupt().");
const QString kAnalog =
    QStringLiteral("Аналоговый вход АЦП; напряжение измеряется относительно GND и выбранной опоры.");
// Starts with its own space, so the rows append it straight to kAnalog, while the sentences above
// are joined with an explicit " ".
const QString kAsDigital = QStringLiteral(" Может также использоваться как цифровой вывод.");

// Creates the parent folders first, because QFile::open does not. QVERIFY in a helper returns from
// the helper alone: a failed open is recorded as a failure, but the calling test runs on. The file
// is flushed and closed when f goes out of scope, so it is complete before a test hands its path
// to the reference.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Wraps entries, keyed by component type, in the outer object that the reference accepts.
// fileCandidates builds the rejected variants of this shape by hand.
QByteArray componentsFile(const QJsonObject &components)
{
    return QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"components", components}}).toJson();
}

} // namespace

// The tests share two things: the temporary folder, where each test writes under its own subfolder
// names so files do not collide, and the reference's list of candidate files, which a test
// replaces before it asks for entries.
class TestComponentReference : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this after each test function and after each data row, so candidate paths set
    // by one test do not leak into the next.
    void cleanup() { resetComponentReferenceForTests(); }

    // Supplies the rows for pinSentence; Qt Test pairs the two by the _data suffix. The column
    // names and types must match the QFETCH calls there. The type is the concrete part and the
    // model its family, and both can change the sentence for the same pin id.
    void pinSentence_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");

        const QString uno = "arduino-uno", mega = "arduino-mega", nano = "arduino-nano", a = "arduino";
        // The label "13" does not replace the sentence here, unlike the VIN row. D13 carries SCK
        // on the Uno but has no PWM sentence; on the Mega it is the other way round.
        QTest::newRow("Uno D13") << uno << a << "D13"
                                 << "13" << kDigital + " Связан со встроенным LED_BUILTIN. SCK аппаратного SPI.";
        QTest::newRow("Mega D13") << mega << a << "D13"
                                  << "13" << kDigital + " " + kPwm + " Связан со встроенным LED_BUILTIN.";
        // Fixes the order of the optional sentences: PWM comes before interrupt.
        QTest::newRow("Uno D3") << uno << a << "D3"
                                << "" << kDigital + " " + kPwm + " " + kInterrupt;
        // The bus sentence goes between the digital sentence and the interrupt one, so a special
        // role is not simply appended last.
        QTest::newRow("Mega D20") << mega << a << "D20"
                                  << "" << kDigital + " SDA — данные I²C. " + kInterrupt;
        QTest::newRow("Uno D0") << uno << a << "D0"
                                << "" << kDigital + " RX основного Serial — приём данных.";
        QTest::newRow("Mega D53") << mega << a << "D53"
                                  << "" << kDigital + " SS аппаратного SPI.";
        // A6 is analog-only on the classic Nano, so the note takes the place of kAsDigital instead
        // of following it.
        QTest::newRow("Nano A6") << nano << a << "A6"
                                 << "" << kAnalog + " A6/A7 классической Nano не работают как цифровые выходы.";
        QTest::newRow("Uno A4") << uno << a << "A4"
                                << "" << kAnalog + kAsDigital + " Альтернативное назначение: SDA шины I²C.";
        QTest::newRow("Nano A5") << nano << a << "A5"
                                 << "" << kAnalog + kAsDigital + " Альтернативное назначение: SCL шины I²C.";
        // The same pin id as on the Uno, but without the I²C sentence: the Mega has that bus on
        // D20 and D21.
        QTest::newRow("Mega A4") << mega << a << "A4"
                                 << "" << kAnalog + kAsDigital;
        // The id starts with A but is no analog input; a rule that looked at the first letter
        // alone would give it the ADC sentence.
        QTest::newRow("AREF not analog")
            << uno << a << "AREF"
            << ""
            << "Внешнее опорное напряжение для аналоговых входов при выборе analogReference(EXTERNAL).";
        // The part after the dot numbers one of several ground contacts and does not change the
        // sentence.
        QTest::newRow("GND suffix")
            << uno << a << "GND.2"
            << ""
            << "Общий провод платы; все контакты GND относятся к общей опоре питания и сигналов.";
        // Here the label is the whole answer.
        QTest::newRow("VIN label") << uno << a << "VIN"
                                   << "Vin 7-12V"
                                   << "Vin 7-12V";
        QTest::newRow("SDA on Mega") << mega << a << "SDA"
                                     << ""
                                     << "Данные I²C; на Uno этот контакт дублирует A4.";
        // The letter selects the half of the board: C falls in A…E, while F in the next row falls
        // in F…J. The label equals the id and does not replace the sentence.
        QTest::newRow("hole C7") << "breadboard-half"
                                 << "breadboard"
                                 << "C7"
                                 << "C7"
                                 << "Гнездо C7: соединено с A…E того же ряда; через центральный разрыв соединения нет.";
        QTest::newRow("hole F7") << "breadboard-half"
                                 << "breadboard"
                                 << "F7"
                                 << "F7"
                                 << "Гнездо F7: соединено с F…J того же ряда; через центральный разрыв соединения нет.";
        // Letter case matters: C7 is a hole, c7 is not. The expected text takes the whole id as
        // the rail name and gives 0 as the hole number.
        QTest::newRow("small letter is a rail")
            << "breadboard-half"
            << "breadboard"
            << "c7"
            << ""
            << "Гнездо 0 шины c7. Непрерывная полоса этой шины; другие шины изолированы.";
        // The full board's rails are split in the middle. Hole 30 lies in 26…50, the second half;
        // hole 25 in the next row is the last one of the first half, so the two rows hold the
        // boundary in place.
        QTest::newRow("full rail 30") << "breadboard-full"
                                      << "breadboard"
                                      << "TP30"
                                      << ""
                                      << "Гнездо 30 шины TP. Вторая отдельная половина шины, гнёзда 26…50.";
        QTest::newRow("full rail 25") << "breadboard-full"
                                      << "breadboard"
                                      << "TP25"
                                      << ""
                                      << "Гнездо 25 шины TP. Первая отдельная половина шины, гнёзда 1…25.";
        // The digits are read as a number, so 030 is shown as 30. On the mini board 30 brings no
        // split-rail wording, which belongs to the full board.
        QTest::newRow("leading zero") << "breadboard-mini"
                                      << "breadboard"
                                      << "BN030"
                                      << ""
                                      << "Гнездо 30 шины BN. Непрерывная полоса этой шины; другие шины изолированы.";
        // The letter names the side and the digit the section; the partner is the other letter
        // with the same digit, so a3 closes with b3 and b2 with a2.
        QTest::newRow("dip a3") << "dip-switch-4"
                                << "switch"
                                << "a3"
                                << ""
                                << "Контакт A секции 3; во включённом положении замыкается с b3.";
        QTest::newRow("dip b2") << "dip-switch-4"
                                << "switch"
                                << "b2"
                                << ""
                                << "Контакт B секции 2; во включённом положении замыкается с a2.";
        QTest::newRow("keypad row") << "keypad-4x4"
                                    << "keypad"
                                    << "R2"
                                    << ""
                                    << "Строка 2 матрицы; нажатая кнопка соединяет её с соответствующим столбцом.";
        // C4 would look like a breadboard hole by its id alone; the model decides that it is a
        // keypad column.
        QTest::newRow("keypad column") << "keypad-4x4"
                                       << "keypad"
                                       << "C4"
                                       << ""
                                       << "Столбец 4 матрицы; нажатая кнопка соединяет его с соответствующей строкой.";
        // On a display D4 is a data line, not a board's digital pin. D4 and D3 sit on both sides
        // of the four-bit limit: D4 is wired in both modes, D3 in eight-bit mode alone.
        QTest::newRow("lcd D4") << "lcd-16x2"
                                << "lcd"
                                << "D4"
                                << ""
                                << "Линия данных D4. Используется и в четырёхбитном, и в восьмибитном режиме.";
        QTest::newRow("lcd D3")
            << "lcd-16x2"
            << "lcd"
            << "D3"
            << ""
            << "Линия данных D3. Используется в восьмибитном режиме; в четырёхбитном не подключается.";
        QTest::newRow("lcd RS label") << "lcd-16x2"
                                      << "lcd"
                                      << "RS"
                                      << "Register select"
                                      << "Register select";
        // The number follows GND without a dot here, and the sentence is the micro:bit's own,
        // naming 3-volt signals.
        QTest::newRow("microbit GND") << "microbit-breakout"
                                      << "microbit"
                                      << "GND2"
                                      << ""
                                      << "Общий провод платы, опора 3-вольтовых сигналов.";
        QTest::newRow("microbit P0")
            << "microbit"
            << "microbit"
            << "P0"
            << ""
            << "Вывод P0 ручной модели: −1 = вход, 0 = LOW, 1 = HIGH. Прошивка ARM не исполняется.";
        QTest::newRow("attiny")
            << "attiny-unspecified"
            << "attiny"
            << "PB0"
            << ""
            << "Вывод корпуса PB0; питание и GND выбираются в параметрах, точная распиновка ATtiny не заявлена.";
        // Channel 5 has an input but no output on the motor connector, so it needs other words
        // than IN2 below, whose sentence names the matching OUT2.
        QTest::newRow("uln IN5")
            << "stepper-driver-uln2003"
            << "uln"
            << "IN5"
            << ""
            << "Вход канала 5; соответствующий силовой выход на моторный разъём этой платы не выведен.";
        QTest::newRow("uln IN2") << "stepper-driver-uln2003"
                                 << "uln"
                                 << "IN2"
                                 << ""
                                 << "Управляющий вход канала 2 от Arduino; HIGH включает соответствующий OUT2.";
        QTest::newRow("uln OUT3")
            << "stepper-driver-uln2003"
            << "uln"
            << "OUT3"
            << ""
            << "Открытый коллектор канала 3: при включении притягивает полуобмотку двигателя к GND.";
        // The same id as an Arduino ground, but the driver's own sentence must win, since it
        // mentions the link to motor ground.
        QTest::newRow("uln GND from the driver table")
            << "stepper-driver-uln2003"
            << "uln"
            << "GND"
            << ""
            << "Общий провод логики и Arduino; на плате связан с моторной землёй.";
        // Boards print coil outputs as 2B or as B2. Both spellings must give the same sentence,
        // with the letter choosing the coil; the A2 row checks the other letter.
        QTest::newRow("driver 2B")
            << "stepper-driver-a4988"
            << "driver"
            << "2B"
            << ""
            << "Силовой вывод обмотки B; соединяется с соответствующим концом одной из двух обмоток двигателя.";
        QTest::newRow("driver B2")
            << "stepper-driver-a4988"
            << "driver"
            << "B2"
            << ""
            << "Силовой вывод обмотки B; соединяется с соответствующим концом одной из двух обмоток двигателя.";
        QTest::newRow("driver A2")
            << "stepper-driver-a4988"
            << "driver"
            << "A2"
            << ""
            << "Силовой вывод обмотки A; соединяется с соответствующим концом одной из двух обмоток двигателя.";
        QTest::newRow("driver MS3")
            << "stepper-driver-a4988"
            << "driver"
            << "MS3"
            << ""
            << "Вход аппаратного выбора микрошагов; его комбинация с остальными входами режима определяет число импульсов на полный шаг.";
        // A driver pin that no driver rule knows falls back to the general sentence with its id,
        // not to an empty string.
        QTest::newRow("driver unknown pin") << "stepper-driver-a4988"
                                            << "driver"
                                            << "XX"
                                            << ""
                                            << "Электрический контакт XX.";
        // For a part without special rules a non-empty label is the complete sentence. The next
        // row has an empty label and gets the fallback built from the id.
        QTest::newRow("generic with label") << "resistor"
                                            << "resistor"
                                            << "a"
                                            << "вывод 1"
                                            << "вывод 1";
        QTest::newRow("generic without label") << "resistor"
                                               << "resistor"
                                               << "a"
                                               << ""
                                               << "Электрический контакт a.";
    }

    void pinSentence()
    {
        QFETCH(QString, type);
        QFETCH(QString, model);
        QFETCH(QString, pin);
        QFETCH(QString, label);
        QFETCH(QString, expected);
        // The definition is built by hand instead of being looked up, so a row does not depend on
        // the catalogue. Type and model come from the row; the other arguments are fillers.
        const ComponentDefinition definition(type, "t", "c", model, {}, {});
        QCOMPARE(componentPinDescription(definition, PinDefinition{pin, label, {}}), expected);
    }

    // Checks that the search goes on past unusable candidates instead of stopping at the first
    // file that exists.
    void fileCandidates()
    {
        const QString broken = m_dir.filePath("a/components.json");
        const QString array = m_dir.filePath("b/components.json");
        const QString good = m_dir.filePath("c/components.json");
        // Cut off after an opening brace, so it does not parse as JSON.
        writeFile(broken, "{\"schemaVersion\": 1, \"components\": {");
        // Parses and has the right version, but "components" is an array where an object keyed by
        // type is needed.
        writeFile(array, QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"components", QJsonArray{}}}).toJson());
        writeFile(good, componentsFile({{"resistor", QJsonObject{{"summary", "s"}}}}));
        // The good file stands last on purpose: if the search settled for one of the three before
        // it, the list of types would not be exactly "resistor".
        resetComponentReferenceForTests({m_dir.filePath("missing.json"), broken, array, good});
        QCOMPARE(componentReferenceTypes(), QStringList{"resistor"});
    }

    // Checks how an entry is merged from the file and the catalogue: which side wins for a field,
    // and what happens to values of the wrong type.
    void entryFromTheFile()
    {
        const QString path = m_dir.filePath("entry/components.json");
        // Each field probes one rule: "extra" is a key with no special meaning, D12 has a number
        // where text belongs, and "title" competes with the catalogue.
        writeFile(path,
                  componentsFile({{"arduino-uno", QJsonObject{{"summary", "Плата"},
                                                              {"extra", 7},
                                                              {"pins", QJsonObject{{"D13", "Светодиод"}, {"D12", 5}}},
                                                              {"title", "overwritten"}}}}));
        resetComponentReferenceForTests({path});
        const QJsonObject entry = componentReferenceEntry("arduino-uno");
        const ComponentDefinition *uno = componentDefinition("arduino-uno");
        // Must come before the pointer is used; a failed QVERIFY leaves the test here.
        QVERIFY(uno);
        // The catalogue's title wins over "overwritten" from the file.
        QCOMPARE(entry.value("title").toString(), uno->title);
        QCOMPARE(entry.value("contentAvailable"), QJsonValue(true));
        QCOMPARE(entry.value("summary"), QJsonValue("Плата"));
        QCOMPARE(entry.value("extra"), QJsonValue(7));
        // A field that the file leaves out stays absent instead of appearing empty.
        QVERIFY(!entry.contains("model"));
        QCOMPARE(entry.value("pins").toObject().value("D13"), QJsonValue("Светодиод"));
        // The number 5 is no description, so the generated pin sentence takes its place. A prefix
        // check is enough, as further sentences may follow.
        QVERIFY(entry.value("pins").toObject().value("D12").toString().startsWith(kDigital));
        const QJsonArray ordered = entry.value("orderedPins").toArray();
        // The file describes two pins, yet the ordered list must hold one item for each pin of the
        // catalogue's definition.
        QCOMPARE(ordered.size(), uno->pins.size());
        for (const QJsonValue &p : ordered) {
            if (p.toObject().value("id") == QJsonValue("D13"))
                QCOMPARE(p.toObject().value("description"), QJsonValue("Светодиод"));
        }
    }

    // Without a readable file an entry is still built from the catalogue, and contentAvailable
    // tells the two cases apart.
    void entryWithoutTheFile()
    {
        resetComponentReferenceForTests({m_dir.filePath("none.json")});
        const QJsonObject entry = componentReferenceEntry("capacitor-polarized");
        QCOMPARE(entry.value("contentAvailable"), QJsonValue(false));
        QCOMPARE(entry.value("summary"), QJsonValue("Поляризованный конденсатор — компонент ранее сохранённой схемы."));
        QCOMPARE(entry.value("connection").toArray().size(), 1);
        // A default is shown as name, dash, value and unit in one string: 100 with its unit here,
        // 1000 ohms for the resistor below.
        QCOMPARE(entry.value("defaultParameters"), QJsonValue(QJsonArray{"Ёмкость — 100 мкФ"}));
        // An unknown type gives an empty object, not an entry with contentAvailable set to false.
        QCOMPARE(componentReferenceEntry("no-such-part"), QJsonObject());
        QCOMPARE(componentReferenceEntry("resistor").value("defaultParameters"),
                 QJsonValue(QJsonArray{"Сопротивление — 1000 Ом"}));
    }

    // The "tail" column holds just the names expected after the catalogue's own libraries, so a
    // change to the catalogue's list does not break these rows.
    void libraries_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("nema17") << "stepper-nema17" << QStringList{"AccelStepper", "GyverStepper", "FastAccelStepper"};
        QTest::newRow("uln2003") << "stepper-driver-uln2003" << QStringList{"Stepper", "AccelStepper", "GyverStepper"};
        QTest::newRow("28byj48") << "stepper-28byj48" << QStringList{"Stepper", "AccelStepper", "GyverStepper"};
        QTest::newRow("seven segment") << "seven-segment-four" << QStringList{"Wire: команды HT16K33"};
    }

    void libraries()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, tail);
        // A null definition skips the row instead of failing it; the check also guards the
        // dereference at the end.
        const ComponentDefinition *definition = componentDefinition(type);
        if (!definition)
            QSKIP("type not in this catalogue");
        QStringList got;
        for (const QJsonValue &v : componentReferenceEntry(type).value("libraries").toArray())
            got << v.toString();
        // Order counts: the catalogue's libraries first, then the tail. For nema17 the last three
        // names must be AccelStepper, GyverStepper and FastAccelStepper.
        QCOMPARE(got, definition->libraries + tail);
    }

    void helpPages()
    {
        const QString path = m_dir.filePath("page/components.json");
        // The input mixes good and bad values: markup in the summary, a number and an empty string
        // among the connection steps, and three sources of which one may appear.
        writeFile(
            path,
            componentsFile(
                {{"resistor",
                  QJsonObject{{"summary", "R <1>"},
                              {"connection", QJsonArray{"c1", 3, ""}},
                              {"pinGroups", QJsonArray{QJsonObject{{"pin", "a, b"}, {"description", "оба"}}}},
                              {"sources", QJsonArray{QJsonObject{{"url", "http://x.org"}, {"title", "no"}},
                                                     QJsonObject{{"url", "https://x.org/it's"}, {"title", "T&"}},
                                                     QJsonObject{{"url", "https://[::1"}, {"title", "bad"}}}}}}}));
        resetComponentReferenceForTests({path});
        // The second argument selects the light colours; the page for the missing part below is
        // requested with false and must carry the dark text colour.
        const QString html = componentHelpHtml("resistor", true);
        QVERIFY(
            html.startsWith("<html><head><meta charset='utf-8'><style>body{font-family:sans-serif;color:#23362f;}"));
        // The summary's angle brackets are escaped, and of the steps "c1", 3 and "" one paragraph
        // remains.
        QVERIFY(html.contains("<h2>Резистор</h2><p>R &lt;1&gt;</p><h3>Подключение</h3><p>c1</p>"));
        QVERIFY(html.contains("<h3>Параметры модели по умолчанию</h3><p>Сопротивление — 1000 Ом</p>"));
        QVERIFY(html.contains("<tr><td>a, b</td><td>оба</td></tr></table>"));
        // The list closes right after one item, so the http source and the one with the malformed
        // host are both dropped. The apostrophe must become &#39; because href is in single
        // quotes, and a raw one would end the attribute early.
        QVERIFY(html.contains(
            "<h3>Документация</h3><ul><li><a href='https://x.org/it&#39;s'>T&amp;</a></li></ul></body></html>"));
        // The rejected address must not show up as plain text either.
        QVERIFY(!html.contains("http://x.org"));
        // An unknown type still yields a complete page, with a hint in place of the part's
        // details.
        const QString missing = componentHelpHtml("no-such-part", false);
        QVERIFY(missing.contains("color:#ececf0;"));
        QVERIFY(missing.endsWith(
            "<h2>Компонент не найден</h2><p>Выбери деталь на схеме, чтобы открыть её справку.</p></body></html>"));
    }

    // Reads the real resource file from the source tree. The check runs one way: a catalogue type
    // without an entry fails and is named in the message, while an extra type in the file does
    // not.
    void shippedFileCoversTheCatalogue()
    {
        resetComponentReferenceForTests({QStringLiteral(KV_SOURCE_DIR "/resources/arduino/reference/components.json")});
        const QStringList types = componentReferenceTypes();
        for (const ComponentDefinition &d : componentCatalog())
            QVERIFY2(types.contains(d.type), qPrintable(d.type));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its generated moc code has to be included
// below it.
QTEST_MAIN(TestComponentReference)
#include "tst_componentreference.moc"
