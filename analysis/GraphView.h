// What an analysis graph's drawing reads from its window beyond the collected
// data: the shown tab, the View menu's drawing choices, the box-and-whiskers
// setting and the window's two zoom records.
#pragma once

#include "graphs/Scaleinfo.h"

struct GraphView {
    int tab = 0;                      // the graph tab shown, from 0
    bool proportionalSpacing = false; // stops placed at their distance
    bool boxAndWhiskers = false;      // UseBoxAndWhiskers
    ZoomState *horizontal = nullptr;  // the window's zoom records; null: no zoom
    ZoomState *vertical = nullptr;
};
