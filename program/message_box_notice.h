// The operator notices of the Windows program: system message boxes with the gateway's texts,
// each waiting for the operator's Ok.
#pragma once

#include "gateway/operator_notice.h"

namespace velkaro {

class MessageBoxNotice final : public OperatorNotice {
 public:
  void Warning(std::string_view textUtf8) override;
  void Error(std::string_view textUtf8) override;
};

}  // namespace velkaro
