// The gateway's headers come before the Windows headers, whose macros (S_OK and its kind) would
// otherwise stand in their place.
#include "tests/gateway/gateway_test_host.h"
#include "ui/win32/operator_interface.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/text_encoding.h"
#include "gateway/gateway_state.h"
#include "tests/opc/com/message_pump.h"
#include "tests/ui/win32/fakes.h"
#include "tests/ui/win32/menu_items.h"
#include "tests/ui/win32/modal_loop.h"
#include "ui/win32/settings_dialog.h"

namespace velkaro::ui::win32 {
namespace {

using namespace std::chrono_literals;
using test::WhenLoopRuns;

// The log line the gateway writes when it stops; tests count it to tell one orderly stop from none
// or from two.
constexpr char kStopLine[] = "Останов программы **********";
// The log line written when the notification area refuses the icon.
constexpr char kNoTrayLine[] = "Нет области уведомлений: значок VELKARO не показан";

// Pumps the thread's messages until done holds or 10 s pass, and returns false on the timeout so
// that an ASSERT stops the test.
bool PumpUntil(const std::function<bool()>& done) { return opc::com::PumpMessagesUntil(done, 10s); }

// One gateway on a hand-stepped loop with its face on the test's desktop; the shell's tray, the
// desktop's programs and (unless a test wants the system's) the message boxes recorded.
class OperatorInterfaceTest : public testing::Test {
 protected:
  // Boxes() is virtual and is called from SetUp, not from the constructor, so the subclass's
  // override supplies the system's boxes.
  void SetUp() override {
    ui = std::make_unique<OperatorInterface>(host.gateway(), clock, executable, config, Boxes(), desktop, area);
  }
  virtual MessageBoxes& Boxes() { return boxes; }

  void Start() { host.gateway().Start(); }
  // Goes through the message queue as a menu choice does, so the test must pump before it sees any
  // effect; Run calls the command directly instead.
  void Post(MenuCommand command) const { PostMessageW(ui->Window(), WM_COMMAND, TrayMenu::CommandId(command), 0); }
  // Sent synchronously as the tray callback message, with the mouse message in lParam as the shell
  // delivers it; a menu popped up is tracked before SendMessageW returns.
  void Mouse(UINT mouseMessage) const { SendMessageW(ui->Window(), kTrayIconMessage, 0, mouseMessage); }
  // Help looks for VELKARO.html beside the executable, and tests create the file only when they
  // want it found.
  void WriteManual() const {
    std::filesystem::create_directories(executable.parent_path());
    std::ofstream(executable.parent_path() / "VELKARO.html") << "<html></html>";
  }
  // Reads the status submenu back as the system holds it, not as the interface last built it.
  std::vector<test::MenuItem> StatusLines() const { return test::MenuItems(ui->Menu().StatusMenu()); }

