// The gateway's message boxes: the missing configuration file and the channel-list conflict.
// A notice blocks until the operator has acknowledged it (a desktop box) or returns at once
// (without a display: a line on stderr). Main thread only. The program picks the form.
#pragma once

#include <string_view>

namespace velkaro {

class OperatorNotice {
 public:
  virtual ~OperatorNotice() = default;
  virtual void Warning(std::string_view textUtf8) = 0;
  virtual void Error(std::string_view textUtf8) = 0;
};

}  // namespace velkaro
