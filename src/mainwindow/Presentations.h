#pragma once

// Slide decks: their numbers and titles, the slide list of a deck folder,
// and the viewer window.

#include "core/RobotKinds.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QStringList>

class QLabel;
class QPushButton;

namespace studio {

// LEGO (EV3, NXT, SPIKE) 2, Quelta 3, Arduino 4, VEX 6, Other 0.
int presentationForPlatform(RobotPlatform platform);
// The deck of a stored "platform" key ("ev3" 2, "quelta" 3, "arduino" 4, "vex" 6); 0 for any other text.
int presentationForPlatform(const QString &platform);
// The deck's title; empty for a number outside 1..6.
QString presentationTitle(int deck);
// The deck's folder name ("overview", "lego" …); empty outside 1..6.
QString presentationFolderName(int deck);

// The slide files of a deck folder in plain name order: only regular files
// named "slide-N.jpg" that stay inside the folder and are at most
// kMaxSlideBytes long.
QStringList listSlideFiles(const QDir &folder);
constexpr qint64 kMaxSlideBytes = 16 * 1024 * 1024;

class PresentationSlide : public QWidget
{
    Q_OBJECT
public:
    explicit PresentationSlide(QWidget *parent);
    void setImage(const QString &path, bool stampVersion);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image;
    bool stampVersion = false;
};

class PresentationViewer : public QDialog
{
    Q_OBJECT
public:
    PresentationViewer(const QString &title, const QDir &folder, const QStringList &slideFiles, QWidget *parent);
    void showSlide(int index);
    void toggleFullScreen();
    int current() const { return currentIndex; }
    // The opening size for a screen's available size.
    static QSize initialSize(const QSize &available);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QDir folder;
    QStringList slideFiles;
    PresentationSlide *slide = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;
    QLabel *pageLabel = nullptr;
    QPushButton *fullScreenButton = nullptr;
    bool wasMaximized = false;
    int currentIndex = -1;
};

} // namespace studio
