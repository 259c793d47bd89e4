#pragma once

// What each field item adds to the course (obstacle outline and colour, a
// movable course item), kept between resets so that a typed edit of one
// item reads only that item again. Entries depend on the item's JSON and the
// course rules only, so kept and fresh entries are the same.

#include "world/RobotRuntime.h"

#include <QColor>
#include <QJsonValue>
#include <QPainterPath>

#include <vector>

namespace studio {

struct CourseEntry
{
    bool obstacle = false;
    QPainterPath path;
    QColor color;
    bool course = false;
    CourseItemState state; // index set when the course list is made
};

// The one item a typed edit changed, inserted or removed before a reset
// (Kept: no item changed).
struct CourseEdit
{
    enum Kind { None, Changed, Inserted, Removed, Kept };
    Kind kind = None;
    int index = -1;
};

struct CourseCache
{
    bool valid = false;
    bool travel = false;
    QJsonValue obstacleId;
    std::vector<CourseEntry> entries; // by item index
    CourseEdit edit;                  // read and cleared by the next reset
};

} // namespace studio
