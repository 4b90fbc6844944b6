// Windows tests that show windows run, under Wine, on a desktop of their own: Wine's default
// desktop belongs to whichever program of the prefix made it first, and the tests without a display
// (scripts/wine-run without --display) may have made it without one. The test program moves to
// its own desktop before its first window (own_desktop.cpp does it as the program starts), a
// virtual desktop of 1024 x 768 pixels drawn by Wine inside the X display: its windows appear and
// go at once, with no window manager to wait for. Programs the test starts are put on it through
// their start-up information. On Windows itself the tests use the user's desktop.
#pragma once

#include <string>

namespace velkaro::test {

// The name of the test program's own desktop, to give as STARTUPINFO::lpDesktop; empty where the
// test runs on the default one.
const std::wstring& TestDesktopName();

}  // namespace velkaro::test
