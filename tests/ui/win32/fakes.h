// Stand-ins for the Windows interface's seams: the shell's notification area, the message boxes
// and the desktop's programs, each recording what it was asked instead of doing it.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/win32/desktop.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/tray_icon.h"

namespace velkaro::test {

class RecordingNotifyArea final : public ui::win32::NotifyArea {
 public:
  struct Call {
    DWORD message;
    NOTIFYICONDATAW data;
  };

  bool accepts = true;  // what the shell answers
  std::vector<Call> calls;

  bool Notify(DWORD message, const NOTIFYICONDATAW& data) override {
    calls.push_back({message, data});
    return accepts;
  }
  size_t Count(DWORD message) const {
    size_t count = 0;
    for (const Call& call : calls) count += call.message == message ? 1 : 0;
    return count;
  }
};

// Message boxes answered in advance: every question gets answer, and every box is recorded with
// its owner and text instead of being shown.
class ScriptedMessageBoxes final : public ui::win32::MessageBoxes {
 public:
  enum class Kind { Question, Warning, Error };
  struct Box {
    Kind kind;
    HWND owner;
    std::string text;
  };

  bool answer = false;  // the answer to every question: true is Yes
  std::vector<Box> shown;

  bool AskYesNo(HWND owner, std::string_view text) override {
    shown.push_back({Kind::Question, owner, std::string(text)});
    return answer;
  }
  void Warn(HWND owner, std::string_view text) override { shown.push_back({Kind::Warning, owner, std::string(text)}); }
  void Fail(HWND owner, std::string_view text) override { shown.push_back({Kind::Error, owner, std::string(text)}); }
};

// A desktop that records the manual pages and programs it is asked to open instead of opening
// them.
class RecordingDesktop final : public ui::win32::Desktop {
 public:
  struct Page {
    std::filesystem::path manual;
    std::string anchor;
    bool operator==(const Page&) const = default;
  };
  struct Start {
    std::wstring program;
    std::wstring argument;
    bool operator==(const Start&) const = default;
  };

  bool opens = true;  // whether a browser could be started
  std::vector<Page> pages;
  std::vector<Start> starts;

  bool OpenManual(const std::filesystem::path& manual, std::string_view anchor) override {
    pages.push_back({manual, std::string(anchor)});
    return opens;
  }
  void StartProgram(std::wstring_view program, std::wstring_view argument) override {
    starts.push_back({std::wstring(program), std::wstring(argument)});
  }
};

}  // namespace velkaro::test
