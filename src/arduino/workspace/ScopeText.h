// Probe titles, trace colours and the model-time text of the oscilloscope.
#pragma once

#include <QColor>
#include <QString>

namespace studio::arduino {

QString scopeTitle(int probeIndex);
QColor scopeTraceColor(int probeIndex, bool lightTheme);
QString modelTimeText(double seconds);

} // namespace studio::arduino
