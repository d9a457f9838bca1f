// The view record of an analysis graph as its window shows it now: the
// current graph tab, the proportional-spacing toggle, the box-and-whiskers
// setting and the window's zoom states; and where a slot table's cell leads
// the main window.
#pragma once

#include "analysis/GraphView.h"
#include "analysis/SlotCollection.h"
#include "basics/Settings.h"
#include "graphs/GraphWindow.h"

#include <QTabBar>

inline GraphView WindowGraphView(TGraphWindow &window, bool proportionalSpacing)
{
    GraphView view;
    const int tab = window.TabControl->currentIndex();
    view.tab = tab >= 0 && tab < window.Member().graphTabs ? tab : 0;
    view.proportionalSpacing = proportionalSpacing;
    view.boxAndWhiskers = UseBoxAndWhiskers;
    view.horizontal = &window.HorizontalZoom;
    view.vertical = &window.VerticalZoom;
    return view;
}

// The jump of a slot window's table cell (partitioning, attainability, gross
// and net): none outside the collected days' rows.
inline std::optional<CellJump> SlotCellJump(const SlotCollection &collection, int col, int row)
{
    const std::optional<SlotCellTarget> target = collection.CellSelection(col, row);
    if (!target)
        return std::nullopt;
    CellJump jump;
    jump.dateText = target->dateText;
    jump.timeText = target->timeText;
    jump.column = target->gridColumn;
    return jump;
}
