#pragma once

// Named values of a running simulation over the last 20 s of model time,
// one line per channel (at most 10,000 points each), exported as CSV.

#include <QMap>
#include <QPointF>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <QWidget>

namespace studio {

class GraphWidget : public QWidget
{
public:
    explicit GraphWidget(QWidget *parent = nullptr);

    void addSamples(const QMap<QString, double> &values, double time);
    void clear();
    QStringList channelNames() const;
    void setVisibleChannels(const QSet<QString> &names);
    // Written through the one writer: false when the file could not be
    // written, with error naming the file and the system's reason.
    bool exportCsv(const QString &path, QString *error = nullptr) const;

    // What painting works from, for checks and tests.
    struct Range
    {
        double min = 0;
        double max = 1;
        bool empty = true;
    };
    Range valueRange() const;
    double axisStart() const;
    double axisEnd() const;
    QVector<QPointF> points(const QString &channel) const { return m_series.value(channel); }
    QSize minimumSizeHint() const override { return {450, 240}; }

    static constexpr double kWindow = 20.0;
    static constexpr int kMaxPoints = 10000;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool shown(const QString &name) const;

    QMap<QString, QVector<QPointF>> m_series;
    double m_latest = 0;
    QSet<QString> m_visible;
    bool m_filter = false;
};

} // namespace studio
