// The gateway's operator notices on a desktop: each one a message box, owned by no window, that
// blocks until the operator has closed it. Boxes is the toolkit's message boxes (ui/qt/ or
// ui/win32/ message_boxes.h), whose Warn and Fail take the owner first. Main thread only; the
// boxes must outlive the notice.
#pragma once

#include <string_view>

#include "gateway/operator_notice.h"

namespace velkaro::ui {

template <class Boxes>
class MessageBoxNotice final : public OperatorNotice {
 public:
  explicit MessageBoxNotice(Boxes& boxes) : boxes_(boxes) {}
  void Warning(std::string_view textUtf8) override { boxes_.Warn(nullptr, textUtf8); }
  void Error(std::string_view textUtf8) override { boxes_.Fail(nullptr, textUtf8); }

 private:
  Boxes& boxes_;
};

}  // namespace velkaro::ui
