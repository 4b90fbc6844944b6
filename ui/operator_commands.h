// What the commands of the tray menu do, decided once for every desktop.
//
// The tray stays live while a dialog or a message box shows: the dialogs run modally in nested
// event loops, the menu can pop up again and its commands run. Within that:
// - "О программе" is refused while the About box shows;
// - "Настройки" (and the double click on the icon) while the settings dialog shows brings that
//   dialog back to the front instead of opening a second one: a browser opened by its F1 may cover
//   it, and two dialogs on one file would each save over the other;
// - a confirmed save in the settings dialog stops the program, so that the values take effect at
//   the next start;
// - "Выход" stops the program in order and closes whatever dialog shows.
//
// The desktop draws (OperatorWindows); this class keeps the rules. Main thread only; windows
// must outlive the object, and stop is the gateway's orderly stop.
#pragma once

#include <functional>

#include "ui/manual.h"
#include "ui/status_menu.h"

namespace velkaro::ui {

enum class [[nodiscard]] SettingsOutcome { Closed, Saved };

// The dialogs and desktop programs behind the commands, drawn by one toolkit.
class OperatorWindows {
 public:
  virtual ~OperatorWindows() = default;
  // Shows the About box; returns when it has closed.
  virtual void ShowAbout() = 0;
  // Shows the settings dialog; returns when it has closed, saying whether a save closed it.
  virtual SettingsOutcome ShowSettings() = 0;
  // Brings the showing settings dialog to the front and gives it the focus.
  virtual void RaiseSettings() = 0;
  // Opens the operator's manual at topic, or says in a message box why it cannot.
  virtual void OpenManual(HelpTopic topic) = 0;
  // Shows the event log to the operator.
  virtual void OpenLog() = 0;
  // Closes every dialog and message box that shows; their nested loops end.
  virtual void CloseDialogs() = 0;
};

class OperatorCommands {
 public:
  OperatorCommands(OperatorWindows& windows, std::function<void()> stop);
  OperatorCommands(const OperatorCommands&) = delete;
  OperatorCommands& operator=(const OperatorCommands&) = delete;

  // Runs one command; returns when its dialog (if it opened one) has closed.
  void Run(MenuCommand command);

  bool AboutOpen() const { return aboutOpen_; }
  bool SettingsOpen() const { return settingsOpen_; }

 private:
  void OpenAbout();
  void OpenSettings();
  void Exit();

  OperatorWindows& windows_;
  std::function<void()> stop_;
  bool aboutOpen_ = false;
  bool settingsOpen_ = false;
  bool stopped_ = false;
};

}  // namespace velkaro::ui
