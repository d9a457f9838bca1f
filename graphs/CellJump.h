// Where a cell of an analysis table leads the main window: the day, the trip
// and the column of the trip grid that shows the cell's value. Qt-free, so
// that the analyses' computations say where their cells lead.
#pragma once

#include <string>

// The trip grid's columns by name: one row per stop of the trip shown, the
// first three columns fixed (app/MainShell.h lays the grid out).
enum TripGridColumn {
    TRIP_GRID_STOP, TRIP_GRID_MAT, TRIP_GRID_MLT,  TRIP_GRID_MAA,  TRIP_GRID_PDAA, TRIP_GRID_MLA, TRIP_GRID_PDLA,
    TRIP_GRID_TSA,  TRIP_GRID_TDMA, TRIP_GRID_TDSA, TRIP_GRID_TCA, TRIP_GRID_NPBA, TRIP_GRID_NPAA,
};

// The jump of one cell (SelectCell's arguments).
struct CellJump {
    std::string dateText; // "yyyy/mm/dd..."
    std::string timeText; // departure "hh:mm:ss" at the first stop; "" to take trip
    int stop = -1;        // row of the trip grid's stop; -1: the current row
    int column = -1;      // a TripGridColumn; -1: the current column
    int trip = -1;        // trip number (0 ..) when timeText is ""
};
