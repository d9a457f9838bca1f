// All program-wide state in one include: the settings with the values that go
// with them, and the current selection.
#pragma once

#include "app/SelectionState.h"
#include "app/Settings.h"
