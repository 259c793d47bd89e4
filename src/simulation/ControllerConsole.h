#pragma once

// The view of a simulated controller that is not an EV3 brick: a Quelta
// controller, an NXT brick, a SPIKE hub or a VEX IQ brain. It shows the
// controller's picture with its screen (or the SPIKE light matrix) and
// buttons, pressed with the mouse or the keys (bits Enter 2, Right 8,
// Left 16, Back 32), and an enlarged copy of the screen on double click.

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include "simulation/ButtonPanel.h"

class QDialog;
class QLabel;
class QPainter;

namespace studio {

class ControllerConsole : public ButtonPanel
{
    Q_OBJECT
public:
    explicit ControllerConsole(QWidget *parent = nullptr);
    ~ControllerConsole() override;

    void setTelemetry(const QJsonObject &telemetry, const QImage &screen);
    QJsonObject telemetry() const { return m_telemetry; }
    int robotId() const;
    QString controllerModel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Geometry in widget coordinates, from the model's layout in picture pixels.
    QRectF pictureRect() const;
    QRectF displayRect() const;
    QRectF buttonRect(int bit) const;
    QRectF pictureSourceRect() const;
    QRectF displaySourceRect() const;
    QRectF buttonSourceRect(int bit) const;
    QRectF mapFromPicture(const QRectF &rect) const;
    int buttonAt(const QPointF &point) const override;
    int buttonForKey(int key) const override;
    static QString buttonHint(int bit);

    // The controller's screen as one image (5 x 5 for SPIKE).
    QImage displayImage() const;

    QString pictureName() const { return m_pictureName; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QDialog *displayZoom() const;
    QLabel *displayZoomLabel() const;

public slots:
    void showDisplayZoom();

protected:
    void paintEvent(QPaintEvent *event) override;
    std::span<const int> buttonOrder() const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    enum class Model { Vex, Spike, Nxt, W2, Quelta };
    Model model() const;
    void refreshDisplayZoom();
    QString generalToolTip() const;
    // Steps of paintEvent: the drawn Vex controller, the controller's picture
    // (scaled once per size), the hub's LED matrix and status light.
    void paintVexBody(QPainter &p, const QRectF &pr) const;
    void paintPicture(QPainter &p, const QRectF &pr);
    void paintSpikeLights(QPainter &p, const QImage &screen, const QRectF &d) const;

    QJsonObject m_telemetry;
    QImage m_screen;
    // displayImage as last made and the telemetry values it was made from.
    QImage makeDisplayImage() const;
    mutable QImage m_display;
    mutable QJsonArray m_displayKey;
    mutable qint64 m_displayScreenKey = 0;
    QImage m_picture;
    QImage m_scaledPicture; // the shown part at the current size
    QString m_pictureName;
    QPointer<QDialog> m_zoomWindow;
    QPointer<QLabel> m_zoomLabel;
};

} // namespace studio
