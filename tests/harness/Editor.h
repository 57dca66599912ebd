// The editor's screen as a test drives it: its passes through the command
// loop, the values at the places of its screen map, and a world to edit.
//
//     GameFolder dir;
//     WriteEditorWorld(dir, {NewPlayer("Anne Bonny", "Anne", "Revenge")});
//     Session s;
//     ASSERT_TRUE(StartEditor(s, dir, LocalEdit({"/L"})));
//     ASSERT_TRUE(EditorKeys(s, Side::Local, "g7\r"));
//     ...
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "harness/Fixtures.h"
#include "harness/Session.h"

// SKAV.CFG with 20 turns a day and "X---------------" for new players, the
// default DORINFO1.DEF, the players as SKAV.USR, ship k at (k + 2, k + 1)
// worth 10 + k and afloat, and the day file for 2026-12-12 with the Armada
// at (13, 13).
void WriteEditorWorld(const GameFolder& dir, const std::vector<PlayerRecord>& players);
GameConfig EditorConfig();

// Passes of the command loop drawn so far on that side: each pass ends by
// placing the cursor on the command field (14, 59) twice.
size_t EditorPasses(Session& s, Side side);
// Waits until n passes are drawn.
::testing::AssertionResult WaitPasses(Session& s, Side side, size_t n);
// Starts the editor and waits for its first pass (the screen and every
// value drawn, the command field waiting), on the caller's side when there
// is a caller.
::testing::AssertionResult StartEditor(Session& s, const GameFolder& dir, const Launch& how);
// Types keys (one command and its entries) and waits for the next pass.
::testing::AssertionResult EditorKeys(Session& s, Side side, std::string_view keys);
// Q with every closing question answered in turn (a "y"/"n" per question),
// then the program's end with exit code 0.
void EditorQuit(Session& s, Side side, const std::vector<std::string>& answers = {});

// The value at a place: width characters from (row, col), blanks at the end
// removed, and whether every cell is white on blue.
std::string ValueAt(const Terminal& t, int row, int col, int width);
bool WhiteOnBlue(const Terminal& t, int row, int col, int width);
