// The window "Протокол VELKARO": the event log, read-only, decoded from Windows-1251 (ui/log_tail.h),
// showing its end and following the lines the gateway appends, with the buttons
// "Открыть в редакторе" (the desktop's text editor, through Desktop) and "Закрыть".
//
// While the window shows, the file is read again twice a second (Refresh): the new lines are
// added, and the whole end is shown afresh when the gateway has trimmed the file. The view stays
// at the last line while it stands there; an operator who scrolled up to read keeps the place
// (as many lines from the top, which a trim shifts by the lines it cut).
// An editor that cannot be started is reported in a message box naming the file.
//
// A window of its own (with a task-bar entry), not modal: the tray and the dialogs stay usable.
// Closing it hides it. Main thread only; desktop and boxes must outlive the window.
#pragma once

#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "ui/log_tail.h"
#include "ui/qt/desktop.h"
#include "ui/qt/dialog_layout.h"
#include "ui/qt/message_boxes.h"

class QLabel;
class QPlainTextEdit;

namespace velkaro::ui::qt {

class LogView final : public Centred<QWidget> {
 public:
  LogView(std::filesystem::path log, Desktop& desktop, MessageBoxes& boxes, QWidget* parent = nullptr);
  ~LogView() override;

  // Reads what is new in the log and shows it.
  void Refresh();
  // The button's command: hands the log to the desktop's text editor.
  void OpenInEditor();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowEnd();

  LogTail tail_;
  Desktop& desktop_;
  MessageBoxes& boxes_;
  QPlainTextEdit* text_;
  QLabel* fileLabel_;
  QTimer poll_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the editor's late failure
};

}  // namespace velkaro::ui::qt
