#include "ui/qt/operator_interface.h"

#include <cstdlib>

#include "gateway/event_lines.h"
#include "base/text_encoding.h"
#include "gateway/gateway.h"
#include "ui/log_editor.h"
#include "ui/manual.h"
#include "ui/qt/about_box.h"
#include "ui/qt/settings_dialog.h"
#include "ui/status_view.h"
#include "ui/tray_picture.h"

namespace velkaro::ui {

OperatorInterface::OperatorInterface(Gateway& gateway, const Clock& clock, std::filesystem::path executable,
                                     std::filesystem::path configPath, MessageBoxes& boxes, Desktop& desktop)
    : gateway_(gateway),
      clock_(clock),
      executable_(std::move(executable)),
      configPath_(std::move(configPath)),
      boxes_(boxes),
      desktop_(desktop),
      menu_([this](MenuCommand command) { Run(command); }),
      icon_(menu_.Menu(), [this] { Run(MenuCommand::Settings); }) {
  gateway_.OnStatusDisplayStart([this] { AddTrayIcon(); });
  gateway_.State().OnStatusDisplay = [this](uint8_t statusFlags) { RefreshStatusDisplay(statusFlags); };
}

OperatorInterface::~OperatorInterface() {
  gateway_.State().OnStatusDisplay = nullptr;
  gateway_.OnStatusDisplayStart(nullptr);
}

void OperatorInterface::AddTrayIcon() {
  if (!TrayIcon::Available()) {
    gateway_.Log().LogEvent(W1251(event_line::kNoTray));
    return;
  }
  icon_.Show();
}

void OperatorInterface::RefreshStatusDisplay(uint8_t statusFlags) {
  icon_.UpdateTrayIcon(TrayIconIndex(statusFlags));
  menu_.RefreshStatusLines(StatusLines(ReadStatusView(gateway_), clock_.Now()));
}

void OperatorInterface::Run(MenuCommand command) {
  switch (command) {
    case MenuCommand::About:
      OpenAbout();
      break;
    case MenuCommand::Help:
      desktop_.OpenManual(ManualPath(executable_), ManualAnchor(HelpTopic::Contents));
      break;
    case MenuCommand::Settings:
      OpenSettings();
      break;
    case MenuCommand::OpenLog:
      desktop_.StartDetached(LogEditorProgram(std::getenv("VISUAL"), std::getenv("EDITOR")), gateway_.Log().FileName());
      break;
    case MenuCommand::Exit:
      gateway_.Stop();
      break;
    case MenuCommand::None:
      break;
  }
}

void OperatorInterface::OpenAbout() {
  if (aboutOpen_) return;
  aboutOpen_ = true;
  AboutBox box(executable_);
  box.exec();
  aboutOpen_ = false;
}

void OperatorInterface::OpenSettings() {
  if (settingsOpen_) return;
  settingsOpen_ = true;
  SettingsDialog dialog(configPath_, boxes_, [this] {
    desktop_.OpenManual(ManualPath(executable_), ManualAnchor(HelpTopic::Settings));
  });
  const bool saved = dialog.exec() == QDialog::Accepted;
  settingsOpen_ = false;
  if (saved) gateway_.Stop();
}

}  // namespace velkaro::ui
