#pragma once

// The step-by-step tour over the main window: dims the window, leaves a
// rounded window of light around the step's widget and points at it from a
// floating panel.

#include "core/Theme.h" // contrastRatio

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace studio {

// Where the panel goes: centred without a highlight, else the first of
// right, left, below, above (24 px off, pushed into the area) that keeps
// clear of the highlight grown by 4 px, or the one overlapping it least.
QRectF placeTourPanel(const QRectF &area, const QRectF &highlight, const QSizeF &panel);
// The text colour on an accent: white below grey value 136.
QString tourAccentTextColor(const QColor &accent);
// The arrow from the panel to the highlight; an empty line when they are
// less than 12 px apart.
QLineF tourArrow(const QRectF &panel, const QRectF &highlight);
// Whether a compositing manager owns _NET_WM_CM_S<n> for the X screen of
// DISPLAY; true where that cannot be asked (not X11), so the overlay keeps
// its own window there.
bool x11CompositorRunning();

class GuidedTour : public QWidget
{
    Q_OBJECT
public:
    struct Step
    {
        QPointer<QWidget> target;
        QString title;
        QString description;
        int highlightHeightLimit = 0;
    };

    // The platform name decides between a child widget (wayland, or X11
    // without a compositing manager, where a translucent window shows
    // black) and a frameless window of its own.
    explicit GuidedTour(QWidget *host, const QString &platformName = QString());

    void start(const QList<Step> &steps);
    void stop();
    void finish();
    void next();
    bool isActive() const { return !steps.isEmpty(); }
    int current() const { return currentIndex; }
    QRectF highlightRect() const { return highlight; }
    bool isTopLevelOverlay() const { return topLevel; }
    // Computes the position now instead of on the next turn of the loop.
    void reposition();
    // The last step's button text.
    static QString doneText();

signals:
    void finished();
    void disabled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The steps of the constructor.
    QPushButton *buildPanel();
    void connectControls(QPushButton *disable);
    void addShortcuts();
    void showCurrentStep();
    void chooseWindowKind();
    void applyStyle();
    QRectF computeHighlight() const;
    void previous();

    QString platform;
    bool styling = false;
    QPointer<QWidget> hostWindow;
    QPointer<QWidget> focusToRestore;
    QList<Step> steps;
    int currentIndex = 0;
    bool topLevel = false;
    QWidget *panel = nullptr;
    QLabel *progressLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *descriptionLabel = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;
    QTimer *repositionTimer = nullptr;
    QRectF highlight;
};

} // namespace studio
