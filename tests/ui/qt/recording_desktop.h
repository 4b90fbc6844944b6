// A desktop that records the manual pages and programs it is asked to open instead of opening
// them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/qt/desktop.h"

namespace velkaro::test {

class RecordingDesktop final : public ui::Desktop {
 public:
  struct Page {
    std::filesystem::path manual;
    std::string anchor;
    bool operator==(const Page&) const = default;
  };
  struct Start {
    std::string program;
    std::string argument;
    bool operator==(const Start&) const = default;
  };

  std::vector<Page> pages;
  std::vector<Start> starts;

  void OpenManual(const std::filesystem::path& manual, std::string_view anchor) override {
    pages.push_back({manual, std::string(anchor)});
  }
  void StartDetached(const std::string& program, const std::string& argument) override {
    starts.push_back({program, argument});
  }
};

}  // namespace velkaro::test
