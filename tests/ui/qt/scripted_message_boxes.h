// Message boxes answered in advance: every question gets answer, and every box is recorded
// with its text instead of being shown.
#pragma once

#include <string>
#include <vector>

#include "ui/qt/message_boxes.h"

namespace velkaro::test {

class ScriptedMessageBoxes final : public ui::qt::MessageBoxes {
 public:
  enum class Kind { Question, Warning, Error };
  struct Box {
    Kind kind;
    std::string text;
  };

  bool answer = false;  // the answer to every question: true is Yes
  std::vector<Box> shown;
  int closeAlls = 0;

  bool AskYesNo(QWidget*, std::string_view text) override {
    shown.push_back({Kind::Question, std::string(text)});
    return answer;
  }
  void Warn(QWidget*, std::string_view text) override { shown.push_back({Kind::Warning, std::string(text)}); }
  void Fail(QWidget*, std::string_view text) override { shown.push_back({Kind::Error, std::string(text)}); }
  void CloseAll() override { ++closeAlls; }
};

}  // namespace velkaro::test
