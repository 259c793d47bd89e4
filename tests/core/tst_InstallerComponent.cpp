/*
 * Checks how installed components are worked out from an installer ini file and from marker files
 * on disk. A component is one bit of an unsigned number, and some bits are groups standing for
 * several narrower components. The folder-based tests build a temporary installation tree and
 * query it, with separate expectations for no usable ini, an older schema and schema 2. The
 * remaining tests fix the mapping from controllers to components, groups and markers, and the
 * install hint with its translation.
 */
#include "core/InstallerComponent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace studio;

namespace {

// Paths are relative to the installation root. A marker must be a regular file; the rows that
// create a folder with the same path expect it not to count.
const QString kEv3Marker = "runtime/brick/CMakeLists.txt";
const QString kQueltaMarker = "runtime/quelta/transport/usb_bridge.py";
const QString kSimulatorMarker = "resources/simulator3d/index.html";
const QString kVexMarker = "resources/blocks/vex-catalog.js";

// A temporary installation root. QTemporaryDir deletes the tree when the object goes out of scope,
// so each row starts from an empty folder. The methods are const because they change the disk and
// not the member.
class Folder
{
public:
    QDir dir() const { return QDir(m_dir.path()); }
    // QVERIFY returns only from this helper: a failed open marks the test as failed, but the
    // calling test function goes on.
    void file(const QString &relative, const QByteArray &data = "x") const
    {
        // QFile does not create directories, so the parents of a nested marker must exist before
        // the open. For a bare file name the path is a dot and nothing new is made.
        QDir(m_dir.path()).mkpath(QFileInfo(relative).path());
        QFile f(m_dir.filePath(relative));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void folder(const QString &relative) const { QVERIFY(QDir(m_dir.path()).mkpath(relative)); }

private:
    QTemporaryDir m_dir;
};

// An empty argument leaves its key out altogether, which is how the rows express a missing schema
// or a missing selection.
QByteArray ini(const QString &schema, const QString &selected)
{
    QByteArray text = "[Components]\n";
    if (!schema.isEmpty())
        text += "Schema=" + schema.toUtf8() + "\n";
    if (!selected.isEmpty())
        text += "Selected=" + selected.toUtf8() + "\n";
    return text;
}

// Single bits from 1 up to 16384. installedComponents asks about each of them, so a row has to
// list group bits as well as narrow ones, and a component reported by mistake fails too.
const QList<unsigned> kAll{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};

} // namespace

class InstallerComponentTest : public QObject
{
    Q_OBJECT
private slots:
    void iniLookupOrder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("expected");
        // With no ini on disk a path is still returned, the first candidate, so callers must not
        // take the result as proof that the file exists.
        QTest::newRow("none") << QStringList{} << QStringList{} << "Kelvaris.install.ini";
        QTest::newRow("first wins") << QStringList{"KelvarisBeta.install.ini", "Kelvaris.install.ini"} << QStringList{}
                                    << "Kelvaris.install.ini";
        QTest::newRow("beta before alpha") << QStringList{"KelvarisAlpha.install.ini", "KelvarisBeta.install.ini"}
                                           << QStringList{} << "KelvarisBeta.install.ini";
        QTest::newRow("alpha alone") << QStringList{"KelvarisAlpha.install.ini"} << QStringList{}
                                     << "KelvarisAlpha.install.ini";
        // An entry with the preferred name does not stop the search when it is a folder; the
        // lookup moves on to the next file.
        QTest::newRow("folder skipped") << QStringList{"KelvarisAlpha.install.ini"}
                                        << QStringList{"Kelvaris.install.ini"} << "KelvarisAlpha.install.ini";
    }
    void iniLookupOrder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        Folder f;
        for (const QString &name : files)
            f.file(name);
        for (const QString &name : folders)
            f.folder(name);
        QCOMPARE(installIniPath(f.dir()), f.dir().filePath(expected));
    }

    // Each row gives the ini text, the markers to create as files, those to create as folders, and
    // the exact set of bits expected as installed.
    void installedComponents_data()
    {
        QTest::addColumn<QByteArray>("iniText"); // empty: no ini file
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<QStringList>("markerFolders");
        QTest::addColumn<QList<unsigned>>("installed");

        // Without an ini everything counts as installed even though no marker exists, except
        // 16384, which is reported only when its own marker file is there.
        QTest::newRow("no ini, no markers")
            << QByteArray() << QStringList{} << QStringList{}
            << QList<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
        QTest::newRow("no ini, VEX marker") << QByteArray() << QStringList{kVexMarker} << QStringList{} << kAll;
        QTest::newRow("VEX marker is a folder")
            << QByteArray() << QStringList{} << QStringList{kVexMarker}
            << QList<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
        // In the older schema a selected group covers its members: 1 brings in 16, 32 and 64 once
        // the group's marker is found. A missing schema is read the same way.
        QTest::newRow("old installer, LEGO group")
            << ini("1", "1") << QStringList{kEv3Marker} << QStringList{} << QList<unsigned>{1, 16, 32, 64};
        QTest::newRow("old installer without schema, LEGO group")
            << ini("", "1") << QStringList{kEv3Marker} << QStringList{} << QList<unsigned>{1, 16, 32, 64};
        QTest::newRow("old installer, group marker is a folder")
            << ini("1", "1") << QStringList{} << QStringList{kEv3Marker} << QList<unsigned>{};
        // 9 is 8 + 1, so both groups are selected, and each needs its marker. Group 8 also brings
        // in 2048.
        QTest::newRow("old installer, LEGO and 3D") << ini("1", "9") << QStringList{kEv3Marker, kSimulatorMarker}
                                                    << QStringList{} << QList<unsigned>{1, 8, 16, 32, 64, 2048};
        // 20 would be 16 + 4 as bits, but the older schema treats this value as a full
        // installation. Markers are not required then, and 16384 still is not included. Text that
        // is not a number has the same effect.
        QTest::newRow("old installer, 20 means everything")
            << ini("1", "20") << QStringList{} << QStringList{}
            << QList<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
        QTest::newRow("old installer, not a number means everything")
            << ini("0", "lots") << QStringList{} << QStringList{}
            << QList<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
        // Schema 2 selects narrow components directly. Group 1 is reported as installed because
        // its member 16 is, while 32 and 64 are not.
        QTest::newRow("schema 2, EV3") << ini("2", "16") << QStringList{kEv3Marker} << QStringList{}
                                       << QList<unsigned>{1, 16};
        QTest::newRow("schema 2, EV3 marker is a folder")
            << ini("2", "16") << QStringList{} << QStringList{kEv3Marker} << QList<unsigned>{};
        // 17 is 16 + 1, and the group bit 1 is not allowed in schema 2. The whole selection is
        // rejected, so even 16 with its marker present is not installed.
        QTest::newRow("schema 2, group bit spoils all")
            << ini("2", "17") << QStringList{kEv3Marker} << QStringList{} << QList<unsigned>{};
        // 32784 is 32768 + 16. One bit outside the known range rejects the selection as a whole
        // instead of being masked off.
        QTest::newRow("schema 2, bit above VEX spoils all")
            << ini("2", "32784") << QStringList{kEv3Marker} << QStringList{} << QList<unsigned>{};
        // Here schema 2 differs from the older one: an unreadable or missing selection means
        // nothing is installed, not everything.
        QTest::newRow("schema 2, not a number")
            << ini("2", "x") << QStringList{kEv3Marker} << QStringList{} << QList<unsigned>{};
        QTest::newRow("schema 2, missing selection")
            << ini("2", "") << QStringList{kEv3Marker} << QStringList{} << QList<unsigned>{};
        // 2056 is 2048 + 8. One simulator marker is enough for both.
        QTest::newRow("schema 2, water and 3D")
            << ini("2", "2056") << QStringList{kSimulatorMarker} << QStringList{} << QList<unsigned>{8, 2048};
        QTest::newRow("schema 2, Quelta W2 only")
            << ini("2", "256") << QStringList{kQueltaMarker} << QStringList{} << QList<unsigned>{2, 256};
        QTest::newRow("schema 2 with VEX marker")
            << ini("2", "16384") << QStringList{} << QStringList{} << QList<unsigned>{};
        // An ini that cannot be understood falls back to the rule for no ini at all, not to an
        // empty selection.
        QTest::newRow("damaged ini reads as absent")
            << QByteArray("\xff\xfe[Comp\nSelected==\x01") << QStringList{} << QStringList{}
            << QList<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
        // The text before the padding is a valid schema 2 selection of 16 alone, and the marker
        // exists. The result still lists everything but 16384, which shows that the size check
        // comes before the content is used.
        QTest::newRow("oversized ini reads as absent")
            << (ini("2", "16") + QByteArray(1024 * 1024, ';')) << QStringList{kEv3Marker} << QStringList{}
            << QList<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
    }
    void installedComponents()
    {
        QFETCH(QByteArray, iniText);
        QFETCH(QStringList, markers);
        QFETCH(QStringList, markerFolders);
        QFETCH(QList<unsigned>, installed);
        Folder f;
        if (!iniText.isEmpty())
            f.file("Kelvaris.install.ini", iniText);
        for (const QString &m : markers)
            f.file(m);
        for (const QString &m : markerFolders)
            f.folder(m);
        // The message gives the component number, since one row checks many bits and the condition
        // alone would not tell which one failed.
        for (unsigned c : kAll)
            QVERIFY2(isComponentInstalled(c, f.dir()) == installed.contains(c), qPrintable(QString::number(c)));
    }

    // Selections are schema 2 numbers: 2056 is 2048 + 8, and 2072 adds 16. In water mode the
    // controller must be a water controller but its own component need not be selected. Otherwise
    // the component of the requested controller is required too, so 2072 serves EV3 but not T2,
    // whose bit is 128.
    void simulation3D_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("water");
        QTest::addColumn<bool>("available");
        QTest::newRow("water EV3") << "2056"
                                   << "EV3" << true << true;
        QTest::newRow("water T2") << "2056"
                                  << "T2" << true << true;
        QTest::newRow("water UNO") << "2056"
                                   << "UNO" << true << true;
        QTest::newRow("water T3") << "2056"
                                  << "T3" << true << false;
        QTest::newRow("3D needs the controller") << "2056"
                                                 << "EV3" << false << false;
        QTest::newRow("3D with EV3") << "2072"
                                     << "EV3" << false << true;
        QTest::newRow("3D with EV3, asked for T2") << "2072"
                                                   << "T2" << false << false;
    }
    void simulation3D()
    {
        QFETCH(QString, selected);
        QFETCH(QString, controller);
        QFETCH(bool, water);
        QFETCH(bool, available);
        Folder f;
        f.file("Kelvaris.install.ini", ini("2", selected));
        f.file(kSimulatorMarker);
        f.file(kEv3Marker);
        // isSimulation3DAvailable takes no folder, so the test root has to be set globally before
        // the call. Both marker files are present in each row, which leaves the selection,
        // controller and mode to decide the outcome.
        setInstallationDirectoryForTests(f.dir().path());
        QCOMPARE(isSimulation3DAvailable(controller, water), available);
        setInstallationDirectoryForTests(QString());
    }

    // Names are matched exactly and with case. Anything not recognised, including an empty name
    // and t2, falls back to 16, the EV3 component, and so to group 1.
    void controllersAndGroups_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<unsigned>("component");
        QTest::addColumn<unsigned>("group");
        QTest::newRow("EV3") << "EV3" << 16u << 1u;
        QTest::newRow("NXT") << "NXT" << 32u << 1u;
        QTest::newRow("SPIKE") << "SPIKE" << 64u << 1u;
        QTest::newRow("T2") << "T2" << 128u << 2u;
        QTest::newRow("W2") << "W2" << 256u << 2u;
        QTest::newRow("T3") << "T3" << 512u << 2u;
        QTest::newRow("UNO") << "UNO" << 1024u << 4u;
        // Both IQ controllers share one component, which has no wider group and is therefore its
        // own.
        QTest::newRow("IQ1") << "IQ1" << 16384u << 16384u;
        QTest::newRow("IQ2") << "IQ2" << 16384u << 16384u;
        QTest::newRow("W1") << "W1" << 16u << 1u;
        QTest::newRow("R4") << "R4" << 16u << 1u;
        QTest::newRow("empty") << "" << 16u << 1u;
        QTest::newRow("lower case") << "t2" << 16u << 1u;
    }
    void controllersAndGroups()
    {
        QFETCH(QString, controller);
        QFETCH(unsigned, component);
        QFETCH(unsigned, group);
        QCOMPARE(componentForController(controller), component);
        QCOMPARE(componentGroup(component), group);
    }

    // A value that is no known component passes through componentGroup unchanged, as 12345 does,
    // while componentMarkerFile returns an empty string for one, as it does for 3.
    void groupsAndMarkers()
    {
        QCOMPARE(componentGroup(2048), 8u);
        QCOMPARE(componentGroup(4096), 4u);
        QCOMPARE(componentGroup(8192), 4u);
        QCOMPARE(componentGroup(12345), 12345u);
        QCOMPARE(componentMarkerFile(8), kSimulatorMarker);
        QCOMPARE(componentMarkerFile(32), QString("runtime/nxt/nxc_runtime.h"));
        QCOMPARE(componentMarkerFile(64), QString("runtime/spike/ble_bridge.py"));
        QCOMPARE(componentMarkerFile(4), QString("arduino-sdk/KELVARIS_BUNDLED_SDK.json"));
        QCOMPARE(componentMarkerFile(3), QString());
        QVERIFY(isWaterController("EV3") && isWaterController("T2") && isWaterController("UNO"));
        QVERIFY(!isWaterController("T3") && !isWaterController("ev3"));
        QCOMPARE(simulatorComponentFlag(true), 2048u);
        QCOMPARE(simulatorComponentFlag(false), 8u);
    }

    // The expected texts are the untranslated source strings. An unknown component such as 3 still
    // gives a sentence, with nothing between the quotation marks.
    void installHints()
    {
        QCOMPARE(componentInstallHint(2048), QString("Установи компонент «Аквароботы» через установщик Kelvaris."));
        QCOMPARE(componentInstallHint(4), QString("Установи компонент «Arduino — схемы» через установщик Kelvaris."));
        QCOMPARE(componentInstallHint(3), QString("Установи компонент «» через установщик Kelvaris."));

        // The hint goes through the installed translators.
        class Fake : public QTranslator
        {
        public:
            // Answers any text in the one context with a fixed template and returns a null string
            // elsewhere, which Qt takes as no translation. The expected result shows that the
            // component name is put into %1 after the template has been translated.
            QString translate(const char *context, const char *source, const char *, int) const override
            {
                if (QByteArray(context) == "InstalledComponents")
                    return QStringLiteral("Install “%1”.");
                return {};
            }
            // A QTranslator with no loaded data reports itself as empty; the override makes this
            // one count as holding translations.
            bool isEmpty() const override { return false; }
        } fake;
        QCoreApplication::installTranslator(&fake);
        QCOMPARE(componentInstallHint(16384), QString("Install “VEX IQ”."));
        // The translator is a local object registered with the application, so it is removed here,
        // before it goes out of scope.
        QCoreApplication::removeTranslator(&fake);
    }
};

QTEST_GUILESS_MAIN(InstallerComponentTest)
#include "tst_InstallerComponent.moc"
