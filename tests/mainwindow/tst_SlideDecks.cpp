// The shipped slide decks: every deck of the presentation menu has slides
// the viewer lists, 1920 x 1080 JPEGs with the version stamp's box free.
#include "mainwindow/Presentations.h"

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QtTest>

using namespace studio;

class SlideDecksTest : public QObject
{
    Q_OBJECT
private slots:
    void everyDeckShips_data()
    {
        QTest::addColumn<int>("deck");
        for (int deck = 1; deck <= 6; ++deck)
            QTest::newRow(qPrintable(presentationFolderName(deck))) << deck;
    }

    void everyDeckShips()
    {
        QFETCH(int, deck);
        const QDir folder(QStringLiteral(KV_STAGE_DIR "/resources/presentations/") + presentationFolderName(deck));
        const QStringList slides = listSlideFiles(folder);
        QVERIFY2(slides.size() >= 2, qPrintable(folder.path()));
        QCOMPARE(slides.first(), QStringLiteral("slide-1.jpg"));
        for (const QString &name : slides) {
            QImageReader reader(folder.filePath(name));
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(1920, 1080));
        }
        // the stamp's box on the first slide is one calm colour, so the
        // version's gradient blends in
        const QImage first(folder.filePath(slides.first()));
        const QColor left = first.pixelColor(184, 157), right = first.pixelColor(437, 157);
        QVERIFY(std::abs(left.lightness() - right.lightness()) < 12);
        QVERIFY(std::abs(left.hue() - right.hue()) < 12 || left.saturation() < 20);
        // not a blank picture
        QVERIFY(first.pixelColor(100, 100) != first.pixelColor(100, 900));
    }
};

QTEST_MAIN(SlideDecksTest)
#include "tst_SlideDecks.moc"
