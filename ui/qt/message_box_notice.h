// The gateway's operator notices on a desktop: each one a message box that blocks until the
// operator has closed it. Main thread only; boxes must outlive the notice.
#pragma once

#include "gateway/operator_notice.h"
#include "ui/qt/message_boxes.h"

namespace velkaro::ui {

class QtMessageBoxNotice final : public OperatorNotice {
 public:
  explicit QtMessageBoxNotice(MessageBoxes& boxes) : boxes_(boxes) {}
  void Warning(std::string_view textUtf8) override { boxes_.Warn(nullptr, textUtf8); }
  void Error(std::string_view textUtf8) override { boxes_.Fail(nullptr, textUtf8); }

 private:
  MessageBoxes& boxes_;
};

}  // namespace velkaro::ui
