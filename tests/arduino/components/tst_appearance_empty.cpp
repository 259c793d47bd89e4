// A first manifest of schema version 1 wins even when it lists nothing: the
// shipped one behind it is not read.
#include "arduino/components/ComponentAppearance.h"
#include "arduino/components/ComponentDefinition.h"

using namespace studio::arduino;

class AppearanceEmptyTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QFile manifest(dir.filePath("manifest.json"));
        QVERIFY(manifest.open(QIODevice::WriteOnly));
        manifest.write(R"({"schemaVersion": 1, "components": {}})");
        manifest.close();
        setAppearanceSearchFoldersForTesting({dir.path(), QStringLiteral(KV_ARDUINO_ARTWORK_DIR)});
    }

    void emptyManifestWins()
    {
        QVERIFY(appearanceLibrary().isEmpty());
        QVERIFY(!hasComponentImage("led"));
        QVERIFY(!componentDefinition("led")->listed);
        QVERIFY(componentDefinition("resistor")->listed);
        QCOMPARE(componentBounds("resistor"), builtInOutline("resistor").boundingRect().adjusted(-1, -1, 1, 1));
    }
};

QTEST_MAIN(AppearanceEmptyTest)
#include "tst_appearance_empty.moc"
