// SPDX-FileCopyrightText: 2026 The duration authors
// SPDX-License-Identifier: MIT
// The dialog as a person at a terminal sees it.

#include "child.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Terminal, PromptIsShownBeforeTheProgramWaits)
{
#ifdef DURATION_TARGET_WINDOWS
	GTEST_SKIP() << "wine draws the Windows console on a terminal with cursor "
	                "movements of its own, so the screen's bytes are wine's";
#endif
	// Enter sends a carriage return; the terminal turns it into a line end
	// for the program and echoes it as CR LF.
	child::TerminalResult r;
	try {
		r = child::run_on_terminal("Enter total minutes: ", "125\r");
	} catch (const child::NoTerminal &e) {
		// Nothing has been started: the program is not tested here, and not
		// failed either.
		GTEST_SKIP() << "no pseudo-terminal on this machine (" << e.what() << ")";
	}
	EXPECT_TRUE(r.waited) << "the prompt was not on the screen before typing";
	EXPECT_EQ(r.screen, "Enter total minutes: 125\r\nDuration: 02:05");
	EXPECT_EQ(r.exit_code, 0);
}

} // namespace
