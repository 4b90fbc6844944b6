/*
 * Tests TrayIcon against a fake notification area that records every shell call in order. Each
 * test builds an icon for a hidden popup window, drives it through Add, UpdateTrayIcon, SetToolTip
 * and Remove, then checks which NIM_ADD, NIM_MODIFY and NIM_DELETE calls reached the fake and with
 * what flags and data. In every test the first recorded call is an Add, so later indices count
 * what came after it.
 */
#include "ui/win32/tray_icon.h"

#include <gtest/gtest.h>

#include "tests/ui/win32/fakes.h"

namespace velkaro::ui::win32 {
namespace {

class TrayIconTest : public testing::Test {
 protected:
  // Runs after the test body's TrayIcon has gone out of scope, so the window outlives every icon
  // made for it.
  ~TrayIconTest() override { DestroyWindow(window); }

  // A zero-size STATIC popup that is never shown, which gives the icon a real window handle to
  // hand to the shell.
  const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Records each shell call and refuses them all while its accepts flag is false.
  test::RecordingNotifyArea area;
};

TEST_F(TrayIconTest, AddGivesTheShellTheWindowTheCallbackMessageThePictureAndTheTooltip) {
  TrayIcon icon(window, area);
  EXPECT_TRUE(area.calls.empty()) << "nothing reaches the shell before Add";
  ASSERT_TRUE(icon.Add());
  // Exactly one call, the NIM_ADD, carrying the window, callback message, picture and tooltip
  // together.
  ASSERT_EQ(area.calls.size(), 1u);
  const NOTIFYICONDATAW& added = area.calls[0].data;
  EXPECT_EQ(area.calls[0].message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(added.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(added.hWnd, window);
  EXPECT_EQ(added.uID, 0u);
  EXPECT_EQ(added.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(added.uCallbackMessage, 0x8001u);
  EXPECT_NE(added.hIcon, nullptr) << "the pictures come from the executable's resources";
  EXPECT_EQ(std::wstring(added.szTip), L"VELKARO");
  EXPECT_TRUE(icon.Shown());
  // Add shows a start picture without counting it as chosen, so ShownPicture stays empty until the
  // first UpdateTrayIcon.
  EXPECT_FALSE(icon.ShownPicture().has_value());
}

TEST_F(TrayIconTest, EachPictureIsAnIconOfItsOwnAndTheSameIndexIsLeftAlone) {
  TrayIcon icon(window, area);
  ASSERT_TRUE(icon.Add());
  const HICON start = icon.Data().hIcon;
  icon.UpdateTrayIcon(TrayPicture::PartialOrFaulty);  // the start picture, chosen for the first time
  icon.UpdateTrayIcon(TrayPicture::Exchanging);
  // The repeat sends nothing, so four updates make three NIM_MODIFY calls.
  icon.UpdateTrayIcon(TrayPicture::Exchanging);
  icon.UpdateTrayIcon(TrayPicture::NothingConnected);
  ASSERT_EQ(area.Count(NIM_MODIFY), 3u);
  // calls[1] is the first modification; choosing the start picture still sends it, with only the
  // icon flag set.
  EXPECT_EQ(area.calls[1].data.hIcon, start);
  EXPECT_EQ(area.calls[1].data.uFlags, static_cast<UINT>(NIF_ICON));
  EXPECT_NE(area.calls[2].data.hIcon, start);
  EXPECT_NE(area.calls[3].data.hIcon, area.calls[2].data.hIcon);
  EXPECT_NE(area.calls[3].data.hIcon, nullptr);
  EXPECT_EQ(icon.ShownPicture(), TrayPicture::NothingConnected);
}

TEST_F(TrayIconTest, TooltipChangesReachTheShellOnlyWhenTheTextChanges) {
  TrayIcon icon(window, area);
  ASSERT_TRUE(icon.Add());
  icon.SetToolTip("VELKARO\nобмен идёт");
  // The same text a second time sends nothing.
  icon.SetToolTip("VELKARO\nобмен идёт");
  ASSERT_EQ(area.Count(NIM_MODIFY), 1u);
  EXPECT_EQ(area.calls[1].data.uFlags, static_cast<UINT>(NIF_TIP));
  EXPECT_EQ(std::wstring(area.calls[1].data.szTip), L"VELKARO\nобмен идёт");
  // 300 characters, more than a tooltip can hold.
  icon.SetToolTip(std::string(300, 'x'));
  // 127 characters plus the terminator fill szTip's 128 wide characters, and the rest is dropped.
  EXPECT_EQ(std::wstring(icon.Data().szTip), std::wstring(127, L'x')) << "the room a tray tooltip has";
}

TEST_F(TrayIconTest, ChangesWhileOutOfTheTrayComeWithTheNextAdd) {
  area.accepts = false;
  TrayIcon icon(window, area);
  // A refused Add returns false and leaves the icon out of the tray.
  EXPECT_FALSE(icon.Add());
  icon.UpdateTrayIcon(TrayPicture::Exchanging);
  icon.SetToolTip("VELKARO\nобмен идёт");
  EXPECT_EQ(area.calls.size(), 1u) << "no changes to an icon the shell does not have";
  area.accepts = true;
  // The new Add carries the picture and tooltip that were chosen while the icon was out.
  ASSERT_TRUE(icon.Add());
  EXPECT_EQ(area.calls.back().message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(area.calls.back().data.hIcon, icon.Data().hIcon);
  EXPECT_EQ(std::wstring(area.calls.back().data.szTip), L"VELKARO\nобмен идёт");
}

TEST_F(TrayIconTest, RemoveTakesTheIconOutOnceAndTheDestructorTakesOutAShownOne) {
  {
    TrayIcon icon(window, area);
    ASSERT_TRUE(icon.Add());
    icon.Remove();
    // Removing an icon that is already out sends nothing.
    icon.Remove();
    ASSERT_EQ(area.Count(NIM_DELETE), 1u);
    EXPECT_EQ(area.calls.back().data.hWnd, window);
    EXPECT_EQ(area.calls.back().data.uID, 0u);
    EXPECT_FALSE(icon.Shown());
  }
  // The destructor of an icon that was already removed sends no second delete.
  EXPECT_EQ(area.Count(NIM_DELETE), 1u);
  {
    TrayIcon icon(window, area);
    ASSERT_TRUE(icon.Add());
  }
  // The destructor of an icon still shown sends the second delete.
  EXPECT_EQ(area.Count(NIM_DELETE), 2u);
}

}  // namespace
}  // namespace velkaro::ui::win32
