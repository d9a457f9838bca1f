// The sixteen graph windows as data: what their shared menu and resize
// handlers differ in (save name, print title, table tab, initial zoom
// states, the View items bound to a new drawing or a new collection), and for
// the twelve statistics windows their tabs, the arguments of their table
// painting and printing, and their help keywords. The window base (graphs/GraphWindow.h) reads its row.
#pragma once

#include <cstddef>
#include <string_view>

struct GraphWindowMember {
    const char *className;   // "TFormDeviations"
    const char *caption;     // "Punctuality deviations"
    const char *saveName;    // title handed to Save and Save as
    const char *printTitle;  // title handed to PrintIt
    int tableTab;            // tab index of the Table tab, -1 for none
    int graphTabs;           // tabs 0 .. graphTabs - 1 show the graph
    const char *zoomX;       // initial hint of the horizontal zoom panel, "%d %d %d"
    const char *zoomY;       // of the vertical one
    const char *redrawItems; // View items bound to ItemToggleAndReDraw, blank-separated
    const char *regraphItems; // View items bound to ItemToggleAndReGraph
    const char *hiddenItems; // of these, the ones that are not visible
    // Statistics windows only (firstColumnTemplate null for the others):
    const char *firstColumnTemplate; // width of printed column 0
    const char *columnTemplate;      // width of every other printed column
    int printGroup;                  // column group of the printout (0: the window's own)
    int firstColumnWidth;            // pixels of grid column 0
    // Help keywords (null for none): the window's, carried by its tab control
    // and the pages it shows, and its table grid's.
    const char *helpKeyword = nullptr;
    const char *tableHelpKeyword = nullptr;
    int defaultColWidth = 0; // pixels of every grid column without a width of its own (0: the grid's)
};

constexpr std::size_t GRAPH_WINDOW_COUNT = 16;
extern const GraphWindowMember GRAPH_WINDOWS[GRAPH_WINDOW_COUNT];

// The member of a class name; null when it is none.
const GraphWindowMember *GraphWindowMemberOf(std::string_view className);
