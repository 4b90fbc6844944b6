/*
 * Drives the settings dialog against a scratch INI file and checks its layout, what it shows, and
 * how it saves, asks for help and closes. Each test builds a dialog from the fixture's file,
 * scripted message boxes and help counter, and hands it to RunDialog. RunDialog calls a lambda
 * with the live window, and the lambda either reads the controls or acts as the user would. The
 * test then checks the value RunDialog returned, the boxes that were shown and the bytes of the
 * file. Places are written at 96 dpi and scaled to the window's dpi before they are compared.
 */
#include "ui/win32/settings_dialog.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <fstream>

#include "base/text_encoding.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/win32/dialog_run.h"
#include "tests/ui/win32/fakes.h"

namespace velkaro::ui::win32 {
namespace {

using D = SettingsDialog;
using Kind = test::ScriptedMessageBoxes::Kind;
using test::Place;
using test::PlaceInDialog;
using test::RunDialog;
using test::WindowText;

// SetUp writes a file with only LogSignal=2, LogDetailization=5 and RemoteHost=plant-b. Every
// other setting is absent, so the dialog shows its own defaults for those. Tests that need other
// contents call WriteConfig again before they build the dialog.
class SettingsDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteConfig("[Options]\r\nLogSignal=2\r\nLogDetailization=5\r\n[TCP/IP]\r\nRemoteHost=plant-b\r\n");
  }
  // The file is opened in binary mode so the \r\n line ends reach it exactly as written.
  void WriteConfig(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  // The help callback does nothing but count, so a test can see whether F1 reached it without any
  // help window opening.
  D Dialog() { return D(path, boxes, [this] { ++helpRequests; }); }

  test::TempDir dir;
  // The path is built from dir, so dir must stay declared above it: members are initialised in
  // declaration order.
  std::filesystem::path path = dir.path() / "gateway.INI";
  test::ScriptedMessageBoxes boxes;
  int helpRequests = 0;
};

// Every control: its place in the client area at 96 dpi (the groups' controls at the group's
// corner plus their place in it) and its caption. A width of 0: the control fits its caption.
struct Control {
  int id;
  Place place;
  std::string caption;
};

// Group members are written as the group's corner plus their offset, e.g. kRemoteHostEdit at 2 +
// 8, 147 + 28 = (10, 175). The edits' captions are the values the dialog should show for the
// fixture's file: "plant-b" and the combo's "Асинхронные" (index 2) come from the file, and the
// rest are defaults.
const Control kControls[] = {
    {D::kOpcGroup, {3, 0, 265, 145}, "ОРС"},
    {D::kTimeIntervalLabel, {3 + 4, 16, 0, 0}, "Интервал"},
    {D::kTimeIntervalEdit, {3 + 59, 12, 57, 21}, "100"},
    {D::kTimeIntervalUnitLabel, {3 + 120, 16, 0, 0}, "ms"},
    {D::kServerProgIdLabel, {3 + 4, 41, 0, 0}, "Сервер"},
    {D::kServerProgIdEdit, {3 + 59, 37, 198, 21}, "TraceMode.OPC_Gateway"},
    {D::kOpcPacketSizeLabel, {3 + 4, 66, 0, 0}, "Размер OPC пакета"},
    {D::kOpcPacketSizeEdit, {3 + 123, 62, 78, 21}, "10"},
    {D::kOpcPacketSizeUnitLabel, {3 + 209, 65, 0, 0}, "каналов"},
    {D::kAddSendPercentLabel, {3 + 8, 88, 183, 26}, "Объем периодически досылаемых асинхронных-загружаемых каналов"},
    {D::kAddSendPercentEdit, {3 + 200, 92, 44, 21}, "1"},
    {D::kAddSendPercentUnitLabel, {3 + 248, 96, 0, 0}, "%"},
    {D::kNoQueryCheck, {3 + 6, 122, 233, 17}, "НЕ осуществлять запросы по TCP/IP"},
    {D::kSaveButton, {149, 11, 112, 22}, "Сохранить"},
    {D::kTcpIpGroup, {2, 147, 265, 57}, "TCP/IP"},
    {D::kRemoteHostLabel, {2 + 8, 147 + 12, 0, 0}, "Имя  или IP-адрес"},
    {D::kLocalPortLabel, {2 + 133, 147 + 12, 0, 0}, "Локал. порт"},
    {D::kRemotePortLabel, {2 + 199, 147 + 12, 0, 0}, "Удал. порт"},
    {D::kRemoteHostEdit, {2 + 8, 147 + 28, 121, 21}, "plant-b"},
    {D::kLocalPortEdit, {2 + 134, 147 + 28, 57, 21}, "8090"},
    {D::kRemotePortEdit, {2 + 197, 147 + 28, 57, 21}, "8090"},
    {D::kTraceGroup, {2, 208, 265, 129}, "Детализация протокола"},
    {D::kTracedKindLabel, {2 + 8, 208 + 13, 0, 0}, "Группа"},
    {D::kTracedKindCombo, {2 + 10, 208 + 29, 175, 21}, "Асинхронные"},
    {D::kLoggedSignalLabel, {2 + 183, 208 + 13, 0, 0}, "Канал в группе"},
    {D::kLoggedSignalEdit, {2 + 196, 208 + 29, 57, 21}, "99"},
    {D::kFirstTraceBitCheck + 0, {2 + 8, 208 + 56, 97, 17}, "Advise OPC"},
    {D::kFirstTraceBitCheck + 1, {2 + 8, 208 + 73, 129, 17}, "Read FirstValue OPC"},
    {D::kFirstTraceBitCheck + 2, {2 + 8, 208 + 91, 97, 17}, "Read from OPC"},
    {D::kFirstTraceBitCheck + 3, {2 + 8, 208 + 109, 97, 17}, "Write to OPC"},
    {D::kFirstTraceBitCheck + 4, {2 + 144, 208 + 54, 113, 17}, "Received from TCP"},
    {D::kFirstTraceBitCheck + 5, {2 + 144, 208 + 73, 97, 17}, "Send to TCP"},
};

// The 64-character buffer truncates longer class names. If the call fails, the zero-filled buffer
// gives an empty string.
std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

TEST_F(SettingsDialogTest, FormHasItsCaptionSizeAndOnlyTheCloseButton) {
  D dialog = Dialog();
  RunDialog(dialog, [](HWND window) {
    test::ExpectFrame(window, L"Настройки программы", 270, 339);
  });
}

TEST_F(SettingsDialogTest, EveryControlHasItsPlaceSizeCaptionAndFont) {
  D dialog = Dialog();
  RunDialog(dialog, [](HWND window) {
    // Scaled converts each 96-dpi place in the table for this window, so the test passes at any
    // monitor scaling.
    const int dpi = WindowDpi(window);
    for (const Control& control : kControls) {
      const HWND item = GetDlgItem(window, control.id);
      ASSERT_NE(item, nullptr) << control.caption;
      const Place expected = test::Scaled(window, control.place);
      const Place place = PlaceInDialog(item);
      EXPECT_EQ(place.left, expected.left) << control.caption;
      EXPECT_EQ(place.top, expected.top) << control.caption;
      // An auto-sized control has a width and height that depend on its font, so only its corner
      // is compared.
      if (control.place.width > 0) {
        EXPECT_EQ(place.width, expected.width) << control.caption;
        EXPECT_EQ(place.height, expected.height) << control.caption;
      }
      const std::wstring caption = WideFromUtf8(control.caption);
      EXPECT_EQ(WindowText(item), caption) << control.caption;
      const auto font = reinterpret_cast<HFONT>(SendMessageW(item, WM_GETFONT, 0, 0));
      LOGFONTW logFont{};
      GetObjectW(font, sizeof logFont, &logFont);
      EXPECT_EQ(std::wstring(logFont.lfFaceName), kDialogFontFace) << control.caption;
      // Edits and combo boxes must use the full dialog font. Only static captions, groups and
      // buttons may shrink to fit.
      if (ClassOf(item) == WC_EDITW || ClassOf(item) == WC_COMBOBOXW) {
        EXPECT_EQ(logFont.lfHeight, DialogFontHeight(dpi)) << control.caption;
      } else {
        // 8 points, or up to two pixels less where the caption would not fit otherwise.
        EXPECT_GE(logFont.lfHeight, DialogFontHeight(dpi, 0)) << control.caption;
        EXPECT_LE(logFont.lfHeight, DialogFontHeight(dpi, 2)) << control.caption;
        EXPECT_TRUE(CaptionFits(item, font, caption, place.width, place.height)) << control.caption << " is clipped";
      }
    }
  });
}

TEST_F(SettingsDialogTest, GroupListHasTheFiveItemsAndTakesNoTyping) {
  D dialog = Dialog();
  RunDialog(dialog, [](HWND window) {
    const HWND list = GetDlgItem(window, D::kTracedKindCombo);
    // The two low style bits select the combo type: 1 simple, 2 drop-down, 3 drop-down list. Only
    // 3 refuses typed text.
    EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & 0x3, CBS_DROPDOWNLIST);
    std::vector<std::wstring> items;
    for (LRESULT i = 0; i < SendMessageW(list, CB_GETCOUNT, 0, 0); ++i) {
      // CB_GETLBTEXTLEN does not count the terminating null, hence the + 1. The resize to the
      // count that CB_GETLBTEXT returns drops that null again.
      std::wstring item(static_cast<size_t>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
      item.resize(static_cast<size_t>(SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
      items.push_back(item);
    }
    EXPECT_EQ(items, (std::vector<std::wstring>{L"", L"Асинхронные загружаемые", L"Асинхронные", L"Синхронные",
                                                L"Диагностические"}));
  });
}

TEST_F(SettingsDialogTest, TabOrderPutsTheTcpIpGroupFirst) {
  D dialog = Dialog();
  RunDialog(dialog, [](HWND window) {
    std::vector<int> order;
    // A null start window returns the first tab stop of the dialog.
    HWND item = GetNextDlgTabItem(window, nullptr, FALSE);
    EXPECT_EQ(GetFocus(), item) << "the first in the tab order has the focus";
    // There are 17 tab stops, so the 18th step must wrap back to kRemoteHostEdit. That step proves
    // the tab order closes into a cycle.
    for (int i = 0; i < 18 && item != nullptr; ++i, item = GetNextDlgTabItem(window, item, FALSE))
      order.push_back(GetDlgCtrlID(item));
    const int box = D::kFirstTraceBitCheck;
    EXPECT_EQ(order, (std::vector<int>{D::kRemoteHostEdit, D::kLocalPortEdit, D::kRemotePortEdit, D::kTimeIntervalEdit,
                                       D::kServerProgIdEdit, D::kNoQueryCheck, D::kOpcPacketSizeEdit,
                                       D::kAddSendPercentEdit, D::kSaveButton, D::kLoggedSignalEdit,
                                       D::kTracedKindCombo, box, box + 1, box + 2, box + 3, box + 4, box + 5,
                                       D::kRemoteHostEdit}));
  });
}

TEST_F(SettingsDialogTest, ShowsTheFileWithTheDialogsDefaults) {
  D dialog = Dialog();
  RunDialog(dialog, [](HWND window) {
    // LogSignal=2 in the file selects index 2, "Асинхронные".
    EXPECT_EQ(SendDlgItemMessageW(window, D::kTracedKindCombo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(IsDlgButtonChecked(window, D::kNoQueryCheck), BST_UNCHECKED);
    // LogDetailization=5 is binary 101, so only bit 0 (Advise OPC) and bit 2 (Read from OPC) are
    // ticked.
    const UINT expected[] = {BST_CHECKED, BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(IsDlgButtonChecked(window, D::kFirstTraceBitCheck + i), expected[i]) << i;
  });
}

TEST_F(SettingsDialogTest, TheEmptyGroupDisablesTheTraceControlsAndKeepsTheirValues) {
  D dialog = Dialog();
  RunDialog(dialog, [&dialog](HWND window) {
    const int traceControls[] = {D::kLoggedSignalEdit,      D::kFirstTraceBitCheck,     D::kFirstTraceBitCheck + 1,
                                 D::kFirstTraceBitCheck + 2, D::kFirstTraceBitCheck + 3, D::kFirstTraceBitCheck + 4,
                                 D::kFirstTraceBitCheck + 5};
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the helper sends the WM_COMMAND itself, as a user's
    // choice would.
    const auto select = [window](int index) {
      const HWND list = GetDlgItem(window, D::kTracedKindCombo);
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(D::kTracedKindCombo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    };
    for (const int id : traceControls) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, id))) << id;
    select(0);
    for (const int id : traceControls) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, id))) << id;
    // Disabling a control must not clear it: the tick stays, and the form still reads 5 as its
    // trace bits.
    EXPECT_EQ(IsDlgButtonChecked(window, D::kFirstTraceBitCheck), BST_CHECKED);
    EXPECT_EQ(TraceBitsValue(dialog.Form()), 5);
    // Index 4, "Диагностические", is not the empty group, so the controls are enabled again.
    select(4);
    for (const int id : traceControls) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, id))) << id;
  });
}

