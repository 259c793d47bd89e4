// The order a layout routes its nets in: the document's, by span, by
// terminal count, and a last one built from the best of those; the later
// ones are tried on worker threads while they may still win.
#pragma once

#include "arduino/schematic/SchematicRouter.h"

#include <QList>

namespace studio::arduino {

// The routes of the nets in `order` (indexes into `netPins`, net n numbered
// n + 1 on the router) in the order that fails fewest nets, then crosses
// least, then is shortest with a bend counted as 24; with `retry` false,
// in `order` itself. The other nets' routes are empty.
QList<RoutedNet> routeInBestOrder(const SchematicRouter &router, const QList<SchematicNetPins> &netPins,
                                  const QList<int> &order, bool retry);

} // namespace studio::arduino