  test::TempDir dir;
  test::ManualClock clock;
  test::GatewayHost host{clock, dir, test::HostSpec{"Gateway", 0, 0, "", ""}};
  // Only this path's folder is used, as the place where the manual is looked for.
  const std::filesystem::path executable = dir.path() / "bin" / "velkaro.exe";
  const std::filesystem::path config = dir.path() / "Gateway.INI";
  test::ScriptedMessageBoxes boxes;
  test::RecordingDesktop desktop;
  test::RecordingNotifyArea area;
  std::unique_ptr<OperatorInterface> ui;
};

// The same with the system's message boxes, for the tests of what happens while one shows.
class OperatorInterfaceWithSystemBoxesTest : public OperatorInterfaceTest {
 protected:
  MessageBoxes& Boxes() override { return systemBoxes; }
  SystemMessageBoxes systemBoxes;
};

// Construction makes the window but puts nothing in the tray; Start adds the icon. With OPC up and
// TCP down, the picture is PartialOrFaulty and the tip names the missing TCP/IP connection.
TEST_F(OperatorInterfaceTest, StartPutsTheIconIntoTheTrayAndShowsTheState) {
  EXPECT_NE(ui->Window(), nullptr);
  EXPECT_TRUE(area.calls.empty());
  Start();  // connects the OPC server: OPC up, the peer link not yet
  ASSERT_FALSE(area.calls.empty());
  EXPECT_EQ(area.calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(area.calls[0].data.hWnd, ui->Window());
  EXPECT_TRUE(host.Logged("Пуск программы **********"));
  EXPECT_EQ(ui->Icon().ShownPicture(), TrayPicture::PartialOrFaulty);
  EXPECT_EQ(std::wstring(ui->Icon().Data().szTip), L"VELKARO\nнет соединения TCP/IP");
  EXPECT_FALSE(StatusLines()[3].greyed) << "Соединение OPC";
  EXPECT_TRUE(StatusLines()[4].greyed) << "Соединение TCP/IP";
  // The peer's name is kept in Windows-1251 and shown in UTF-8.
  EXPECT_EQ(StatusLines()[9].caption, "Соединение с: " + Utf8From1251(host.gateway().Link().PeerHostName()));
  EXPECT_EQ(host.Lines(kNoTrayLine), 0u);
}

// Drives RefreshStatusDisplay directly with raw status bytes, without the gateway's own state.
TEST_F(OperatorInterfaceTest, TrayPictureForEachRowOfTheStatusTable) {
  struct Row {
    uint8_t statusFlags;
    TrayPicture picture;
  };
  const Row rows[] = {
      {0x04 | 0x08, TrayPicture::Exchanging},              // both connections, no read error
      {0x04 | 0x08 | 0x03, TrayPicture::Exchanging},       // the channel-list bits take no part
      {0x00, TrayPicture::NothingConnected},               // nothing connected
      {0x10, TrayPicture::NothingConnected},               // a read error does not matter then
      {0x04, TrayPicture::PeerWithoutOpc},                 // the peer link without OPC
      {0x08, TrayPicture::PartialOrFaulty},                // OPC without the peer link
      {0x04 | 0x10, TrayPicture::PartialOrFaulty},         // the peer link with a read error
      {0x04 | 0x08 | 0x10, TrayPicture::PartialOrFaulty},  // both, with a read error
      {0x08 | 0x10, TrayPicture::PartialOrFaulty},         // OPC only, with a read error
  };
  for (const Row& row : rows) {
    ui->RefreshStatusDisplay(row.statusFlags);
    EXPECT_EQ(ui->Icon().ShownPicture(), row.picture) << "flags " << int{row.statusFlags};
  }
}

// The status lines are rebuilt when the status changes, not when the menu opens. After 26 h the
// caption still says 0 дней, and only the flag change shows 1 дней, since 26 h is 1 day and 2 h.
TEST_F(OperatorInterfaceTest, StatusLinesChangeWithTheStatusNotWhenTheMenuOpens) {
  Start();
  const std::string statusLine = StatusLines()[8].caption;
  EXPECT_EQ(statusLine.rfind("Статус: ведущий: в работе 0 дней ", 0), 0u) << statusLine;

  clock.Advance(26h);
  // Queued before the press, so EndMenu runs inside the menu's loop and the synchronous Mouse call
  // can return.
  WhenLoopRuns([] { EndMenu(); });
  Mouse(WM_RBUTTONDOWN);
  EXPECT_EQ(StatusLines()[8].caption, statusLine) << "opening the menu refreshes nothing";

  SetStatusFlag(host.state(), StatusFlag::OpcConnected, false);
  EXPECT_TRUE(StatusLines()[3].greyed);
  EXPECT_EQ(StatusLines()[8].caption.rfind("Статус: ведущий: в работе 1 дней ", 0), 0u) << StatusLines()[8].caption;
  EXPECT_EQ(ui->Icon().ShownPicture(), TrayPicture::NothingConnected);
}

TEST_F(OperatorInterfaceTest, RightPressPopsTheMenuUpAtOnceAndOtherMouseEventsDoNothing) {
  Start();
  bool menuShown = false;
  std::vector<std::string> captions;
  WhenLoopRuns([&] {
    menuShown = test::MenuShows();
    captions = test::MenuCaptions(ui->Menu().Menu());
    EndMenu();
  });
  Mouse(WM_RBUTTONDOWN);
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(captions.size(), 9u);

  // For these messages no modal loop is entered, so the queued check runs at the next pump;
  // PumpUntil waits for it, and it must find no menu and no dialog.
  for (const UINT other : {WM_RBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_CONTEXTMENU}) {
    bool looked = false;
    bool shown = true;
    WhenLoopRuns([&] {
      looked = true;
      shown = test::MenuShows() || ui->SettingsOpen() || ui->AboutOpen();
      EndMenu();
    });
    Mouse(other);
    ASSERT_TRUE(PumpUntil([&] { return looked; }));
    EXPECT_FALSE(shown) << other;
  }
}

// The first act runs inside the settings dialog and presses F1 in its remote-host field. The
// nested act runs after the key's messages are handled, so by then the manual page with the topic
// "settings" has been recorded.
TEST_F(OperatorInterfaceTest, LeftDoubleClickOpensTheSettingsWithF1ForItsTopic) {
  WriteManual();
  bool settingsShown = false;
  WhenLoopRuns([&] {
    const HWND dialog = ui->SettingsWindow();
    SetForegroundWindow(dialog);
    SetFocus(GetDlgItem(dialog, SettingsDialog::kRemoteHostEdit));
    test::PressKey(VK_F1);
    WhenLoopRuns([&, dialog] {
      settingsShown = IsWindowVisible(dialog);
      EndDialog(dialog, IDCANCEL);
    });
  });
  Mouse(WM_LBUTTONDBLCLK);
  EXPECT_TRUE(settingsShown);
  EXPECT_EQ(desktop.pages, (std::vector<test::RecordingDesktop::Page>{{executable.parent_path() / "VELKARO.html", "settings"}}));
  // The dialog was cancelled, so the gateway keeps running.
  EXPECT_FALSE(host.gateway().Stopping());
}

// A posted Exit stops the gateway with an orderly exit code, logs the stop line, and takes the
// icon out with NIM_DELETE as the last tray call.
TEST_F(OperatorInterfaceTest, ExitChosenThroughTheMenuMessageStopsInOrderAndTakesTheIconOut) {
  Start();
  Post(MenuCommand::Exit);
  ASSERT_TRUE(PumpUntil([this] { return host.gateway().Stopping(); }));
  EXPECT_EQ(host.gateway().ExitCode(), ExitStatus::Orderly);
  EXPECT_TRUE(host.Logged(kStopLine));
  EXPECT_EQ(area.calls.back().message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_FALSE(ui->Icon().Shown());
}

// WM_CLOSE stops the gateway but keeps the window. A later WM_ENDSESSION must neither log a second
// stop nor delete the icon twice.
TEST_F(OperatorInterfaceTest, APoliteCloseAndTheEndOfTheSessionStopInOrder) {
  Start();
  PostMessageW(ui->Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([this] { return host.gateway().Stopping(); }));
  EXPECT_EQ(host.Lines(kStopLine), 1u);
  EXPECT_TRUE(IsWindow(ui->Window())) << "the window stays until the interface goes";
  SendMessageW(ui->Window(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(host.Lines(kStopLine), 1u) << "a second stop does nothing";
  EXPECT_EQ(area.Count(NIM_DELETE), 1u);
}

TEST_F(OperatorInterfaceTest, TheIconComesBackWhenTheShellRestarts) {
  Start();
  ui->RefreshStatusDisplay(0x04 | 0x08);
  // The shell broadcasts "TaskbarCreated" after it restarts. The interface adds the icon again
  // with the current picture and tip, but after Exit it no longer does.
  SendMessageW(ui->Window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_EQ(area.Count(NIM_ADD), 2u);
  EXPECT_EQ(area.calls.back().data.hIcon, ui->Icon().Data().hIcon) << "with the picture of the moment";
  EXPECT_EQ(std::wstring(area.calls.back().data.szTip), L"VELKARO\nобмен идёт");

  ui->Run(MenuCommand::Exit);
  SendMessageW(ui->Window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_EQ(area.Count(NIM_ADD), 2u) << "no icon after the stop";
}

// A refused add logs the line once and leaves the icon hidden. Once the shell accepts,
// "TaskbarCreated" shows the icon without another log line.
TEST_F(OperatorInterfaceTest, WithoutANotificationAreaTheLogSaysSoOnceAndTheIconComesWithIt) {
  area.accepts = false;
  Start();
  EXPECT_EQ(host.Lines(kNoTrayLine), 1u);
  EXPECT_FALSE(ui->Icon().Shown());
  area.accepts = true;
  SendMessageW(ui->Window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(ui->Icon().Shown());
  EXPECT_EQ(host.Lines(kNoTrayLine), 1u);
}

// OpenLog starts Notepad with the gateway's log, Gateway.LOG in the test's directory.
TEST_F(OperatorInterfaceTest, OpenLogStartsNotepadWithTheLogsPath) {
  Post(MenuCommand::OpenLog);
  ASSERT_TRUE(PumpUntil([this] { return !desktop.starts.empty(); }));
  EXPECT_EQ(desktop.starts,
            (std::vector<test::RecordingDesktop::Start>{{L"notepad.exe", (dir.path() / "Gateway.LOG").wstring()}}));
}

// Three cases in turn. With no manual, a warning names the path and nothing is opened. With the
// manual present, it opens with an empty anchor and no box. When the browser cannot start, a
// second box begins with "Не удалось открыть".
TEST_F(OperatorInterfaceTest, HelpOpensTheManualBesideTheExecutableOrSaysWhyNot) {
  ui->Run(MenuCommand::Help);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, test::ScriptedMessageBoxes::Kind::Warning);
  EXPECT_EQ(boxes.shown[0].text, "Руководство оператора не найдено:\n" + Utf8FromPath(executable.parent_path() / "VELKARO.html"));
  EXPECT_TRUE(desktop.pages.empty());

  WriteManual();
  ui->Run(MenuCommand::Help);
  EXPECT_EQ(desktop.pages, (std::vector<test::RecordingDesktop::Page>{{executable.parent_path() / "VELKARO.html", ""}}));
  EXPECT_EQ(boxes.shown.size(), 1u);

  desktop.opens = false;
  ui->Run(MenuCommand::Help);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text.rfind("Не удалось открыть руководство оператора:\n", 0), 0u) << boxes.shown[1].text;
}

// About is modal. A second About, run from inside its loop, returns at once and leaves the same
// window; after OK the box counts as closed.
TEST_F(OperatorInterfaceTest, AboutWhileTheAboutBoxShowsDoesNothing) {
  HWND first = nullptr;
  HWND afterSecond = nullptr;
  WhenLoopRuns([&] {
    first = ui->AboutWindow();
    ui->Run(MenuCommand::About);  // refused: returns at once
    afterSecond = ui->AboutWindow();
    EndDialog(first, IDOK);
  });
  ui->Run(MenuCommand::About);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(afterSecond, first);
  EXPECT_FALSE(ui->AboutOpen());
}

// A second Настройки, here a double click, brings the open dialog forward instead of making
// another. The interface's window is put in front first, so the check shows that the dialog came
// forward.
TEST_F(OperatorInterfaceTest, SettingsWhileTheSettingsDialogShowsBringsItBack) {
  HWND first = nullptr;
  HWND afterSecond = nullptr;
  HWND foreground = nullptr;
  WhenLoopRuns([&] {
    first = ui->SettingsWindow();
    SetForegroundWindow(ui->Window());
    Mouse(WM_LBUTTONDBLCLK);  // the second "Настройки"
    afterSecond = ui->SettingsWindow();
    foreground = GetForegroundWindow();
    EndDialog(first, IDCANCEL);
  });
  ui->Run(MenuCommand::Settings);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(afterSecond, first) << "no second dialog";
  EXPECT_EQ(foreground, first);
}

// While the settings dialog shows, the icon's menu pops up and its About runs, nested.
TEST_F(OperatorInterfaceTest, TheTrayStaysLiveUnderTheSettingsDialog) {
  Start();
  bool menuShown = false;
  bool aboutShown = false;
  WhenLoopRuns([&] {
    WhenLoopRuns([&] {
      menuShown = test::MenuShows();
      EndMenu();
      Post(MenuCommand::About);  // chosen in the menu
    });
    Mouse(WM_RBUTTONDOWN);
    WhenLoopRuns([&] {
      aboutShown = ui->AboutOpen() && ui->SettingsOpen() && ui->AboutWindow() != nullptr;
      EndDialog(ui->AboutWindow(), IDOK);
      // The settings dialog is ended only after About's loop has unwound, so the act is queued
      // from within it.
      WhenLoopRuns([&] { EndDialog(ui->SettingsWindow(), IDCANCEL); });
    });
  });
  ui->Run(MenuCommand::Settings);
  EXPECT_TRUE(menuShown);
  EXPECT_TRUE(aboutShown);
  EXPECT_FALSE(ui->SettingsOpen());
  EXPECT_FALSE(host.gateway().Stopping());
}

// Exit posted from inside the settings loop closes the dialog, so Run returns, and stops the
// gateway.
TEST_F(OperatorInterfaceTest, ExitWhileADialogShowsClosesItAndStops) {
  Start();
  WhenLoopRuns([&] { Post(MenuCommand::Exit); });
  ui->Run(MenuCommand::Settings);
  EXPECT_FALSE(ui->SettingsOpen());
  EXPECT_TRUE(host.gateway().Stopping());
  EXPECT_TRUE(host.Logged(kStopLine));
}

// Save answered Yes writes the settings to the config file and stops the program, taking the icon
// out.
TEST_F(OperatorInterfaceTest, SavedSettingsStopTheProgram) {
  Start();
  boxes.answer = true;
  WhenLoopRuns([&] { SendDlgItemMessageW(ui->SettingsWindow(), SettingsDialog::kSaveButton, BM_CLICK, 0, 0); });
  ui->Run(MenuCommand::Settings);
  EXPECT_TRUE(host.gateway().Stopping());
  EXPECT_TRUE(host.Logged(kStopLine));
  EXPECT_EQ(area.calls.back().message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_EQ(IniFile(config).ReadString("Options", "LogDetailization", ""), "63");
}

// Save answered No writes nothing. WM_CLOSE then closes the dialog, and the gateway and its icon
// stay.
TEST_F(OperatorInterfaceTest, SettingsClosedWithoutSavingLeaveTheProgramRunning) {
  Start();
  boxes.answer = false;
  WhenLoopRuns([&] {
    const HWND dialog = ui->SettingsWindow();
    SendDlgItemMessageW(dialog, SettingsDialog::kSaveButton, BM_CLICK, 0, 0);  // answered No
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  ui->Run(MenuCommand::Settings);
  EXPECT_FALSE(host.gateway().Stopping());
  EXPECT_FALSE(ui->SettingsOpen());
  EXPECT_TRUE(ui->Icon().Shown());
}

// While a box of the system shows, the icon's menu pops up and its commands run.
TEST_F(OperatorInterfaceWithSystemBoxesTest, TheTrayStaysLiveUnderAMessageBox) {
  Start();
  bool boxShown = false;
  bool menuShown = false;
  size_t logStarts = 0;
  WhenLoopRuns([&] {
    boxShown = test::ShownDialog(L"VELKARO") != nullptr;
    WhenLoopRuns([&] {
      menuShown = test::MenuShows();
      EndMenu();
    });
    Mouse(WM_RBUTTONDOWN);
    Post(MenuCommand::OpenLog);
    WhenLoopRuns([&] {
      logStarts = desktop.starts.size();
      EndDialog(test::ShownDialog(L"VELKARO"), IDOK);
    });
  });
  // Returns only when the last act ends the box with EndDialog.
  systemBoxes.Warn(nullptr, "Ошибка в INI-файлах!!! Работа программы невозможна!");
  EXPECT_TRUE(boxShown);
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(logStarts, 1u);
}

// "Выход" while the save question shows: the question goes unanswered, nothing is written.
TEST_F(OperatorInterfaceWithSystemBoxesTest, ExitWhileTheSaveQuestionShowsClosesItAndWritesNothing) {
  Start();
  // The config's bytes before the change, compared at the end.
  const std::string before = test::ReadWholeFile(config.string());
  bool questionShown = false;
  WhenLoopRuns([&] {
    SetDlgItemTextW(ui->SettingsWindow(), SettingsDialog::kTimeIntervalEdit, L"500");
    // Posted, not sent, so the click and the question it opens happen after this act returns, and
    // the next act runs inside the question's loop.
    PostMessageW(GetDlgItem(ui->SettingsWindow(), SettingsDialog::kSaveButton), BM_CLICK, 0, 0);
    WhenLoopRuns([&] {
      questionShown = test::ShownDialog(L"VELKARO") != nullptr;
      Post(MenuCommand::Exit);
    });
  });
  ui->Run(MenuCommand::Settings);
  EXPECT_TRUE(questionShown);
  EXPECT_FALSE(ui->SettingsOpen());
  EXPECT_EQ(test::ShownDialog(L"VELKARO"), nullptr);
  EXPECT_TRUE(host.gateway().Stopping());
  // The changed interval is never written, because the question was never answered.
  EXPECT_EQ(test::ReadWholeFile(config.string()), before);
}

}  // namespace
}  // namespace velkaro::ui::win32