TEST_F(SettingsDialogTest, WithLogSignalZeroTheTraceControlsOpenDisabled) {
  // LogSignal 0 selects the empty first item of the list, so the trace controls start out
  // disabled.
  WriteConfig("[Options]\r\nLogSignal=0\r\n");
  D dialog = Dialog();
  RunDialog(dialog, [](HWND window) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, D::kLoggedSignalEdit)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, D::kFirstTraceBitCheck + 5)));
  });
}

TEST_F(SettingsDialogTest, AnswerNoLeavesTheFileAndTheDialogAsTheyAre) {
  const std::string before = test::ReadWholeFile(path.string());
  D dialog = Dialog();
  const INT_PTR result = RunDialog(dialog, [this](HWND window) {
    SetDlgItemTextW(window, D::kTimeIntervalEdit, L"500");
    // The scripted box answers No to the restart question, so nothing should be written.
    boxes.answer = false;
    SendMessageW(GetDlgItem(window, D::kSaveButton), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, Kind::Question);
  EXPECT_EQ(boxes.shown[0].text, "Для сохранения значений необходимо перезапустить программу!");
  EXPECT_NE(boxes.shown[0].owner, nullptr) << "the question belongs to the dialog";
  EXPECT_EQ(test::ReadWholeFile(path.string()), before);
  // kEndedByTest means the dialog did not end itself while the lambda ran.
  EXPECT_EQ(result, test::kEndedByTest) << "the dialog stays open";
}

TEST_F(SettingsDialogTest, AnswerYesWritesTheControlsAndEndsTheDialogSaved) {
  D dialog = Dialog();
  const INT_PTR result = RunDialog(dialog, [this](HWND window) {
    SetDlgItemTextW(window, D::kTimeIntervalEdit, L"500");
    SetDlgItemTextW(window, D::kServerProgIdEdit, L"Завод.OPC.1");
    CheckDlgButton(window, D::kNoQueryCheck, BST_CHECKED);
    boxes.answer = true;
    SendMessageW(GetDlgItem(window, D::kSaveButton), BM_CLICK, 0, 0);
  });
  // Controls the test left untouched are written with the values they showed, e.g. LoggedSignal 99
  // and LocalPort 8090, next to the edited ones.
  EXPECT_EQ(result, IDOK);
  const IniFile file(path);
  EXPECT_EQ(file.ReadString("Options", "TimeInterval", ""), "500");
  // The INI file holds text in code page 1251, so the expected value goes through W1251.
  EXPECT_EQ(file.ReadString("Options", "ServerProgID", ""), W1251("Завод.OPC.1"));
  EXPECT_EQ(file.ReadString("Options", "NoQuery", ""), "1");
  EXPECT_EQ(file.ReadString("Options", "LogSignal", ""), "2");
  EXPECT_EQ(file.ReadString("Options", "LoggedSignal", ""), "99");
  EXPECT_EQ(file.ReadString("Options", "LogDetailization", ""), "5");
  EXPECT_EQ(file.ReadString("TCP/IP", "RemoteHost", ""), "plant-b");
  EXPECT_EQ(file.ReadString("TCP/IP", "LocalPort", ""), "8090");
}

TEST_F(SettingsDialogTest, AFailedSaveShowsTheErrorNamingTheFileAndStaysOpen) {
  std::filesystem::remove(path);
  // A directory in the file's place makes the write fail. A failed write shows the question first
  // and then the error, hence two boxes.
  std::filesystem::create_directory(path);  // nobody can write a file here
  D dialog = Dialog();
  const INT_PTR result = RunDialog(dialog, [this](HWND window) {
    boxes.answer = true;
    SendMessageW(GetDlgItem(window, D::kSaveButton), BM_CLICK, 0, 0);
  });
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].kind, Kind::Error);
  EXPECT_NE(boxes.shown[1].text.find(Utf8FromPath(path)), std::string::npos) << boxes.shown[1].text;
  EXPECT_EQ(result, test::kEndedByTest) << "the dialog stays open";
}

