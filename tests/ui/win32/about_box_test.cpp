/*
 * Shows the real About box modally through RunDialog and inspects it from inside its modal loop.
 * The tests check the texts read from the built program's version resource, the control places
 * laid out at 96 dpi and scaled to the dialog's DPI, the tab order, and which user actions end the
 * box. Each run ends its dialog, so every attempt constructs a fresh AboutBox.
 */
#include "ui/win32/about_box.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include "base/text_encoding.h"
#include "tests/ui/win32/dialog_run.h"
#include "ui/about_text.h"

namespace velkaro::ui::win32 {
namespace {

using test::Place;
using test::PlaceInDialog;
using test::RunDialog;
using test::WindowText;

// The built program, whose version resource the box reads.
const std::filesystem::path kProgram = std::filesystem::absolute(VELKARO_PROGRAM);

TEST(AboutBoxTest, ShowsTheProgramsVersionTheDescriptionAndOk) {
  AboutBox box(kProgram);
  RunDialog(box, [](HWND window) {
    test::ExpectFrame(window, L"О программе VELKARO", 300, 108);
    // The version text comes from kProgram's version resource, so this expectation follows that
    // resource, not a constant in the box.
    EXPECT_EQ(WindowText(GetDlgItem(window, AboutBox::kVersionLabel)), L"Версия: 1.7.0.0");
    EXPECT_EQ(WindowText(GetDlgItem(window, AboutBox::kDescriptionLabel)), L"Трансляция данных OPC через TCP/IP");
    EXPECT_EQ(WindowText(GetDlgItem(window, IDOK)), L"Ok");
  });
}

TEST(AboutBoxTest, ControlsStandAtTheirPlacesAndOkIsTheOnlyTabStop) {
  AboutBox box(kProgram);
  RunDialog(box, [](HWND window) {
    // The places are given at 96 dpi; Scaled converts them to the dialog's DPI, so the test holds
    // on scaled displays too.
    EXPECT_EQ(PlaceInDialog(GetDlgItem(window, AboutBox::kPicture)), test::Scaled(window, {1, 2, 81, 105}));
    EXPECT_EQ(PlaceInDialog(GetDlgItem(window, IDOK)), test::Scaled(window, {153, 86, 75, 22}));
    // Only the version label's top-left corner is fixed. Its width need only hold its text in the
    // label's own font.
    const Place version = PlaceInDialog(GetDlgItem(window, AboutBox::kVersionLabel));
    const Place at = test::Scaled(window, {126, 7, 0, 0});
    EXPECT_EQ(version.left, at.left);
    EXPECT_EQ(version.top, at.top);
    EXPECT_GE(version.width, test::TextExtent(GetDlgItem(window, AboutBox::kVersionLabel), L"Версия: 1.7.0.0").cx);
    const HWND descriptionLabel = GetDlgItem(window, AboutBox::kDescriptionLabel);
    const Place description = PlaceInDialog(descriptionLabel);
    EXPECT_EQ(description, test::Scaled(window, {96, 28, 197, 13}));
    // Measures with the label's own font, taken through WM_GETFONT, against the label's actual
    // size.
    EXPECT_TRUE(CaptionFits(descriptionLabel, reinterpret_cast<HFONT>(SendMessageW(descriptionLabel, WM_GETFONT, 0, 0)),
                            L"Трансляция данных OPC через TCP/IP", description.width, description.height))
        << "the description shows whole on its one line";
    // SS_TYPEMASK isolates the static control's kind, here its alignment, from the other style
    // bits.
    EXPECT_EQ(GetWindowLongW(descriptionLabel, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(window, AboutBox::kVersionLabel), GWL_STYLE) & SS_TYPEMASK, SS_CENTER);

    const HWND ok = GetDlgItem(window, IDOK);
    // With OK the only tab stop, the first tab item and the one after OK are both OK, and OK holds
    // the focus.
    EXPECT_EQ(GetNextDlgTabItem(window, nullptr, FALSE), ok);
    EXPECT_EQ(GetNextDlgTabItem(window, ok, FALSE), ok);
    EXPECT_EQ(GetFocus(), ok);
  });
}

// Three closing actions: a synchronous BM_CLICK on OK, a posted left press and release on the
// picture, and a posted Escape to OK. RunDialog ends a box that is still showing with
// kEndedByTest, so any other result proves that the action itself closed the box.
TEST(AboutBoxTest, OkThePictureAndEscapeCloseTheBox) {
  const std::function<void(HWND)> closes[] = {
      [](HWND window) { SendMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0); },
      [](HWND window) {
        const HWND picture = GetDlgItem(window, AboutBox::kPicture);
        PostMessageW(picture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        PostMessageW(picture, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
      },
      [](HWND window) { PostMessageW(GetDlgItem(window, IDOK), WM_KEYDOWN, VK_ESCAPE, 0); },
  };
  for (const auto& close : closes) {
    // A fresh box for each attempt, because the previous one has ended.
    AboutBox box(kProgram);
    EXPECT_NE(RunDialog(box, close), test::kEndedByTest);
  }
}

}  // namespace
}  // namespace velkaro::ui::win32
