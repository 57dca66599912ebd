// The end-to-end test harness: game folders and data files (Fixtures.h),
// emulated screens (Terminal.h) and running programs (Session.h).
#pragma once

#include "harness/Fixtures.h"
#include "harness/Session.h"
#include "harness/Terminal.h"
