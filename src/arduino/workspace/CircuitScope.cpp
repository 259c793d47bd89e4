/*
 * Shows recorded probe voltages over model time, in one shared plot and in separate windows for
 * single probes. A single capture holds the data: samples go into it through addSample, and the
 * plots read it through a pointer whenever they paint, so nothing is copied to them. Storing a
 * sample repaints nothing; refresh has to follow to bring the labels and plots up to date. The
 * settings dialog works on its own widgets and hands the capture a complete new set of values only
 * when it is accepted.
 */
#include "arduino/workspace/CircuitScope.h"

#include "arduino/workspace/ScopeText.h"
#include "core/Localization.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace studio::arduino {

namespace {

// The highest sample rate offered for a capture length, which keeps rate times duration within
// 49998 samples and the rate itself within 100 kHz. 1000 ms allow 49998 Hz, 20000 ms allow 2499
// Hz, and 400 ms would allow 124995 Hz but are held at 100000. The duration must be above zero;
// the dialog's spin box starts at 1.
int maximumRate(double durationMs)
{
    return int(std::min(100000.0, std::floor(49998000.0 / durationMs)));
}

// The plot area, the time window and the volts shown in it.
struct PlotFrame
{
    QRectF r;
    double a = 0; // window start
    double b = 0; // window end
    double lo = 0;
    double hi = 5;
};

// An empty filter lets every probe through, which is how the main plot shows them all.
bool passes(const QString &probeFilter, const QString &probe)
{
    return probeFilter.isEmpty() || probe == probeFilter;
}

// The volts' range: 0 to 5 V, widened to every sample in the window.
void fitVolts(PlotFrame &frame, const ScopeCapture &capture, const QString &probeFilter)
{
    for (auto it = capture.traces.begin(); it != capture.traces.end(); ++it) {
        if (!passes(probeFilter, it.key()))
            continue;
        for (const QPointF &p : it.value()) {
            // Samples outside the window must not stretch the scale. As the range starts at 0 to 5
            // and only widens, hi - lo is at least 5 and drawTrace can divide by it: samples from
            // -2 to 3 V give a range of -2 to 5.
            if (p.x() < frame.a || p.x() > frame.b)
                continue;
            frame.lo = std::min(frame.lo, p.y());
            frame.hi = std::max(frame.hi, p.y());
        }
    }
}

// The units, the grid and the numbers along both axes.
void drawAxes(QPainter &painter, const QPalette &pal, const PlotFrame &frame, int width, int height)
{
    const QRectF &r = frame.r;
    const double a = frame.a, b = frame.b, lo = frame.lo, hi = frame.hi;
    painter.setPen(pal.color(QPalette::Text));
    painter.drawText(QPointF(9, 15), Localization::tr("В"));
    painter.drawText(QPointF(width - 13, height - 3), Localization::tr("с"));
    for (int i = 0; i <= 4; ++i) {
        // Five lines each way cut the area into quarters. The first one is the top, so the volts
        // are counted down from hi: 5, 3.75, 2.5, 1.25 and 0 for the default range.
        const double y = r.top() + r.height() * i / 4;
        const double x = r.left() + r.width() * i / 4;
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        painter.setPen(pal.color(QPalette::Text));
        painter.drawText(QRectF(0, y - 8, 45, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(hi - i * (hi - lo) / 4, 'g', 4));
        // A window shorter than 10 ms needs more decimals to tell its marks apart: the first
        // quarter of 5 ms reads 0.00125 instead of a rounded 0.001.
        painter.drawText(QRectF(x - 35, r.bottom() + 3, 70, 17), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(a + i * (b - a) / 4, 'f', b - a < 0.01 ? 5 : 3));
    }
}

// One probe's samples as a line across the plot area, clipped to it.
void drawTrace(QPainter &painter, const PlotFrame &frame, const std::deque<QPointF> &trace, const QColor &colour)
{
    const QRectF &r = frame.r;
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : trace) {
        // Widget y grows downwards, so the volts are measured up from the bottom edge: 2.5 V in a
        // range of 0 to 5 lands at half height. Points outside the window are mapped too and are
        // left to the clip below.
        const QPointF at(r.left() + r.width() * (p.x() - frame.a) / (frame.b - frame.a),
                         r.bottom() - r.height() * (p.y() - frame.lo) / (frame.hi - frame.lo));
        if (first)
            path.moveTo(at);
        else
            path.lineTo(at);
        first = false;
    }
    painter.save();
    // The clip is undone by the restore, or the next probe's legend title, which lies above the
    // plot area, would be cut away. The margin of one pixel keeps a line running along the very
    // edge at its full width of 1.6.
    painter.setClipRect(r.adjusted(-1, -1, 1, 1));
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

// Each shown probe's title in the legend (while it fits) and its trace;
// whether any trace was drawn.
bool drawTraces(QPainter &painter, const PlotFrame &frame, const ScopeCapture &capture, const QString &probeFilter,
                bool lightTheme, int width)
{
    double legend = 50;
    bool drawn = false;
    const QFontMetricsF metrics(painter.font());
    for (int j = 0; j < capture.probes.size(); ++j) {
        const QString &probe = capture.probes.at(j);
        if (!passes(probeFilter, probe))
            continue;
        // Colour and title follow the position in the full probe list, not among the filtered
        // ones, so a probe looks the same in its own window as in the main plot.
        const QColor colour = scopeTraceColor(j, lightTheme);
        const QString title = scopeTitle(j);
        const double advance = metrics.horizontalAdvance(title);
        // A title that doesn't fit is left out without moving the legend on; the trace below is
        // drawn all the same.
        if (legend + advance < width - 10) {
            painter.setPen(colour);
            painter.drawText(QPointF(legend, 15), title);
            legend += advance + 18;
        }
        const auto trace = capture.traces.constFind(probe);
        if (trace == capture.traces.constEnd() || trace->empty())
            continue;
        drawTrace(painter, frame, *trace, colour);
        drawn = true;
    }
    return drawn;
}

} // namespace

// Both pointers are kept, not what they point to, so a changed capture or theme shows at the next
// paint. The plot owns neither, and both must stay alive for as long as it can be painted.
ScopePlot::ScopePlot(const ScopeCapture *capture_, const bool *lightTheme_, QWidget *parent, const QString &filter)
    : QWidget(parent)
    , capture(capture_)
    , lightTheme(lightTheme_)
    , probeFilter(filter)
{
    setMinimumHeight(124);
}

ScopePlot::~ScopePlot() = default;

void ScopePlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Base));
    PlotFrame frame;
    frame.r = QRectF(51, 24, width() - 70, height() - 47);
    // The margins for the numbers and the legend can use up a small widget entirely; then only the
    // background is painted.
    if (frame.r.width() < 10 || frame.r.height() < 10)
        return;
    frame.a = capture->windowStart();
    frame.b = capture->windowEnd();
    fitVolts(frame, *capture, probeFilter);
    drawAxes(painter, pal, frame, width(), height());
    // The hint appears only when no shown probe has a sample. It speaks of the trigger if probes
    // are connected and the capture is waiting for an edge, otherwise of connecting a probe and
    // starting the model.
    if (!drawTraces(painter, frame, *capture, probeFilter, *lightTheme, width())) {
        painter.setPen(pal.color(QPalette::Text));
        const QString hint = capture->isWaitingForTrigger() && !capture->probes.isEmpty()
                                 ? Localization::tr("Ожидание фронта сигнала")
                                 : Localization::tr("Подключи щуп осциллографа к схеме и запусти модель");
        painter.drawText(frame.r.adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextWordWrap, hint);
    }
}

