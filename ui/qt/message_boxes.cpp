#include "ui/qt/message_boxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <algorithm>

#include "ui/qt/dialog_layout.h"

namespace velkaro::ui::qt {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kCaption = QStringLiteral("VELKARO");

class CentredMessageBox final : public Centred<QMessageBox> {
 public:
  CentredMessageBox(Icon icon, std::string_view text, StandardButtons buttons, QWidget* parent)
      : Centred<QMessageBox>(icon, kCaption, Text(text), buttons, parent) {
    setObjectName("messageBox");
    // Modal to its parent alone; without parent it blocks nothing and stands as a window of its
    // own (a dialog without parent would be made transient for the program and lose its
    // task-bar entry).
    setWindowModality(Qt::WindowModal);
    if (parent == nullptr)
      setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const struct {
      StandardButton button;
      const char* caption;
      const char* name;
    } captions[] = {{Yes, "Да", "yesButton"}, {No, "Нет", "noButton"}, {Ok, "ОК", "okButton"}};
    for (const auto& each : captions)
      if (QAbstractButton* shown = button(each.button)) {
        shown->setText(QString::fromUtf8(each.caption));
        shown->setObjectName(each.name);
      }
  }
};

}  // namespace

bool QtMessageBoxes::Show(QMessageBox& box) {
  showing_.emplace_back(&box);
  box.exec();
  std::erase_if(showing_, [&box](const QPointer<QMessageBox>& each) { return each == &box; });
  return box.clickedButton() != nullptr && box.clickedButton() == box.button(QMessageBox::Yes);
}

bool QtMessageBoxes::AskYesNo(QWidget* parent, std::string_view text) {
  CentredMessageBox box(QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return Show(box);
}

void QtMessageBoxes::Warn(QWidget* parent, std::string_view text) {
  CentredMessageBox box(QMessageBox::Warning, text, QMessageBox::Ok, parent);
  Show(box);
}

void QtMessageBoxes::Fail(QWidget* parent, std::string_view text) {
  CentredMessageBox box(QMessageBox::Critical, text, QMessageBox::Ok, parent);
  Show(box);
}

void QtMessageBoxes::CloseAll() {
  // The innermost box first: its nested loop runs inside the others'.
  const std::vector<QPointer<QMessageBox>> showing = showing_;
  for (auto it = showing.rbegin(); it != showing.rend(); ++it)
    if (!it->isNull()) (*it)->reject();
}

}  // namespace velkaro::ui::qt
