// A visit from the title to the command prompt and out again, and the world
// of a returning player, shared by the end-to-end tests of the game.
//
//     GameFolder dir;
//     WriteReturningWorld(dir, NewPlayer("John Smith", "Flint", "Walrus", 7, 9));
//     Session s;
//     ASSERT_TRUE(ReachPrompt(s, dir, "Your command:"));
//     ...
//     Quit(s);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harness/Fixtures.h"
#include "harness/Session.h"

// A day whose new-day work is already done, for a returning player: SKAV.CFG
// from cfg, the default DORINFO1.DEF, Anne Bonny of the Revenge at (2, 2) as
// record 0 and the player as record 1, the treasure ships afloat at (2, 1)
// to (2, 10) with 10 each, and the day file for 2026-12-12 (a Saturday)
// with the Armada at (13, 13).
void WriteReturningWorld(const GameFolder& dir, const PlayerRecord& me, const GameConfig& cfg = GameConfig{});

// Starts the program and waits for the title's "Press <RETURN> to
// continue." on the caller's screen (the local one when there is no caller).
::testing::AssertionResult StartToTitle(Session& s, const GameFolder& dir, const Launch& how);
// The same, then Enter on that side to go past the title.
::testing::AssertionResult PassTitle(Session& s, const GameFolder& dir, const Launch& how);
// A caller's visit (skav /N) from the start past the title, until the text
// of the first prompt shows.
::testing::AssertionResult ReachPrompt(Session& s, const GameFolder& dir, const std::string& prompt);

// The number of command prompts ("Your command:") written to the caller so
// far.
size_t CommandPrompts(const Session& s);
// Types keys on the caller's side and waits for the next command prompt.
::testing::AssertionResult TypeToNextPrompt(Session& s, std::string_view keys);

// Q at the command prompt, no high score list, and the program ends with
// exit code 0.
void Quit(Session& s, Side side = Side::Caller);
// A local test-mode visit (skav /L) already started in s, at the console:
// john smith at security level 10 becomes the new player hook of the black
// pearl, declines the lottery and quits.
void FirstLocalVisit(Session& s);
