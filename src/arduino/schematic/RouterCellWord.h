// The cell word of the router's search tables and the four directions,
// shared by the router's tables and its path search.
#pragma once

#include <QPoint>
#include <QtGlobal>

namespace studio::arduino::routing {

constexpr int kNoDirection = 4;
constexpr int kHorizontal = 1 | 4;
constexpr int kVertical = 2 | 8;

// The cell word of the search tables: bit 0 blocked, bits 1-4 blocked moves,
// bit 5 a terminal, bits 6-7 its side + 1, bits 8-11 the used directions,
// bits 12 and 13 a net running along the horizontal and the vertical axis.
constexpr quint32 kBlockedBit = 1u;
constexpr int kMovesShift = 1;
constexpr quint32 kTerminalBit = 1u << 5;
constexpr int kSideShift = 6;
constexpr int kUsedShift = 8;
constexpr quint32 kUsedDirections = 15u << kUsedShift;
constexpr quint32 kHorizontalNet = 1u << 12;
constexpr quint32 kVerticalNet = 1u << 13;
constexpr quint32 kUsedBits = kUsedDirections | kHorizontalNet | kVerticalNet;

const QPoint kSteps[4] = {QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(0, -1)};

inline int opposite(int d)
{
    return (d + 2) % 4;
}
inline int bit(int d)
{
    return 1 << d;
}
inline bool horizontalDirection(int d)
{
    return d == 0 || d == 2;
}

} // namespace studio::arduino::routing
