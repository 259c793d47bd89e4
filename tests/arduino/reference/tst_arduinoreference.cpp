// The Arduino command reference: candidate folders, records, summary and
// the completion list.
#include "arduino/reference/ArduinoReference.h"

using namespace studio::arduino;

namespace {

// An object is written as JSON, and a string goes to the file as it stands, which lets a test
// store broken JSON. Missing parent folders are created first because QFile does not create them.
// The function has to return void, as QVERIFY leaves it with a bare return.
void writeJson(const QString &path, const QJsonValue &value)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(value.isObject() ? QJsonDocument(value.toObject()).toJson() : value.toString().toUtf8());
}

// Without a signature the name gets empty parentheses: command("first", "f") has the signature
// "f()". Tests that compare overloads pass their own short signatures instead.
QJsonObject command(const QString &id, const QString &name, const QString &kind = "function",
                    const QString &signature = QString())
{
    return {{"id", id}, {"name", name}, {"kind", kind}, {"signature", signature.isEmpty() ? name + "()" : signature}};
}

// With no commands the key is left out altogether, so file(1, {}) is a valid file that has a
// version and nothing else. The version is a QJsonValue so that a test can store it with the wrong
// type.
QJsonObject file(const QJsonValue &version, const QJsonArray &commands)
{
    QJsonObject o{{"schemaVersion", version}};
    if (!commands.isEmpty())
        o.insert("commands", commands);
    return o;
}

// How many parameters a syntax line takes: "void f(int, char *b[] = 0)" two.
int signatureParameterCount(const QString &signature)
{
    // Pairs the first opening with the last closing parenthesis, so the parentheses of a function
    // pointer parameter stay inside the examined text.
    const qsizetype open = signature.indexOf(u'('), close = signature.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return 0;
    const QString inside = signature.mid(open + 1, close - open - 1).trimmed();
    if (inside.isEmpty() || inside == QLatin1String("void"))
        return 0;
    // Commas inside a function pointer's own parentheses do not count.
    int depth = 0, count = 1;
    // The count starts at 1 and grows with each comma at depth 0. In "uint8_t n, void (*f)(int,
    // int), int mode" the comma inside (int, int) is met at depth 1 and skipped, the other two
    // count, and the result is 3.
    for (const QChar c : inside) {
        depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
        count += c == u',' && depth == 0;
    }
    return count;
}

// Keeps the order and length of the array. A record without an id yields an empty string, so it
// shows up in a comparison instead of vanishing.
QStringList ids(const QJsonArray &records)
{
    QStringList out;
    for (const QJsonValue &r : records)
        out << r.toObject().value("id").toString();
    return out;
}

} // namespace

