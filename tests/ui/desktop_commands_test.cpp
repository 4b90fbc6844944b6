#include <gtest/gtest.h>

#include "ui/log_editor.h"
#include "ui/manual.h"

namespace velkaro::ui {
namespace {

TEST(LogEditorTest, VisualThenEditorThenTheDesktopsOpener) {
  EXPECT_EQ(LogEditorProgram("gedit", "vi"), "gedit");
  EXPECT_EQ(LogEditorProgram("", "vi"), "vi");
  EXPECT_EQ(LogEditorProgram(nullptr, "vi"), "vi");
  EXPECT_EQ(LogEditorProgram(nullptr, ""), "xdg-open");
  EXPECT_EQ(LogEditorProgram(nullptr, nullptr), "xdg-open");
}

TEST(ManualTest, LiesBesideTheExecutableWithATopicPerHelpCommand) {
  EXPECT_EQ(ManualPath("/opt/velkaro/velkaro"), std::filesystem::path("/opt/velkaro/VELKARO.html"));
  EXPECT_EQ(ManualAnchor(HelpTopic::Contents), "");
  EXPECT_EQ(ManualAnchor(HelpTopic::Settings), "settings");
}

}  // namespace
}  // namespace velkaro::ui
