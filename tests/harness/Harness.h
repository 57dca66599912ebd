// The end-to-end test harness: game folders and data files (Fixtures.h),
// emulated screens (Terminal.h), running programs (Session.h) and a visit
// from the title to the command prompt and out (Visit.h).
#pragma once

#include "harness/Fixtures.h"
#include "harness/Session.h"
#include "harness/Terminal.h"
#include "harness/Editor.h"
#include "harness/Visit.h"
