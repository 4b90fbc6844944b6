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
      commands_(*this, [this] { gateway_.Stop(); }),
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

void OperatorInterface::Run(MenuCommand command) { commands_.Run(command); }

void OperatorInterface::ShowAbout() {
  AboutBox box(executable_);
  about_ = &box;
  box.exec();
  about_ = nullptr;
}

SettingsOutcome OperatorInterface::ShowSettings() {
  SettingsDialog dialog(configPath_, boxes_, [this] { OpenManual(HelpTopic::Settings); });
  settings_ = &dialog;
  const bool saved = dialog.exec() == QDialog::Accepted;
  settings_ = nullptr;
  return saved ? SettingsOutcome::Saved : SettingsOutcome::Closed;
}

void OperatorInterface::RaiseSettings() {
  if (settings_ == nullptr) return;
  settings_->showNormal();
  settings_->raise();
  settings_->activateWindow();
}

void OperatorInterface::OpenManual(HelpTopic topic) {
  desktop_.OpenManual(ManualPath(executable_), ManualAnchor(topic));
}

void OperatorInterface::OpenLog() {
  desktop_.StartDetached(LogEditorProgram(std::getenv("VISUAL"), std::getenv("EDITOR")), gateway_.Log().FileName());
}

void OperatorInterface::CloseDialogs() {
  if (about_ != nullptr) about_->reject();
  if (settings_ != nullptr) settings_->reject();
}

}  // namespace velkaro::ui
