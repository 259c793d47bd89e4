#pragma once

#include "world/TaskEngineState.h"

#include <QJsonObject>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QSet>
#include <QString>

namespace studio {

// The judge state that the world owns and empties at every reset: written by
// the judge through a copy (WorldJudgeView) and kept with a judged reset.
struct JudgeMembers
{
    QJsonObject taskResult;
    QJsonObject judgeMemory;
    TaskEngineState taskEngineState;
    QJsonObject courseState;
    double relayTimeOffset = 0;
    QMap<QString, bool> visitedZones;
    QMap<int, QPointF> previousPositions;
    QMap<int, int> routeProgress;
    QMap<int, double> outsideSince;
    QSet<int> mazeForwardCells;
    QSet<int> mazeReturnCells;
    QSet<int> slalomPassed;
    QSet<int> slalomWrong;
    QSet<int> slalomKnocked;
    QPainterPath courseLinePath;
    int finishSinceMs = -1;
    // Whether the last judging may have read whole object records (sensor
    // readings among them, which any floor edit changes). A judge that knows
    // its task reads none clears it.
    bool judgeReadsRecords = true;
};

} // namespace studio
