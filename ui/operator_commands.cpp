/*
 * Runs tray-menu commands against the desktop's windows while keeping three flags: which dialog is
 * showing, so that a command arriving through the still-live tray during a nested loop is refused
 * or redirected, and whether the program is stopping, after which every command is ignored.
 */
#include "ui/operator_commands.h"

#include <utility>

namespace velkaro::ui {

OperatorCommands::OperatorCommands(OperatorWindows& windows, std::function<void()> stop)
    : windows_(windows), stop_(std::move(stop)) {}

void OperatorCommands::Run(MenuCommand command) {
  if (stopped_) return;
  switch (command) {
    case MenuCommand::About:
      OpenAbout();
      break;
    case MenuCommand::Help:
      windows_.OpenManual(HelpTopic::Contents);
      break;
    case MenuCommand::Settings:
      OpenSettings();
      break;
    case MenuCommand::OpenLog:
      windows_.OpenLog();
      break;
    case MenuCommand::Exit:
      Exit();
      break;
    case MenuCommand::None:
      break;
  }
}

void OperatorCommands::OpenAbout() {
  if (aboutOpen_) return;
  // The flag is set before ShowAbout because its nested loop can call Run again, which must then
  // be refused.
  aboutOpen_ = true;
  windows_.ShowAbout();
  aboutOpen_ = false;
}

void OperatorCommands::OpenSettings() {
  if (settingsOpen_) {
    windows_.RaiseSettings();
    return;
  }
  settingsOpen_ = true;
  const SettingsOutcome outcome = windows_.ShowSettings();
  settingsOpen_ = false;
  // A save stops the program; if "Выход" already ran during the dialog, stopped_ makes this call
  // do nothing.
  if (outcome == SettingsOutcome::Saved) Exit();
}

// The stop comes first: a dialog closed by it must find the program stopping, not start anything.
void OperatorCommands::Exit() {
  if (stopped_) return;
  stopped_ = true;
  stop_();
  // Closing the dialogs ends their nested loops, so the Run calls waiting in ShowAbout or
  // ShowSettings return and clear their flags.
  if (aboutOpen_ || settingsOpen_) windows_.CloseDialogs();
}

}  // namespace velkaro::ui
