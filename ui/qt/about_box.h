// The About box "О программе VELKARO": the picture, "Версия: " with the executable's file version
// (read when the box is created), the one-line description and the button "Ok". A click on the
// button or on the picture closes it, as does the title bar's close button.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <filesystem>

class QLabel;
class QPushButton;

namespace velkaro::ui {

class AboutBox final : public QDialog {
 public:
  explicit AboutBox(const std::filesystem::path& executable, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* picture_;
};

}  // namespace velkaro::ui
