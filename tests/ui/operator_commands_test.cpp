/*
 * Tests OperatorCommands, which turns menu commands into calls on an OperatorWindows object and
 * into calls of a stop callback. A recording fake logs each window request as a string. While a
 * dialog "shows", the fake runs one nested callback, standing for what a nested event loop would
 * run meanwhile. The tests check the order of those strings, the AboutOpen and SettingsOpen flags
 * during and after a dialog, and how often stop is called.
 */
#include "ui/operator_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkaro::ui {
namespace {

// Windows that record what they are asked to do. While a dialog "shows", whileShowing runs:
// the commands a nested event loop would run meanwhile.
class RecordingWindows final : public OperatorWindows {
 public:
  // Every request in the order made; a shown dialog adds its name on opening and "<name> closed"
  // once its nested callback has returned.
  std::vector<std::string> calls;
  // Used by the first dialog shown only: Show takes it out before calling it, so a dialog opened
  // from inside the callback finds it empty and does not recurse.
  std::function<void()> whileShowing;
  // What ShowSettings reports; Saved makes the commands call stop, as the saved-settings test
  // shows.
  SettingsOutcome settingsOutcome = SettingsOutcome::Closed;

  void ShowAbout() override { Show("about"); }
  SettingsOutcome ShowSettings() override {
    Show("settings");
    return settingsOutcome;
  }
  void RaiseSettings() override { calls.push_back("raise settings"); }
  void OpenManual(HelpTopic topic) override {
    // Any topic other than Contents is recorded as "manual settings".
    calls.push_back(topic == HelpTopic::Contents ? "manual" : "manual settings");
  }
  void OpenLog() override { calls.push_back("log"); }
  void CloseDialogs() override { calls.push_back("close dialogs"); }

 private:
  void Show(const std::string& dialog) {
    calls.push_back(dialog);
    // std::exchange clears the member before the call, so a nested Show sees nullptr and only
    // records its open and close.
    if (auto nested = std::exchange(whileShowing, nullptr)) nested();
    calls.push_back(dialog + " closed");
  }
};

class OperatorCommandsTest : public ::testing::Test {
 protected:
  RecordingWindows windows;
  int stops = 0;
  // Declared after windows and stops because it captures both; members are built in declaration
  // order.
  OperatorCommands commands{windows, [this] { ++stops; }};
};

TEST_F(OperatorCommandsTest, EachCommandReachesItsWindow) {
  commands.Run(MenuCommand::Help);
  commands.Run(MenuCommand::OpenLog);
  commands.Run(MenuCommand::About);
  commands.Run(MenuCommand::Settings);
  // None records nothing: four window commands give six strings, the two dialogs two each.
  commands.Run(MenuCommand::None);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"manual", "log", "about", "about closed", "settings",
                                                     "settings closed"}));
  EXPECT_EQ(stops, 0);
}

// While a dialog shows, the menu's commands run in its nested loop; only a second About box and
// a second settings dialog are kept from opening.
TEST_F(OperatorCommandsTest, TheMenuStaysLiveWhileADialogShows) {
  // Each case opens one dialog, runs a second command inside its nested loop, and lists the
  // strings expected; a repeated About leaves no trace, a repeated Settings raises the dialog
  // already open.
  const struct {
    MenuCommand showing;
    MenuCommand chosen;
    std::vector<std::string> calls;
  } cases[] = {
      {MenuCommand::About, MenuCommand::About, {"about", "about closed"}},
      {MenuCommand::About, MenuCommand::Settings, {"about", "settings", "settings closed", "about closed"}},
      {MenuCommand::About, MenuCommand::Help, {"about", "manual", "about closed"}},
      {MenuCommand::Settings, MenuCommand::Settings, {"settings", "raise settings", "settings closed"}},
      {MenuCommand::Settings, MenuCommand::About, {"settings", "about", "about closed", "settings closed"}},
      {MenuCommand::Settings, MenuCommand::OpenLog, {"settings", "log", "settings closed"}},
  };
  for (const auto& c : cases) {
    // Reset each case; whileShowing must be set again because the previous case's dialog consumed
    // it.
    windows.calls.clear();
    bool openWhileShowing = false;
    windows.whileShowing = [&] {
      // Reads the flag of the dialog now showing, proving it is set while its nested loop runs.
      openWhileShowing = c.showing == MenuCommand::About ? commands.AboutOpen() : commands.SettingsOpen();
      commands.Run(c.chosen);
    };
    commands.Run(c.showing);
    EXPECT_TRUE(openWhileShowing);
    EXPECT_EQ(windows.calls, c.calls);
    // Both flags must be clear again once the outer Run has returned.
    EXPECT_FALSE(commands.AboutOpen());
    EXPECT_FALSE(commands.SettingsOpen());
  }
  EXPECT_EQ(stops, 0);
}

TEST_F(OperatorCommandsTest, ASavedSettingsDialogStopsTheProgramOnce) {
  windows.settingsOutcome = SettingsOutcome::Saved;
  commands.Run(MenuCommand::Settings);
  EXPECT_EQ(stops, 1);
  // After the stop, neither Exit nor another Settings calls stop again, and Settings shows no
  // second dialog.
  commands.Run(MenuCommand::Exit);
  commands.Run(MenuCommand::Settings);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"settings", "settings closed"}));
}

TEST_F(OperatorCommandsTest, ExitWhileADialogShowsStopsAndClosesIt) {
  // Exit from inside the About box's nested loop must close the dialogs before the box returns.
  windows.whileShowing = [&] { commands.Run(MenuCommand::Exit); };
  commands.Run(MenuCommand::About);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"about", "close dialogs", "about closed"}));
}

TEST_F(OperatorCommandsTest, ExitWithNothingShowingOnlyStops) {
  commands.Run(MenuCommand::Exit);
  EXPECT_EQ(stops, 1);
  // With no dialog open, Exit records no "close dialogs".
  EXPECT_TRUE(windows.calls.empty());
}

}  // namespace
}  // namespace velkaro::ui
