#include "ui/qt/message_boxes.h"

#include <QMessageBox>

namespace velkaro::ui {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

const QString kCaption = QStringLiteral("VELKARO");

}  // namespace

bool QtMessageBoxes::AskYesNo(QWidget* parent, std::string_view text) {
  return QMessageBox::warning(parent, kCaption, Text(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtMessageBoxes::Warn(QWidget* parent, std::string_view text) {
  QMessageBox::warning(parent, kCaption, Text(text), QMessageBox::Ok);
}

void QtMessageBoxes::Fail(QWidget* parent, std::string_view text) {
  QMessageBox::critical(parent, kCaption, Text(text), QMessageBox::Ok);
}

}  // namespace velkaro::ui