// The loaded reference is shared by the whole process, so every test that reads records first
// calls resetArduinoReferenceForTests() with its own folders, after writing the files. The
// temporary directory is shared too, which is why tests use differently named subfolders.
class TestArduinoReference : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Only builds the path. Nothing is created until writeJson() or mkpath() runs, so a name that
    // is merely listed as a candidate stands for a missing folder.
    QString folder(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test runs this after each test and each data row, so folders chosen by one do not carry
    // over to the next.
    void cleanup() { resetArduinoReferenceForTests(); }

    // Both files of a folder need the number 1 as their version. One wrong, absent or textual
    // version passes over the whole folder, even when the other file is fine. JSON has a single
    // number type, so 1.0 is the same as 1.
    void candidateChoice_data()
    {
        QTest::addColumn<QJsonValue>("firstStandard");
        QTest::addColumn<QJsonValue>("firstLibraries");
        QTest::addColumn<QString>("expectedId");

        QTest::newRow("both 1 in the first") << QJsonValue(1) << QJsonValue(1) << "first";
        QTest::newRow("libraries at 2") << QJsonValue(1) << QJsonValue(2) << "second";
        QTest::newRow("version as a string") << QJsonValue("1") << QJsonValue(1) << "second";
        QTest::newRow("version absent") << QJsonValue(QJsonValue::Undefined) << QJsonValue(1) << "second";
        QTest::newRow("version 1.0") << QJsonValue(1.0) << QJsonValue(1) << "first";
    }

    // Gives the folders different command ids, so the id that comes back tells which one was
    // taken. A folder that does not exist heads the list and has to be skipped without ending the
    // search.
    void candidateChoice()
    {
        QFETCH(QJsonValue, firstStandard);
        QFETCH(QJsonValue, firstLibraries);
        QFETCH(QString, expectedId);
        const QString tag = QTest::currentDataTag();
        const QString a = folder(tag + "/a"), b = folder(tag + "/b");
        QJsonObject standardA = file(1, {command("first", "f")});
        // An Undefined value in the row stands for a file with no version key at all.
        if (firstStandard.isUndefined())
            standardA.remove("schemaVersion");
        else
            standardA.insert("schemaVersion", firstStandard);
        writeJson(a + "/standard.json", standardA);
        writeJson(a + "/libraries.json", file(firstLibraries, {}));
        writeJson(b + "/standard.json", file(1, {command("second", "s")}));
        writeJson(b + "/libraries.json", file(1, {}));
        resetArduinoReferenceForTests({folder(tag + "/missing"), a, b});
        QCOMPARE(ids(referenceCommands()), QStringList{expectedId});
    }

    // Valid files decide the choice, not their contents: the first folder is taken although it
    // holds no commands, and the second is not consulted. The summary then exists with zero
    // counts, unlike in nothingFoundLeavesItEmpty(), where it is an empty object.
    void folderWithoutCommandsIsTakenAndStopsTheSearch()
    {
        const QString a = folder("empty/a"), b = folder("empty/b");
        writeJson(a + "/standard.json", file(1, {}));
        writeJson(a + "/libraries.json", file(1, {}));
        writeJson(b + "/standard.json", file(1, {command("later", "x")}));
        writeJson(b + "/libraries.json", file(1, {}));
        resetArduinoReferenceForTests({a, b});
        QCOMPARE(referenceCommands(), QJsonArray());
        const QJsonObject summary = referenceSummary();
        QCOMPARE(summary.value("available"), QJsonValue(false));
        QCOMPARE(summary.value("totalCommandCount"), QJsonValue(0));
        QCOMPARE(summary.value("standardCommandCount"), QJsonValue(0));
    }

    // Two unusable candidates stand ahead of a good one: the first has JSON that breaks off, the
    // second a file one byte over the size limit. The search must go on to the third.
    void syntaxErrorAndOversizeDisqualify()
    {
        const QString a = folder("bad/a"), b = folder("bad/b"), c = folder("bad/c");
        writeJson(a + "/standard.json", QJsonValue("{\"schemaVersion\": 1, \"commands\": ["));
        writeJson(a + "/libraries.json", file(1, {}));
        // The oversized file is made with QFile directly, not through writeJson(), so its folder
        // has to be created here. The block below closes the file before the reference is loaded.
        QDir().mkpath(b);
        {
            QFile big(b + "/standard.json");
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(kReferenceFileLimit + 1));
        }
        writeJson(b + "/libraries.json", file(1, {}));
        writeJson(c + "/standard.json", file(1, {command("good", "g")}));
        writeJson(c + "/libraries.json", file(1, {}));
        resetArduinoReferenceForTests({a, b, c});
        QCOMPARE(ids(referenceCommands()), QStringList{"good"});
    }

    // The first record with an id wins, and the standard file comes before the libraries, so
    // "delay" keeps its standard name. Entries that are not objects or have an empty id are
    // dropped. standardCommandCount still counts all 5 raw entries of the standard file, while
    // totalCommandCount counts the 3 records that remain.
    void duplicatesAndSummary()
    {
        const QString a = folder("dup");
        QJsonObject standard = file(1, {command("pinMode", "pinMode"), command("pinMode", "other"),
                                        QJsonValue("not an object"), command("", "noid"), command("delay", "delay")});
        standard.insert("sourceIndex", QJsonObject{{"pages", 42}});
        writeJson(a + "/standard.json", standard);
        writeJson(a + "/libraries.json",
                  file(1, {command("delay", "fromLibrary"), command("Servo.write", "servo.write", "method")}));
        // Extra keys from this file pass into the summary, but computed ones take precedence:
        // "available" ends up true in place of the text stored here.
        writeJson(a + "/coverage.json", QJsonObject{{"note", "kept"}, {"available", "overwritten"}});
        resetArduinoReferenceForTests({a});
        QCOMPARE(ids(referenceCommands()), QStringList({"pinMode", "delay", "Servo.write"}));
        QCOMPARE(referenceCommand("delay").value("name"), QJsonValue("delay"));
        QCOMPARE(referenceCommand("nope"), QJsonObject());
        const QJsonObject summary = referenceSummary();
        QCOMPARE(summary.value("standardCommandCount"), QJsonValue(5));
        QCOMPARE(summary.value("standardReferencePages"), QJsonValue(42));
        QCOMPARE(summary.value("totalCommandCount"), QJsonValue(3));
        QCOMPARE(summary.value("available"), QJsonValue(true));
        QCOMPARE(summary.value("note"), QJsonValue("kept"));
    }

    // With no usable folder the three queries return empty values instead of failing.
    void nothingFoundLeavesItEmpty()
    {
        resetArduinoReferenceForTests({folder("none")});
        QCOMPARE(referenceCommands(), QJsonArray());
        QCOMPARE(referenceSummary(), QJsonObject());
        QCOMPARE(referenceCompletionEntries(), QJsonArray());
    }

    // Records with the same name merge into one entry that keeps the id and kind of the first. For
    // "f" the signatures S1, S2 and S1 become S1 and S2; the library and constructor records add
    // nothing, and the record without a name is skipped. Where a record has its own overloads they
    // replace its signature, so "own" starts with X, not X0, and then gains S2.
    void completionMerges()
    {
        const QString a = folder("completion");
        QJsonObject own = command("own", "own", "function", "X0");
        own.insert("overloads", QJsonArray{"X"});
        writeJson(a + "/standard.json",
                  file(1, {command("f1", "f", "function", "S1"), command("lib", "Servo", "library"),
                           command("f2", "f", "method", "S2"), command("f3", "f", "function", "S1"),
                           command("ctor", "f", "constructor", "S9"), own, command("own2", "own", "function", "S2"),
                           command("anon", "")}));
        writeJson(a + "/libraries.json", file(1, {}));
        resetArduinoReferenceForTests({a});
        const QJsonArray entries = referenceCompletionEntries();
        QCOMPARE(entries.size(), 2);
        const QJsonObject f = entries.at(0).toObject();
        QCOMPARE(f.value("referenceId"), QJsonValue("f1"));
        QCOMPARE(f.value("kind"), QJsonValue("function"));
        QCOMPARE(f.value("overloads"), QJsonValue(QJsonArray{"S1", "S2"}));
        const QJsonObject o = entries.at(1).toObject();
        QCOMPARE(o.value("overloads"), QJsonValue(QJsonArray{"X", "S2"}));
        // Libraries are left out of completion only; the record itself is still in the command
        // list.
        QVERIFY(ids(referenceCommands()).contains("lib"));
        // The records themselves stay as stored.
        QVERIFY(!referenceCommand("f1").contains("overloads"));
    }

    // Pins the size and order of the built-in groups, so adding or moving a command there means
    // changing these numbers too.
    void basicGroups()
    {
        const QList<BasicCommandGroup> &groups = basicCommandGroups();
        QCOMPARE(groups.size(), 5);
        QCOMPARE(groups.first().title, QString("Скетч"));
        QCOMPARE(groups.at(1).names.size(), 9);
        QCOMPARE(groups.last().names.last(), QString("Serial.write"));
    }

    void shippedReferenceCoversTheBasicGroups()
    {
        // The installation's files: every basic command has a record with a signature.
        resetArduinoReferenceForTests({QStringLiteral(KV_SOURCE_DIR "/resources/arduino/reference")});
        QCOMPARE(referenceSummary().value("available"), QJsonValue(true));
        QHash<QString, QJsonObject> byName;
        // Where several records share a name the later one replaces the earlier, so the signature
        // checked below is that of the last record.
        for (const QJsonValue &v : referenceCommands())
            byName.insert(v.toObject().value("name").toString(), v.toObject());
        for (const BasicCommandGroup &g : basicCommandGroups()) {
            for (const QString &name : g.names) {
                QVERIFY2(byName.contains(name), qPrintable(name));
                QVERIFY2(!byName.value(name).value("signature").toString().isEmpty(), qPrintable(name));
            }
        }
    }

    // The helper serves as the yardstick for shippedParametersHaveTexts(), so it is tested by
    // itself. "void" alone means no parameters, and a default value does not change the count.
    void signatureParameterCount_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << "void detach()" << 0;
        QTest::newRow("void") << "size_t println(void)" << 0;
        QTest::newRow("names") << "void pinMode(uint8_t pin, uint8_t mode)" << 2;
        QTest::newRow("types only, default") << "size_t print(int, int = DEC)" << 2;
        QTest::newRow("function pointer") << "void attachInterrupt(uint8_t n, void (*f)(int, int), int mode)" << 3;
    }
    void signatureParameterCount()
    {
        QFETCH(QString, signature);
        QFETCH(int, count);
        // The leading :: is needed because inside the class the plain name means this test slot,
        // not the helper.
        QCOMPARE(::signatureParameterCount(signature), count);
    }

    // Every parameter a shipped record lists is named and says what it is;
    // the records of the libraries the studio simulates itself (Servo, for
    // the robots' servos and the circuit's) describe every parameter.
    void shippedParametersHaveTexts()
    {
        resetArduinoReferenceForTests({QStringLiteral(KV_SOURCE_DIR "/resources/arduino/reference")});
        // Adding a library name here holds its records to the stricter rule below, where the
        // number of listed parameters must match the signature.
        const QSet<QString> simulated{QStringLiteral("Servo")};
        int described = 0;
        for (const QJsonValue &v : referenceCommands()) {
            const QJsonObject record = v.toObject();
            const QString id = record.value("id").toString();
            const QJsonArray parameters = record.value("parameters").toArray();
            for (const QJsonValue &p : parameters) {
                const QJsonObject parameter = p.toObject();
                QVERIFY2(!parameter.value("name").toString().trimmed().isEmpty(), qPrintable(id));
                // Names and descriptions are trimmed first, so a text made of spaces counts as
                // missing. On failure the message gives the record's id and the parameter.
                QVERIFY2(!parameter.value("description").toString().trimmed().isEmpty(),
                         qPrintable(id + ": " + parameter.value("name").toString()));
                ++described;
            }
            // The record of the library itself is exempt, since it stands for the library and not
            // for a call with parameters.
            if (simulated.contains(record.value("library").toString()) && record.value("kind") != QJsonValue("library"))
                QVERIFY2(parameters.size() == ::signatureParameterCount(record.value("signature").toString()),
                         qPrintable(id));
        }
        // Without this the test would pass when no record lists any parameters, because the loops
        // above would then check nothing.
        QVERIFY(described > 0);
    }
};

// No window system is needed for these tests, so they run under a QCoreApplication. The moc output
// is included last, once the class it refers to is complete.
QTEST_GUILESS_MAIN(TestArduinoReference)
#include "tst_arduinoreference.moc"
