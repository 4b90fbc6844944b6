// The operator's message boxes, behind an interface so that a test can answer them in advance.
//
// Every box is modal and runs a nested event loop until it is answered. Main thread only;
// parent may be null. Texts are UTF-8.
#pragma once

#include <string_view>

class QWidget;

namespace velkaro::ui {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Warning icon, buttons Yes and No; true exactly for Yes.
  virtual bool AskYesNo(QWidget* parent, std::string_view text) = 0;
  // Warning icon, one OK button.
  virtual void Warn(QWidget* parent, std::string_view text) = 0;
  // Error icon, one OK button.
  virtual void Fail(QWidget* parent, std::string_view text) = 0;
};

// Real boxes (QMessageBox) with the caption "VELKARO".
class QtMessageBoxes final : public MessageBoxes {
 public:
  bool AskYesNo(QWidget* parent, std::string_view text) override;
  void Warn(QWidget* parent, std::string_view text) override;
  void Fail(QWidget* parent, std::string_view text) override;
};

}  // namespace velkaro::ui
