// A desktop that records the files it is asked to open instead of opening them, and fails every
// open with failure when that is set (at once, as a desktop without the program would).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/qt/desktop.h"

namespace velkaro::test {

class RecordingDesktop final : public ui::qt::Desktop {
 public:
  struct Opened {
    std::filesystem::path file;
    std::string anchor;
    bool operator==(const Opened&) const = default;
  };

  std::vector<Opened> opened;
  std::optional<std::string> failure;  // the reason every open fails with

  void Open(const std::filesystem::path& file, std::string_view anchor, Failure onFailure) override {
    opened.push_back({file, std::string(anchor)});
    if (failure) onFailure(*failure);
  }
};

}  // namespace velkaro::test
