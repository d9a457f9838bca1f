// The view record of an analysis graph as its window shows it now: the
// current graph tab, the proportional-spacing toggle, the box-and-whiskers
// setting and the window's zoom states.
#pragma once

#include "analysis/GraphView.h"
#include "app/Settings.h"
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
