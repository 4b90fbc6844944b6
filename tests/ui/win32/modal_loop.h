// Driving the modal loops of the code under test from the test's own thread: a dialog, a message
// box or a menu runs a nested message loop, and the test acts inside it through a timer of the
// thread, which fires in whatever loop runs then.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace velkaro::test {

// Runs act once the thread's message loop runs next with nothing else to do: queued now (as a
// timer, which comes after the messages already posted), it fires inside the modal loop that the
// code under test enters. Returns what Cancel takes.
UINT_PTR WhenLoopRuns(std::function<void()> act);
// Drops an act that has not run yet.
void Cancel(UINT_PTR act);

// The thread's shown dialog window (a dialog or a message box) with this caption; null if none.
HWND ShownDialog(std::wstring_view caption);

// Presses and releases key as the keyboard would (SendInput), for the window that has the focus.
void PressKey(WORD key);

// Whether a menu of the thread is tracked (popped up) now.
bool MenuShows();

// A control's place in its dialog's client area and its size, in pixels.
struct Place {
  int left;
  int top;
  int width;
  int height;
  bool operator==(const Place&) const = default;
};
Place PlaceInDialog(HWND control);

// The window's text.
std::wstring WindowText(HWND window);

}  // namespace velkaro::test
