/*
 * Joins the gateway to the tray. The constructor registers two gateway callbacks, one that adds
 * the icon when the status display starts and one that repaints icon, tooltip, menu lines and
 * notices on each status change, and the destructor clears both. Menu commands pass through
 * commands_, which calls back into the Show and Open methods here. Dialogs run in nested loops and
 * are held in about_ and settings_ only while running, so CloseDialogs and RaiseSettings can reach
 * them.
 */
#include "ui/qt/operator_interface.h"

#include "base/text_encoding.h"
#include "gateway/event_lines.h"
#include "gateway/gateway.h"
#include "ui/desktop_failures.h"
#include "ui/manual.h"
#include "ui/qt/about_box.h"
#include "ui/qt/log_view.h"
#include "ui/qt/settings_dialog.h"
#include "ui/status_view.h"
#include "ui/tray_picture.h"

namespace velkaro::ui::qt {

namespace {

// Runs dialog's nested loop modal to its own parent alone: a dialog without parent blocks no other
// window, so the tray icon and its menu stay live. (QDialog::exec on its own makes a dialog
// modal to the whole program.)
int RunModal(QDialog& dialog) {
  dialog.setWindowModality(Qt::WindowModal);
  // Returns QDialog::Accepted or Rejected, depending on how the dialog was closed.
  return dialog.exec();
}

}  // namespace

// commands_ gets this object and a stop action that calls the gateway's Stop; the menu sends each
// command back through Run, and the icon's own action runs the Settings command.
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
  // The tray icon is added only when the gateway starts its status display, not at construction.
  gateway_.OnStatusDisplayStart([this] { AddTrayIcon(); });
  gateway_.State().OnStatusDisplay = [this](uint8_t statusFlags) { RefreshStatusDisplay(statusFlags); };
}

OperatorInterface::~OperatorInterface() {
  *alive_ = false;
  // Both callbacks are cleared so that the gateway cannot call into members that are being
  // destroyed.
  gateway_.State().OnStatusDisplay = nullptr;
  gateway_.OnStatusDisplayStart(nullptr);
}

void OperatorInterface::AddTrayIcon() {
  if (!TrayIcon::Available()) {
    // A missing tray is written only to the event log, and no icon is shown.
    gateway_.Log().LogEvent(W1251(event_line::kNoTray));
    return;
  }
  icon_.Show();
}

void OperatorInterface::RefreshStatusDisplay(uint8_t statusFlags) {
  icon_.UpdateTrayIcon(TrayIconIndex(statusFlags));
  icon_.SetToolTip(TrayToolTip(statusFlags));
  // The status lines are rebuilt on every status change from a fresh read of the gateway, timed by
  // the clock's current time.
  menu_.RefreshStatusLines(StatusLines(ReadStatusView(gateway_), clock_.Now()));
  // Followed even while notifications are off, so that they speak of changes only; a stopping
  // gateway lets its connections go without a word.
  const std::vector<ConnectionNotice> notices = notices_.Update(statusFlags);
  if (!gateway_.State().settings.NotifyConnections || gateway_.Stopping()) return;
  // notice.lost tells ShowNotice whether a connection was lost or gained.
  for (const ConnectionNotice& notice : notices) icon_.ShowNotice(notice.text, notice.lost);
}

void OperatorInterface::Run(MenuCommand command) { commands_.Run(command); }

void OperatorInterface::ShowAbout() {
  // about_ points at this stack object only while its nested loop runs and is nulled afterwards,
  // so CloseDialogs never touches a destroyed box.
  AboutBox box(executable_);
  about_ = &box;
  RunModal(box);
  about_ = nullptr;
}

SettingsOutcome OperatorInterface::ShowSettings() {
  // The dialog's help action opens the manual at the settings topic through OpenManual below.
  SettingsDialog dialog(configPath_, boxes_, [this] { OpenManual(HelpTopic::Settings); });
  settings_ = &dialog;
  const bool saved = RunModal(dialog) == QDialog::Accepted;
  settings_ = nullptr;
  // Any result other than Accepted, including a reject from CloseDialogs, counts as closed without
  // saving.
  return saved ? SettingsOutcome::Saved : SettingsOutcome::Closed;
}

void OperatorInterface::RaiseSettings() {
  // Nothing is done when no settings dialog is running; showNormal also restores a minimized
  // dialog.
  if (settings_ == nullptr) return;
  settings_->showNormal();
  settings_->raise();
  settings_->activateWindow();
}

void OperatorInterface::OpenManual(HelpTopic topic) {
  const std::filesystem::path manual = ManualPath(executable_);
  std::error_code error;
  // The error_code overload does not throw, and a path that cannot be examined counts as missing.
  if (!std::filesystem::is_regular_file(manual, error)) {
    boxes_.Warn(nullptr, ManualMissingText(manual));
    return;
  }
  // A missing manual is reported at once above; the opener's failures arrive later, possibly after
  // this object is gone, which is why the callback checks its copy of alive_.
  desktop_.Open(manual, ManualAnchor(topic), [this, manual, alive = alive_](const std::string& reason) {
    if (*alive) boxes_.Warn(nullptr, ManualNotOpenedText(manual, reason));
  });
}

void OperatorInterface::OpenLog() {
  // The log window is created on first use and kept afterwards, so later calls show the same
  // window with its text and scroll place.
  if (!log_) log_ = std::make_unique<LogView>(gateway_.Log().FileName(), desktop_, boxes_);
  log_->showNormal();
  log_->raise();
  log_->activateWindow();
}

void OperatorInterface::CloseDialogs() {
  boxes_.CloseAll();
  // Rejecting ends each dialog's nested loop, so exec returns in ShowAbout or ShowSettings, and
  // that method then clears its pointer.
  if (about_ != nullptr) about_->reject();
  if (settings_ != nullptr) settings_->reject();
}

}  // namespace velkaro::ui::qt
