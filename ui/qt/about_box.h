// The About box "О программе VELKARO": the picture, "Версия: " with the executable's file version
// (read when the box is created), the one-line description and the button "Ok". A click on the
// button or on the picture closes it, as does the title bar's close button.
//
// Laid out by ui/qt/dialog_layout.h (scaled to the desktop's font, centred on the screen); a window
// of its own with a task-bar entry. Main thread only.
#pragma once

#include <QDialog>
#include <filesystem>

#include "ui/qt/dialog_layout.h"

class QLabel;
class QPushButton;

namespace velkaro::ui::qt {

class AboutBox final : public Centred<QDialog> {
 public:
  explicit AboutBox(const std::filesystem::path& executable, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* picture_;
};

}  // namespace velkaro::ui::qt
