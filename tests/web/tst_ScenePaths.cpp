// Program paths of the 3D project state made relative for saving and
// resolved for loading; files of the page's temporary folder adopted; the
// asset references of the state.
#include "web/ScenePaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace studio;

namespace {

// Feeds small JSON states to rewriteProjectPaths() and compares the returned state with the
// expected one. holder() builds the object that carries a program, a reference beside embedded
// "source" and "snapshot" entries, and pathOf() reads the path back out. The flag after the
// project folder picks the direction: true makes paths relative, false resolves them. Most calls
// pass no collector; scratchFilesAdopted() passes one and also checks the copies it records. The
// last test covers collectGlbReferences(), which fills a set given by the caller.
QJsonObject holder(const QString &path)
{
    return QJsonObject{
        {"reference", QJsonObject{{"path", path}, {"kind", "file"}}}, {"source", "x"}, {"snapshot", "y"}};
}

// A missing key at any level gives an empty string, so an empty result can mean an empty path or
// no reference at all.
QString pathOf(const QJsonValue &value)
{
    return value.toObject().value("reference").toObject().value("path").toString();
}

} // namespace

class ScenePathsTest : public QObject
{
    Q_OBJECT

private slots:
    // The embedded entries are dropped only when paths are made relative and the result is a
    // relative path; an outside or empty path keeps them, and so does each resolving row.
    void referencePaths_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("embeddedKept");
        QTest::newRow("inside made relative") << true << "/p/programs/a.cpp"
                                              << "programs/a.cpp" << false;
        QTest::newRow("outside stays absolute") << true << "/q/a.cpp"
                                                << "/q/a.cpp" << true;
        QTest::newRow("empty stays") << true << ""
                                     << "" << true;
        // A state that was already made relative comes out the same, so saving it again does no
        // harm to its paths.
        QTest::newRow("relative stays") << true << "programs/a.cpp"
                                        << "programs/a.cpp" << false;
        QTest::newRow("resolved") << false << "programs/a.cpp"
                                  << "/p/programs/a.cpp" << true;
        QTest::newRow("parent kept as written") << false << "../a.cpp"
                                                << "../a.cpp" << true;
        // Joined to /p this is /p/a/../../b, which cleans to /b, outside the project. It does not
        // begin with "..", so looking at the start of the path would not catch it.
        QTest::newRow("escape kept as written") << false << "a/../../b"
                                                << "a/../../b" << true;
        QTest::newRow("absolute stays when resolving") << false << "/q/a.cpp"
                                                       << "/q/a.cpp" << true;
        // "./" and "x/.." fall away, leaving programs/a.cpp, which is then put under /p.
        QTest::newRow("cleaned when resolving") << false << "programs/./x/../a.cpp"
                                                << "/p/programs/a.cpp" << true;
    }

    void referencePaths()
    {
        QFETCH(bool, relative);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(bool, embeddedKept);
        // The program sits in an object inside an array inside two more objects, so the rewrite
        // has to walk through both kinds of container to reach it.
        const QJsonObject state{
            {"options", QJsonObject{{"participants", QJsonArray{QJsonObject{{"program", holder(path)}}}}}}};
        const QJsonObject out = rewriteProjectPaths(state, "/p", relative, false, nullptr).toObject();
        const QJsonObject program =
            out["options"].toObject()["participants"].toArray().at(0).toObject()["program"].toObject();
        QCOMPARE(pathOf(program), expected);
        QCOMPARE(program["reference"].toObject()["kind"].toString(), QStringLiteral("file"));
        QCOMPARE(program.contains("source"), embeddedKept);
        QCOMPARE(program.contains("snapshot"), embeddedKept);
    }

    // The key "programReference" is handled like "reference", and here the "source" to drop is its
    // neighbour at the top level.
    void programReferenceToo()
    {
        const QJsonObject state{{"programReference", QJsonObject{{"path", "/p/b.py"}}}, {"source", "s"}};
        const QJsonObject out = rewriteProjectPaths(state, "/p", true, false, nullptr).toObject();
        QCOMPARE(out["programReference"].toObject()["path"].toString(), QStringLiteral("b.py"));
        QVERIFY(!out.contains("source"));
    }

    void otherPathsUntouched()
    {
        // Three things must survive unchanged: a "path" that is not inside a reference, everything
        // under "robotAssets" even where it holds a reference, and array items that are no
        // objects.
        const QJsonObject state{
            {"path", "/p/plain.cpp"},
            {"robotAssets", QJsonObject{{"m", QJsonObject{{"reference", QJsonObject{{"path", "/p/x"}}}}}}},
            {"items", QJsonArray{QJsonObject{{"path", "/p/y"}}, 3, "z"}}};
        QCOMPARE(rewriteProjectPaths(state, "/p", true, false, nullptr).toObject(), state);
        // A reference whose "path" is not a string is walked as an object.
        const QJsonObject odd{{"reference", QJsonObject{{"path", 7}, {"reference", QJsonObject{{"path", "/p/z"}}}}}};
        const QJsonObject out = rewriteProjectPaths(odd, "/p", true, false, nullptr).toObject();
        // The outer path is the number 7, so the walk goes on inside and turns the inner /p/z into
        // z.
        QCOMPARE(out["reference"].toObject()["reference"].toObject()["path"].toString(), QStringLiteral("z"));
    }

    void scratchFilesAdopted()
    {
        QTemporaryDir scratch;
        QTemporaryDir project;
        QDir root(scratch.path());
        QVERIFY(root.mkpath("scene-12") && root.mkpath("other"));
        for (const char *name : {"scene-12/main.cpp", "other/main.cpp"}) {
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("int main(){}\n");
        }
        // The link's own name begins with "scene-", so only its being a link can keep it from
        // being adopted.
        QVERIFY(QFile::link(root.filePath("scene-12/main.cpp"), root.filePath("scene-link.cpp")));
        QMap<QString, QString> copies;
        // The folder is given in canonical form because the temporary path may itself run through
        // a link. The collector writes into copies through a pointer, so the map has to outlive
        // it.
        SnapshotCollector collector{QFileInfo(scratch.path()).canonicalFilePath(), &copies};

        const QString adopted = root.filePath("scene-12/main.cpp");
        QCOMPARE(pathOf(rewriteProjectPaths(holder(adopted), project.path(), true, false, &collector)),
                 QStringLiteral("programs/3d/scene-12/main.cpp"));
        // The key is the new path inside the project, the value the real file to copy from.
        QCOMPARE(copies.value("programs/3d/scene-12/main.cpp"), QFileInfo(adopted).canonicalFilePath());

        // Not under "scene-", or a link: not adopted, and outside the project it stays absolute.
        for (const QString &name : {QStringLiteral("other/main.cpp"), QStringLiteral("scene-link.cpp")}) {
            const QString path = root.filePath(name);
            QCOMPARE(pathOf(rewriteProjectPaths(holder(path), project.path(), true, false, &collector)), path);
        }
        QCOMPARE(snapshotReference(collector, root.filePath("scene-missing.cpp")), QString());
        // Still only the first file: the refused and missing ones left no entry behind.
        QCOMPARE(copies.size(), 1);
    }

    void glbReferences()
    {
        // "car" appears twice but counts once, the empty name is left out, "boat" is found one
        // level deeper, and "hidden" is ignored because it lies under "robotAssets".
        const QJsonObject state{
            {"options",
             QJsonObject{{"participants", QJsonArray{QJsonObject{{"glbRef", "car"}}, QJsonObject{{"glbRef", "car"}},
                                                     QJsonObject{{"glbRef", ""}},
                                                     QJsonObject{{"model", QJsonObject{{"glbRef", "boat"}}}}}}}},
            {"robotAssets", QJsonObject{{"car", QJsonObject{{"glbRef", "hidden"}}}}}};
        QSet<QString> references;
        collectGlbReferences(state, references);
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(references, (QSet<QString>{"car", "boat"}));
    }
};

QTEST_GUILESS_MAIN(ScenePathsTest)
#include "tst_ScenePaths.moc"
