// The operator notices of a gateway without a display: each notice is one line on stderr.
#pragma once

#include "gateway/operator_notice.h"

namespace velkaro {

class StderrNotice final : public OperatorNotice {
 public:
  void Warning(std::string_view textUtf8) override;
  void Error(std::string_view textUtf8) override;
};

}  // namespace velkaro
