#pragma once

// The EV3 brick of the robot selected on the 2D page: its picture, the
// 178 x 128 screen from the robot's telemetry, the status light and the six
// buttons (bits Up 1, Enter 2, Down 4, Right 8, Left 16, Back 32), pressed
// with the mouse or the keys. A double click on the screen opens an
// enlarged copy of it.

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>

#include <array>

#include "simulation/ButtonPanel.h"

class QDialog;
class QPainter;

namespace studio {

class ScreenZoomView;

class BrickWidget : public ButtonPanel
{
    Q_OBJECT
public:
    explicit BrickWidget(QWidget *parent = nullptr);
    ~BrickWidget() override;

    void setTelemetry(const QJsonObject &telemetry);
    QJsonObject telemetry() const { return m_telemetry; }
    int robotId() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The screen in widget coordinates.
    QRectF screenRect() const;
    // The brick picture's rectangle in the widget.
    QRectF brickRect() const;
    // The screen as the telemetry describes it: ink on transparent paper.
    QImage renderScreen() const;
    int buttonAt(const QPointF &point) const override;
    int buttonForKey(int key) const override;
    bool isOverScreen(const QPointF &point) const;
    bool hasPicture() const { return !m_picture.isNull(); }
    QDialog *zoomDialog() const;

    // The button shapes in the picture's 960 x 1280 coordinates.
    static QPainterPath buttonShape(int bit);

public slots:
    void showScreenZoom();

protected:
    void paintEvent(QPaintEvent *event) override;
    std::span<const int> buttonOrder() const override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPointF toPicture(const QPointF &point, bool *inside) const;
    // Steps of paintEvent: the brick's picture (scaled once per size) in
    // widget coordinates; the status light and the screen in the picture's.
    void paintPicture(QPainter &p, const QRectF &b) const;
    void paintStatusLight(QPainter &p) const;
    void paintScreen(QPainter &p) const;
    // The status light in `colour` with the fill, wide and narrow alphas.
    void drawStatusLight(QPainter &p, const QColor &colour, const std::array<int, 3> &alphas) const;

    QJsonObject m_telemetry;
    QImage m_picture;
    QPointer<QDialog> m_zoomDialog;
    QPointer<ScreenZoomView> m_zoomView;
    QPainterPath m_lightPath;
    mutable QImage m_scaledPicture; // the picture at the brick's current size
    // The screen as last drawn, kept until its frame, text items or size change.
    mutable QImage m_screenImage;
    mutable QJsonValue m_screenFrameKey;
    mutable QJsonValue m_screenItemsKey;
    mutable QSize m_screenSizeKey;
    // The status light as drawn, by colour, alphas and device transform.
    struct LightImage
    {
        QRgb colour;
        std::array<int, 3> alphas;
        QTransform transform;
        QRect area;
        QImage image;
    };
    static constexpr int kLightImages = 96;
    mutable QList<LightImage> m_lightImages;
};

// The zoom window's view: the screen enlarged by a whole factor of at least 2.
class ScreenZoomView : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenZoomView(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    QSize sizeHint() const override { return {566, 416}; }
    QSize minimumSizeHint() const override { return {388, 288}; }
    // Device pixels per screen pixel at the view's current size.
    int scale() const;
    static int scaleFor(const QSize &size, double devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace studio