CircuitScope::CircuitScope(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("circuitOscilloscope"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(5, 2, 5, 0);
    column->setSpacing(1);
    auto *row = new QHBoxLayout;
    timeLabel = new QLabel(this);
    timeLabel->setObjectName(QStringLiteral("scopeModelTime"));
    row->addWidget(timeLabel);
    row->addStretch();
    auto *rearm = new QPushButton(Localization::tr("Новый захват"), this);
    rearm->setObjectName(QStringLiteral("scopeRearm"));
    auto *settings = new QPushButton(Localization::tr("Настройки…"), this);
    settings->setObjectName(QStringLiteral("scopeSettings"));
    row->addWidget(rearm);
    row->addWidget(settings);
    column->addLayout(row);
    plot = new ScopePlot(&capture, &lightTheme, this);
    column->addWidget(plot, 1);
    connect(rearm, &QPushButton::clicked, this, [this] {
        capture.rearm();
        refresh();
    });
    connect(settings, &QPushButton::clicked, this, [this] { showSettings(); });
    refresh();
}

CircuitScope::~CircuitScope() = default;

void CircuitScope::setProbes(const QStringList &ids)
{
    if (!capture.setProbes(ids))
        return;
    // Titles come from positions, so windows of remaining probes are renamed: when the first of
    // three probes goes, the second takes the first one's title. Entries whose window was already
    // closed hold a null pointer and are erased along with those of removed probes.
    for (auto it = probeGraphs.begin(); it != probeGraphs.end();) {
        const qsizetype position = ids.indexOf(it.key());
        if (position >= 0 && it.value()) {
            it.value()->setWindowTitle(scopeTitle(int(position)));
            ++it;
        } else {
            if (it.value())
                it.value()->close();
            it = probeGraphs.erase(it);
        }
    }
    refresh();
}

void CircuitScope::openProbeGraph(const QString &id)
{
    const qsizetype n = capture.probes.indexOf(id);
    if (n < 0)
        return;
    // The pointer clears itself once a closed dialog is deleted, so a null here means that a new
    // window has to be made, and an open one is just brought forward.
    if (QDialog *open = probeGraphs.value(id)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("circuitProbeGraph"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(scopeTitle(int(n)));
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(dialog);
    // refresh finds this label and the plot below by their object names, so the names must match
    // there.
    label->setObjectName(QStringLiteral("probeModelTime"));
    layout->addWidget(label);
    auto *probePlot = new ScopePlot(&capture, &lightTheme, dialog, id);
    probePlot->setObjectName(QStringLiteral("scopeProbePlot"));
    layout->addWidget(probePlot, 1);
    dialog->resize(630, 330);
    // Entered in the map before refresh runs, which is what fills in the new window's time label.
    probeGraphs.insert(id, dialog);
    dialog->show();
    refresh();
}

void CircuitScope::setLightTheme(bool light)
{
    lightTheme = light;
    refresh();
}

void CircuitScope::clearCapture()
{
    capture.clear();
    refresh();
}

void CircuitScope::addSample(const QMap<QString, double> &values, bool instant, double time)
{
    capture.addSample(values, instant, time);
}

void CircuitScope::refresh()
{
    const QString t = modelTimeText(capture.time);
    timeLabel->setText(capture.isComplete() ? t + QStringLiteral(" · ") + Localization::tr("Захват завершён") : t);
    plot->update();
    for (const QPointer<QDialog> &window : std::as_const(probeGraphs)) {
        if (!window)
            continue;
        if (auto *label = window->findChild<QLabel *>(QStringLiteral("probeModelTime")))
            label->setText(t);
        if (auto *probePlot = window->findChild<QWidget *>(QStringLiteral("scopeProbePlot")))
            probePlot->update();
    }
}

void CircuitScope::showSettings()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("scopeSettingsDialog"));
    dialog.setWindowTitle(Localization::tr("Настройки осциллографа"));
    auto *form = new QFormLayout(&dialog);
    const ScopeSettings &current = capture.settings;
    auto *duration = new QDoubleSpinBox(&dialog);
    duration->setObjectName(QStringLiteral("scopeCaptureDuration"));
    duration->setRange(1, 20000);
    duration->setDecimals(1);
    duration->setSuffix(Localization::tr(" мс"));
    duration->setValue(current.duration * 1000);
    form->addRow(Localization::tr("Длительность захвата"), duration);
    auto *rate = new QSpinBox(&dialog);
    rate->setObjectName(QStringLiteral("scopeSampleRate"));
    // The limit is taken from the duration set above, so the duration has to be filled in before
    // the rate.
    rate->setRange(100, maximumRate(duration->value()));
    rate->setSuffix(Localization::tr(" Гц"));
    rate->setValue(current.sampleRate);
    form->addRow(Localization::tr("Частота выборки"), rate);
    auto *edge = new QComboBox(&dialog);
    edge->setObjectName(QStringLiteral("scopeTriggerEdge"));
    edge->addItem(Localization::tr("Свободный захват"), 0);
    edge->addItem(Localization::tr("Нарастающий фронт"), 1);
    edge->addItem(Localization::tr("Спадающий фронт"), 2);
    // A stored value that isn't in the list gives -1, which becomes the first entry.
    edge->setCurrentIndex(std::max(0, edge->findData(current.edge)));
    form->addRow(Localization::tr("Запуск захвата"), edge);
    auto *source = new QComboBox(&dialog);
    source->setObjectName(QStringLiteral("scopeTriggerProbe"));
    for (int i = 0; i < capture.probes.size(); ++i)
        source->addItem(scopeTitle(i), capture.probes.at(i));
    source->setCurrentIndex(std::max(0, source->findData(current.triggerProbe)));
    form->addRow(Localization::tr("Источник запуска"), source);
    auto *threshold = new QDoubleSpinBox(&dialog);
    threshold->setObjectName(QStringLiteral("scopeTriggerThreshold"));
    threshold->setRange(-1000, 1000);
    threshold->setDecimals(3);
    threshold->setSuffix(Localization::tr(" В"));
    threshold->setValue(current.threshold);
    form->addRow(Localization::tr("Порог запуска"), threshold);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A lower maximum also pulls the entered rate down: going from 1000 to 20000 ms turns 40000 Hz
    // into 2499. Shortening the duration again doesn't bring the old rate back.
    connect(duration, &QDoubleSpinBox::valueChanged, &dialog, [rate](double ms) { rate->setMaximum(maximumRate(ms)); });
    auto enableTrigger = [edge, source, threshold] {
        const bool triggered = edge->currentData().toInt() != 0;
        source->setEnabled(triggered);
        threshold->setEnabled(triggered);
    };
    connect(edge, &QComboBox::currentIndexChanged, &dialog, enableTrigger);
    // The edge was chosen before the connection was made, so the initial state has to be set by
    // hand.
    enableTrigger();
    if (dialog.exec() != QDialog::Accepted)
        return;
    ScopeSettings next;
    // Entered in milliseconds but stored in seconds: 500 becomes 0.5.
    next.duration = duration->value() / 1000;
    next.sampleRate = rate->value();
    next.threshold = threshold->value();
    next.edge = edge->currentData().toInt();
    next.triggerProbe = capture.probes.isEmpty() ? QString() : source->currentData().toString();
    capture.applySettings(next);
    refresh();
}

} // namespace studio::arduino
