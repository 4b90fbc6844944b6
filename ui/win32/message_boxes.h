// The operator's message boxes, behind an interface so that a test can answer them in advance
// (the gateway's notices are shown through them: ui/message_box_notice.h).
//
// Every box is modal to its owner (none: to nothing, so that the tray and the other dialogs stay
// live) and runs a nested message loop until it is answered. The caption is "VELKARO". Main thread
// only. Texts are UTF-8.
#pragma once

#include <windows.h>

#include <string_view>

namespace velkaro::ui::win32 {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Warning icon, buttons Yes and No; true exactly for Yes.
  [[nodiscard]] virtual bool AskYesNo(HWND owner, std::string_view text) = 0;
  // Warning icon, one OK button.
  virtual void Warn(HWND owner, std::string_view text) = 0;
  // Error icon, one OK button.
  virtual void Fail(HWND owner, std::string_view text) = 0;
};

// The system's boxes (MessageBoxW), brought to the foreground: the gateway has no window of its own
// the operator would be looking at.
class SystemMessageBoxes final : public MessageBoxes {
 public:
  [[nodiscard]] bool AskYesNo(HWND owner, std::string_view text) override;
  void Warn(HWND owner, std::string_view text) override;
  void Fail(HWND owner, std::string_view text) override;
};

}  // namespace velkaro::ui::win32
