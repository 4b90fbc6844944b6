// The About box "О программе VELKARO": the picture, "Версия: " with the executable's file version
// (read from its version resource when the box is made), the one-line description and the button
// "Ok". A click on the button or on the picture closes it, as do Escape and the title bar's close
// button.
//
// Main thread only.
#pragma once

#include <filesystem>

#include "ui/win32/modal_dialog.h"

namespace velkaro::ui::win32 {

class AboutBox final : public ModalDialog {
 public:
  // The controls' identifiers; "Ok" is IDOK, the box's only stop in the tab order.
  enum ItemId : int { kPicture = 100, kVersionLabel, kDescriptionLabel };

  explicit AboutBox(const std::filesystem::path& executable);
  ~AboutBox() override;

 private:
  void OnCreate() override;
  void OnCommand(int id, int notification) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void DrawPicture(const DRAWITEMSTRUCT& item) const;

  HBITMAP picture_ = nullptr;
};

}  // namespace velkaro::ui::win32
