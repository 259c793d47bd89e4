// Outline tracing of small alpha images: terminates, stays in its rectangle.
#include "arduino/components/ComponentAppearance.h"

#include <QImage>

#include <cstdlib>

using namespace studio::arduino;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both size bytes are required; each gives a side of 1 to 32 pixels.
    if (size < 2)
        return 0;
    const int w = 1 + data[0] % 32;
    const int h = 1 + data[1] % 32;
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    size_t at = 2;
    // Fills row by row; pixels beyond the input stay transparent.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++at)
            image.setPixel(x, y, qRgba(0, 0, 0, at < size ? data[at] : 0));
    const QRectF rect(-3, 2, 7 * w, 5 * h);
    const QPainterPath path = traceImageOutline(image, rect);
    // The slack of 1e-9 absorbs floating-point rounding at the edges, and an empty path is
    // accepted.
    if (!path.isEmpty() && !rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(path.boundingRect()))
        std::abort();
    return 0;
}
