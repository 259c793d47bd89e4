/*
 * Stores timed values per channel and paints them as lines over a sliding time window, with a
 * value axis, a legend and a CSV export. addSamples appends points and moves the latest time; each
 * paint derives the time axis and value range afresh from these, so nothing has to be invalidated.
 * The channel filter only hides: range, lines, legend and export skip hidden channels, while their
 * points go on being collected. For painting, points are mapped to pixels, thinned and then drawn
 * as segments.
 */
#include "simulation/GraphWidget.h"

#include "core/Localization.h"
#include "core/FileWrite.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace studio {

namespace {

constexpr double kLineTolerance = 0.1; // pixels

// Both palettes need the same six entries, because paintEvent picks one of them and indexes it
// modulo 6.
const char *const kLightColours[6] = {"#0873ba", "#926000", "#187840", "#c23558", "#7942b0", "#a34d1d"};
const char *const kDarkColours[6] = {"#58bfff", "#f6c85f", "#6fd6a1", "#f58a9c", "#bb9afa", "#eea56c"};

// QString::number writes a point as decimal separator whatever the locale, so a value cannot add a
// comma to the CSV row.
QString csvNumber(double v)
{
    return QString::number(v, 'g', 12);
}

// Squared distance of p from the segment a-b.
double segmentDistance2(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double length2 = d.x() * d.x() + d.y() * d.y();
    // t is the projection of p along a-b, clamped so that points beyond an end are measured to
    // that end. For a=(0,0), b=(2,0), p=(3,4), t is 6/4, clamped to 1, and the result is 1+16=17.
    // A segment of zero length would divide by zero, so it uses a itself.
    const double t =
        length2 > 0 ? std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / length2, 0.0, 1.0) : 0.0;
    const double x = p.x() - a.x() - t * d.x();
    const double y = p.y() - a.y() - t * d.y();
    return x * x + y * y;
}

// The polyline without the points that lie within `tolerance` pixels of the
// segment joining the points kept around them (Douglas-Peucker), so the
// stroke never strays from the full line by more than that. Runs of at most
// 256 points are simplified on their own, which bounds the work on any data.
QVector<QPointF> simplified(const QVector<QPointF> &line, double tolerance)
{
    const qsizetype n = line.size();
    if (n < 3)
        return line;
    constexpr qsizetype kRun = 256;
    std::vector<bool> keep(size_t(n), false);
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    // Neighbouring runs share their end point, which keeps the line unbroken: 600 points give
    // 0-256, 256-512 and 512-599. Run ends are kept unconditionally.
    for (qsizetype first = 0; first < n - 1; first += kRun) {
        const qsizetype last = std::min(n - 1, first + kRun);
        keep[size_t(first)] = keep[size_t(last)] = true;
        spans.push_back({first, last});
    }
    // An explicit stack takes the place of recursion. Each span either ends here or splits at its
    // farthest point, which is kept, and both halves are tested again.
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        // Starting below zero lets even a point exactly on the segment be chosen; at stays -1 when
        // the span has no inner points.
        double worst = -1;
        qsizetype at = -1;
        for (qsizetype i = first + 1; i < last; ++i) {
            const double d = segmentDistance2(line.at(i), line.at(first), line.at(last));
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (at >= 0 && !(worst <= tolerance * tolerance)) {
            keep[size_t(at)] = true;
            spans.push_back({first, at});
            spans.push_back({at, last});
        }
    }
    QVector<QPointF> out;
    for (qsizetype i = 0; i < n; ++i)
        if (keep[size_t(i)])
            out.append(line.at(i));
    return out;
}

} // namespace

GraphWidget::GraphWidget(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(450, 240);
}

bool GraphWidget::shown(const QString &name) const
{
    // Without a filter every channel is shown. Once setVisibleChannels has been called, an empty
    // set hides them all.
    return !m_filter || m_visible.contains(name);
}

void GraphWidget::addSamples(const QMap<QString, double> &values, double time)
{
    // The window follows the time of the last call, even when values is empty or a channel has
    // stopped reporting.
    m_latest = time;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // operator[] creates the list when a name appears for the first time. Beyond kMaxPoints
        // the oldest points are dropped from the front.
        QVector<QPointF> &list = m_series[it.key()];
        list.append(QPointF(time, it.value()));
        if (list.size() > kMaxPoints)
            list.remove(0, list.size() - kMaxPoints);
    }
    update();
}

void GraphWidget::clear()
{
    m_series.clear();
    m_latest = 0;
    // The filter goes too, so channels of the next run are all visible until setVisibleChannels is
    // called again.
    m_filter = false;
    m_visible.clear();
    update();
}

QStringList GraphWidget::channelNames() const
{
    // Hidden channels are included; the map keeps the names sorted.
    return m_series.keys();
}

void GraphWidget::setVisibleChannels(const QSet<QString> &names)
{
    m_visible = names;
    m_filter = true;
    update();
}

bool GraphWidget::exportCsv(const QString &path, QString *error) const
{
    // One row per point, grouped by channel, since channels need not share sample times. All
    // stored points are written, not just those in the painted window.
    QByteArray out("time_s,channel,value\n");
    for (auto it = m_series.constBegin(); it != m_series.constEnd(); ++it) {
        if (!shown(it.key()))
            continue;
        QString quoted = it.key();
        // Quotes inside a quoted CSV field are doubled, so the name a"b is written as "a""b".
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QByteArray name = (QLatin1Char('"') + quoted + QLatin1Char('"')).toUtf8();
        for (const QPointF &point : it.value())
            out += csvNumber(point.x()).toUtf8() + ',' + name + ',' + csvNumber(point.y()).toUtf8() + '\n';
    }
    return writeFileAtomically(path, out, error, false);
}

