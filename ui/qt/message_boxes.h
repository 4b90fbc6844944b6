// The operator's message boxes, behind an interface so that a test can answer them in advance.
//
// Every box runs a nested event loop until it is answered and is modal to its parent window alone
// (a box without parent blocks no window): the tray icon, its menu and the other windows stay
// live meanwhile. The boxes' buttons are Russian: «Да», «Нет», «ОК». Main thread only; parent may
// be null. Texts are UTF-8.
#pragma once

#include <QPointer>
#include <string_view>
#include <vector>

class QMessageBox;
class QWidget;

namespace velkaro::ui::qt {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Warning icon, buttons «Да» and «Нет»; true exactly for «Да».
  [[nodiscard]] virtual bool AskYesNo(QWidget* parent, std::string_view text) = 0;
  // Warning icon, one button «ОК».
  virtual void Warn(QWidget* parent, std::string_view text) = 0;
  // Error icon, one button «ОК».
  virtual void Fail(QWidget* parent, std::string_view text) = 0;
  // Closes every box that shows, as if its close button was pressed (a question: not «Да»).
  virtual void CloseAll() = 0;
};

// Real boxes (QMessageBox) with the caption "VELKARO", centred over their parent or on the
// screen. A box without parent is a window of its own with a task-bar entry, so that the
// operator finds it behind other windows.
class QtMessageBoxes final : public MessageBoxes {
 public:
  [[nodiscard]] bool AskYesNo(QWidget* parent, std::string_view text) override;
  void Warn(QWidget* parent, std::string_view text) override;
  void Fail(QWidget* parent, std::string_view text) override;
  void CloseAll() override;

 private:
  // Shows the box until it is answered; whether «Да» answered it.
  bool Show(QMessageBox& box);

  std::vector<QPointer<QMessageBox>> showing_;
};

}  // namespace velkaro::ui::qt
