// The oscilloscope page: the capture, its model time, rearm and settings,
// and the plot of every probe; each probe can open a window of its own.
#pragma once

#include "arduino/workspace/ScopeCapture.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class QDialog;
class QLabel;

namespace studio::arduino {

class ScopePlot : public QWidget
{
public:
    ScopePlot(const ScopeCapture *capture, const bool *lightTheme, QWidget *parent, const QString &probeFilter = {});
    ~ScopePlot() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ScopeCapture *capture;
    const bool *lightTheme;
    QString probeFilter;
};

class CircuitScope : public QWidget
{
public:
    explicit CircuitScope(QWidget *parent = nullptr);
    ~CircuitScope() override;

    void setProbes(const QStringList &ids);
    void openProbeGraph(const QString &id);
    void setLightTheme(bool light);
    void clearCapture();
    void addSample(const QMap<QString, double> &values, bool instant, double time);
    void refresh();
    void showSettings();

    const ScopeCapture &captureRecord() const { return capture; }

private:
    ScopeCapture capture;
    bool lightTheme = false;
    QLabel *timeLabel = nullptr;
    ScopePlot *plot = nullptr;
    QMap<QString, QPointer<QDialog>> probeGraphs;
};

} // namespace studio::arduino
