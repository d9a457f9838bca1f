// All program-wide state in one include: the settings with the values that go
// with them, and the current selection.
#pragma once

#include "basics/SelectionState.h"
#include "basics/Settings.h"
