// An OperatorNotice for tests: returns at once, as a headless run does, and keeps every notice
// so that a test can check what the operator would have been shown. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gateway/operator_notice.h"

namespace velkaro::test {

class RecordingNotice final : public OperatorNotice {
 public:
  struct Notice {
    bool isError;
    std::string textUtf8;

    bool operator==(const Notice&) const = default;
  };

  void Warning(std::string_view textUtf8) override { notices.push_back({false, std::string(textUtf8)}); }
  void Error(std::string_view textUtf8) override { notices.push_back({true, std::string(textUtf8)}); }

  std::vector<Notice> notices;
};

}  // namespace velkaro::test