GraphWidget::Range GraphWidget::valueRange() const
{
    Range r;
    // Not clamped at zero as in axisStart: the test below is strict, and a sample at time 0 must
    // still count early in a run.
    const double from = m_latest - kWindow;
    for (auto it = m_series.constBegin(); it != m_series.constEnd(); ++it) {
        if (!shown(it.key()))
            continue;
        for (const QPointF &point : it.value()) {
            if (!(point.x() > from))
                continue;
            // The first point replaces the default 0 to 1 range, which would otherwise stretch the
            // result towards those values.
            if (r.empty) {
                r.min = r.max = point.y();
                r.empty = false;
            } else {
                r.min = std::min(r.min, point.y());
                r.max = std::max(r.max, point.y());
            }
        }
    }
    // A flat or nearly flat line gets a wider range, which also keeps paintEvent from dividing by
    // zero. A constant 5 becomes 4.5 to 5.5 and, with the 8% padding, 4.42 to 5.58.
    if (r.max - r.min < 1) {
        r.max += 0.5;
        r.min -= 0.5;
    }
    const double pad = 0.08 * (r.max - r.min);
    r.max += pad;
    r.min -= pad;
    return r;
}

double GraphWidget::axisStart() const
{
    // Together with axisEnd this shows 0 to 20 s until the run passes 20 s, then slides: at 35 s
    // the axis is 15 to 35. The span therefore stays positive for the division in paintEvent.
    return std::max(0.0, m_latest - kWindow);
}

double GraphWidget::axisEnd() const
{
    return std::max(kWindow, m_latest);
}

void GraphWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    // The margins leave 60 pixels for value labels on the left, 25 on the right, and 43 below for
    // the times and the legend.
    const QRectF plot(60, 22, width() - 85, height() - 65);
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    const Range range = valueRange();
    const double t0 = axisStart(), t1 = axisEnd();
    for (int i = 0; i <= 5; ++i) {
        const double y = plot.top() + plot.height() * i / 5.0;
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(pal.color(QPalette::Text));
        // Grid lines run from top to bottom, so the labels count down from the maximum.
        const double value = range.max - (range.max - range.min) * i / 5.0;
        p.drawText(QRectF(0, y - 8, 53, 18), Qt::AlignRight | Qt::AlignTop, QString::number(value, 'g', 4));
    }
    const bool light = pal.color(QPalette::Base).lightness() > 128;
    const char *const *colours = light ? kLightColours : kDarkColours;
    p.save();
    p.setClipRect(plot.adjusted(-1, -1, 1, 1));
    // Counts shown channels only, so a channel's colour can change with the filter. The legend
    // loop must skip the same channels in the same order to match.
    int counter = 0;
    for (auto it = m_series.constBegin(); it != m_series.constEnd(); ++it) {
        if (!shown(it.key()))
            continue;
        QVector<QPointF> line;
        line.reserve(it.value().size());
        for (const QPointF &point : it.value()) {
            if (point.x() < t0)
                continue;
            line.append(QPointF(plot.left() + plot.width() * (point.x() - t0) / (t1 - t0),
                                plot.bottom() - plot.height() * (point.y() - range.min) / (range.max - range.min)));
        }
        // Several points share a pixel column: points within a tenth of a
        // pixel of the line through their neighbours change nothing one
        // can see and are left out. The rest is drawn as separate
        // segments: with opaque colours and square caps that looks the
        // same as one stroked path, and the raster engine draws it about
        // five times faster (no joins to fill).
        line = simplified(line, kLineTolerance);
        QVector<QLineF> segments;
        segments.reserve(line.size());
        for (qsizetype i = 1; i < line.size(); ++i)
            segments.append(QLineF(line.at(i - 1), line.at(i)));
        p.setPen(QPen(QColor(colours[counter % 6]), 1.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawLines(segments);
        ++counter;
    }
    p.restore();
    // Restarted for the legend, which walks the channels as the line loop did.
    counter = 0;
    double x = 65;
    const QFontMetricsF metrics(font());
    for (auto it = m_series.constBegin(); it != m_series.constEnd(); ++it) {
        if (!shown(it.key()))
            continue;
        // Names that would start too far right are left out of the legend, although their lines
        // are drawn.
        if (x >= width() - 139)
            break;
        p.setPen(QColor(colours[counter % 6]));
        p.drawText(QPointF(x, height() - 12), it.key());
        ++counter;
        x += metrics.horizontalAdvance(it.key()) + 22;
    }
    p.setPen(pal.color(QPalette::Text));
    p.drawText(plot.bottomLeft() + QPointF(0, 20), QString::number(t0, 'f', 1) + QStringLiteral(" s"));
    p.drawText(plot.bottomRight() + QPointF(-40, 20), QString::number(t1, 'f', 1) + QStringLiteral(" s"));
    // Also appears when channels have data but all of it is hidden or older than the window.
    if (range.empty)
        p.drawText(plot, Qt::AlignCenter, Localization::tr("Данные появятся после запуска программы"));
}

} // namespace studio