TEST_F(SettingsDialogTest, F1InAControlAsksForTheSettingsTopic) {
  D dialog = Dialog();
  const INT_PTR result = RunDialog(dialog, [](HWND window) {
    // PressKey sends real keyboard input, which goes to the focused control of the foreground
    // window. The window must therefore be in front and the edit must have the focus first.
    SetForegroundWindow(window);
    SetFocus(GetDlgItem(window, D::kServerProgIdEdit));
    test::PressKey(VK_F1);
  });
  EXPECT_EQ(helpRequests, 1);
  EXPECT_EQ(result, test::kEndedByTest) << "the dialog stays open";
}

TEST_F(SettingsDialogTest, EscapeClosesWithoutWriting) {
  const std::string before = test::ReadWholeFile(path.string());
  D dialog = Dialog();
  const INT_PTR result = RunDialog(dialog, [](HWND window) {
    const HWND edit = GetDlgItem(window, D::kTimeIntervalEdit);
    SetForegroundWindow(window);
    SetFocus(edit);
    SetWindowTextW(edit, L"500");
    test::PressKey(VK_ESCAPE);
  });
  // Escape cancels without asking the restart question, even though the edit was changed.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(test::ReadWholeFile(path.string()), before);
}

}  // namespace
}  // namespace velkaro::ui::win32
