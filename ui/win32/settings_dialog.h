// The settings dialog "Настройки программы": the keys of sections Options and TCP/IP of the
// configuration file in edits, a check box, the trace group's list and six check boxes, with
// the button "Сохранить" that asks, writes the file (ui/settings_form.h) and reports the save.
//
// The dialog reads the file when it is made and writes it only on a save confirmed with Yes; a
// failed write is shown in an error box naming the file, and the dialog stays open. A successful
// save ends the run with IDOK, upon which the caller stops the program, so that the values take
// effect at the next start; Escape and the title bar's close button end it with IDCANCEL and
// write nothing. Enter saves nothing unless "Сохранить" has the focus. F1 calls onHelp (the
// manual's settings topic).
//
// Every control has an identifier (ItemId) and stands at the place the dialog was laid out with, at
// 96 dpi, relative to the client area. Main thread only; boxes must outlive the dialog.
#pragma once

#include <array>
#include <filesystem>
#include <functional>

#include "base/ini_file.h"
#include "ui/settings_form.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/modal_dialog.h"

namespace velkaro::ui::win32 {

class SettingsDialog final : public ModalDialog {
 public:
  enum ItemId : int {
    // Group "ОРС".
    kOpcGroup = 100,
    kTimeIntervalLabel,
    kTimeIntervalEdit,
    kTimeIntervalUnitLabel,
    kServerProgIdLabel,
    kServerProgIdEdit,
    kOpcPacketSizeLabel,
    kOpcPacketSizeEdit,
    kOpcPacketSizeUnitLabel,
    kAddSendPercentLabel,
    kAddSendPercentEdit,
    kAddSendPercentUnitLabel,
    kNoQueryCheck,
    kSaveButton,
    // Group "TCP/IP".
    kTcpIpGroup,
    kRemoteHostLabel,
    kLocalPortLabel,
    kRemotePortLabel,
    kRemoteHostEdit,
    kLocalPortEdit,
    kRemotePortEdit,
    // Group "Детализация протокола"; the six boxes in the order of kTraceBitBoxes.
    kTraceGroup,
    kTracedKindLabel,
    kTracedKindCombo,
    kLoggedSignalLabel,
    kLoggedSignalEdit,
    kFirstTraceBitCheck,
  };

  SettingsDialog(const std::filesystem::path& configPath, MessageBoxes& boxes, std::function<void()> onHelp);

  // The form as the controls hold it now.
  SettingsForm Form() const;
  // Enables or disables the seven trace controls from the list's selection.
  void UpdateTraceControls() const;
  // The button's command: asks, and on Yes saves (see above).
  void Save();

 private:
  void OnCreate() override;
  void OnCommand(int id, int notification) override;
  void OnHelp() override { onHelp_(); }

  IniFile file_;
  MessageBoxes& boxes_;
  std::function<void()> onHelp_;
};

}  // namespace velkaro::ui::win32
