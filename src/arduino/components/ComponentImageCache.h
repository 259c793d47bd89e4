// A view's store of painted parts: each part's painting is kept as an image
// for the scale, sub-pixel place, state and painter settings it was painted
// with, so a frame in which a part did not change blits it instead of
// painting it again. A changed part (another state, level, zoom or place)
// finds no image and is painted anew; the least recently used images go once
// the byte budget is spent.
#pragma once

#include "arduino/components/ComponentDefinition.h"

#include <QJsonObject>
#include <QRect>
#include <QTransform>

#include <memory>

class QPainter;

namespace studio::arduino {

class ComponentImageCache
{
public:
    explicit ComponentImageCache(qsizetype budgetBytes = qsizetype(64) << 20);
    ~ComponentImageCache();
    ComponentImageCache(const ComponentImageCache &) = delete;
    ComponentImageCache &operator=(const ComponentImageCache &) = delete;

    // Paints as paintComponent does, through an image of the part's own size
    // blitted at whole device pixels. A burning part (its fire moves on every
    // frame) keeps the still part under the fire (the part and its scorch),
    // copies it in and paints only the fire over it; the last such frame is
    // kept with its fire time, for other parts of the same look and place
    // burning with that time and for repaints before the time moves on.
    // Painted directly: under
    // any painter such an image cannot stand for (not a raster engine, a
    // turn, shear or mirror, a device pixel ratio or window mapping, another
    // composition mode, partial opacity), and a part too large for one.
    void paint(QPainter *painter, const ComponentDefinition *definition, const QJsonObject &state, bool lightTheme,
               double level);
    void clear();

    qsizetype count() const;
    // Size of the kept images, in KiB.
    qsizetype keptKiB() const;
    // Paints since construction: blitted from a kept image, painted into a
    // new kept one, painted into one not kept, and painted directly.
    int hits() const { return m_hits; }
    int misses() const { return m_misses; }
    int transient() const { return m_transient; }
    int direct() const { return m_direct; }
    // Device rectangle of the last image blitted (empty after a direct
    // paint).
    QRect lastDeviceRect() const { return m_lastRect; }

    // Device extent of what paintComponent draws under the painter's
    // transform, pens and antialiasing included; empty when it draws nothing.
    static QRect paintedExtent(QPainter *painter, const ComponentDefinition *definition, const QJsonObject &state,
                               bool lightTheme, double level);

private:
    void paintBurning(QPainter *p, const ComponentDefinition *d, const QJsonObject &state, bool lightTheme,
                      double level);
    static QRect extentUnder(QPainter *like, const QTransform &transform, const ComponentDefinition *definition,
                             const QJsonObject &state, bool lightTheme, double level);
    static QRect burningExtent(QPainter *p, const QTransform &local, const ComponentDefinition *d,
                               const QJsonObject &state, bool lightTheme, double level);
    struct Store;
    std::unique_ptr<Store> m_store;
    int m_hits = 0;
    int m_misses = 0;
    int m_transient = 0;
    int m_direct = 0;
    QRect m_lastRect;
};

} // namespace studio::arduino
