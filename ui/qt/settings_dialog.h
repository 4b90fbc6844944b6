// The settings dialog "Настройки программы": the keys of sections Options and TCP/IP of the
// configuration file in edits, a check box, the trace group's list and six check boxes, with
// the button "Сохранить" that asks, writes the file (ui/settings_form.h) and reports the save.
//
// The dialog reads the file when it is created and writes it only on a save confirmed with
// «Да»; a failed write is shown in an error box naming the file and the reason (SaveFailureText),
// and the dialog stays open. A successful save closes the dialog with Accepted, upon which the
// caller stops the program, so that the values take effect at the next start; the title bar's
// close button closes it with Rejected and writes nothing. F1 calls onHelp (the manual's settings
// topic). Every control has an object name (see the constructor).
//
// Laid out by ui/qt/dialog_layout.h: the controls' fixed places scaled to the desktop's font, each
// group's rows below the style's frame line, the dialog centred on the screen. A window of its
// own, with a task-bar entry, so that the operator brings it back when it was minimised or
// covered. Main thread only; boxes must outlive the dialog.
#pragma once

#include <QDialog>
#include <array>
#include <filesystem>
#include <functional>

#include "base/ini_file.h"
#include "ui/qt/dialog_layout.h"
#include "ui/qt/message_boxes.h"
#include "ui/settings_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace velkaro::ui::qt {

class SettingsDialog final : public Centred<QDialog> {
 public:
  SettingsDialog(const std::filesystem::path& configPath, MessageBoxes& boxes, std::function<void()> onHelp,
                 QWidget* parent = nullptr);

  // The form as the controls hold it now.
  SettingsForm Form() const;
  // Enables or disables the seven trace controls from the list's selection.
  void UpdateTraceControls();
  // The button's command: asks, and on Yes saves (see above).
  void Save();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  IniFile file_;
  MessageBoxes& boxes_;
  std::function<void()> onHelp_;

  QLineEdit* timeInterval_;
  QLineEdit* serverProgId_;
  QLineEdit* opcPacketSize_;
  QLineEdit* addSendPercent_;
  QCheckBox* noQuery_;
  QPushButton* save_;
  QLineEdit* remoteHost_;
  QLineEdit* localPort_;
  QLineEdit* remotePort_;
  QComboBox* tracedKind_;
  QLineEdit* loggedSignal_;
  std::array<QCheckBox*, 6> traceBits_;
};

}  // namespace velkaro::ui::qt
