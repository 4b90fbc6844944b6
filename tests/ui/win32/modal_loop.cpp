/*
 * Implements the helpers for acting inside modal loops. WhenLoopRuns stores an action in a
 * thread-wide map keyed by the id of a zero-delay thread timer. OnTimer runs the action and
 * forgets it when whichever message loop is active dispatches that timer. The remaining functions
 * are small window and input queries used by the dialog and menu tests.
 */
#include "tests/ui/win32/modal_loop.h"

#include <map>
#include <utility>

namespace velkaro::test {

namespace {

// A function-local static, built on first use and shared by every action of the thread.
std::map<UINT_PTR, std::function<void()>>& Pending() {
  static std::map<UINT_PTR, std::function<void()>> pending;
  return pending;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  // The timer is killed first, because a zero-delay timer would otherwise fire again in every pass
  // of the loop.
  KillTimer(nullptr, id);
  auto found = Pending().find(id);
  if (found == Pending().end()) return;
  // The action is moved out and erased before it runs. An action that queues or cancels others
  // then changes the map without touching its own entry, and it cannot run twice.
  const std::function<void()> act = std::move(found->second);
  Pending().erase(found);
  act();
}

struct DialogSearch {
  std::wstring_view caption;
  HWND found = nullptr;
};

}  // namespace

UINT_PTR WhenLoopRuns(std::function<void()> act) {
  // With no window, SetTimer returns a new thread timer id, and that id is the map's key.
  const UINT_PTR id = SetTimer(nullptr, 0, 0, &OnTimer);
  Pending()[id] = std::move(act);
  return id;
}

void Cancel(UINT_PTR act) {
  // Cancelling an action that has already run only misses in the map, so RunDialog may cancel both
  // ids whatever happened.
  KillTimer(nullptr, act);
  Pending().erase(act);
}

HWND ShownDialog(std::wstring_view caption) {
  DialogSearch search{caption};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM context) {
        auto& wanted = *reinterpret_cast<DialogSearch*>(context);
        wchar_t name[16];
        // "#32770" is the system's dialog class, shared by dialogs and message boxes; a window
        // that is hidden, of another class, or with another caption is passed over.
        if (!IsWindowVisible(window) || GetClassNameW(window, name, 16) == 0 || std::wstring_view(name) != L"#32770" ||
            WindowText(window) != wanted.caption)
          return TRUE;
        wanted.found = window;
        // Returning FALSE ends the enumeration at the first match.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void PressKey(WORD key) {
  INPUT inputs[2] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
  }
  // The second input is the release of the same key.
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

bool MenuShows() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMENUMODE) != 0;
}

Place PlaceInDialog(HWND control) {
  RECT bounds;
  GetWindowRect(control, &bounds);
  // The rectangle's two corners are treated as two POINTs and mapped from screen coordinates into
  // the parent's client area.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return {bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
}

std::wstring WindowText(HWND window) {
  // One character more for the terminating null that GetWindowTextW writes; the resize to the
  // returned count drops it again.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace velkaro::test
