/*
 * Builds the About box on ModalDialog. Controls lists four controls in 96-dpi pixels, and the
 * constructor hands them over with a 300×108 client area. Once the window exists, OnCreate loads
 * the picture bitmap, which the box owns and its destructor frees. WM_DRAWITEM for the owner-drawn
 * picture control goes to DrawPicture. A press of the button or a click on the picture closes the
 * box through End with IDOK.
 */
#include "ui/win32/about_box.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/about_text.h"
#include "ui/win32/picture_resources.h"

namespace velkaro::ui::win32 {

namespace {

// The version label's zero width and height make ModalDialog::Layout size it to its text. The
// picture needs SS_NOTIFY to send STN_CLICKED, and SS_NOPREFIX keeps an ampersand literal.
std::vector<ModalDialog::Control> Controls(const std::filesystem::path& executable) {
  constexpr DWORD kLabel = SS_CENTER | SS_NOPREFIX;
  return {
      {IDOK, WC_BUTTONW, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, std::string(kAboutCloseButton), 153, 86, 75, 22},
      {AboutBox::kPicture, WC_STATICW, SS_OWNERDRAW | SS_NOTIFY, 0, "", 1, 2, 81, 105},
      {AboutBox::kVersionLabel, WC_STATICW, kLabel, 0, AboutVersionLabel(executable), 126, 7, 0, 0},
      {AboutBox::kDescriptionLabel, WC_STATICW, kLabel, 0, std::string(kAboutDescription), 96, 28, 197, 13},
  };
}

}  // namespace

AboutBox::AboutBox(const std::filesystem::path& executable)
    : ModalDialog(kAboutCaption, 300, 108, Controls(executable)) {}

AboutBox::~AboutBox() {
  if (picture_ != nullptr) DeleteObject(picture_);
}

void AboutBox::OnCreate() {
  // LR_CREATEDIBSECTION keeps the bitmap as a DIB section with its alpha channel for AlphaBlend.
  // When loading fails, picture_ stays null and DrawPicture paints only the background.
  if (picture_ == nullptr)
    picture_ = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VELKARO_ABOUT_PICTURE),
                                               IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

void AboutBox::OnCommand(int id, int notification) {
  // Other commands are ignored; Escape arrives as IDCANCEL, which ModalDialog::Dispatch already
  // ends.
  if (id == IDOK || (id == kPicture && notification == STN_CLICKED)) End(IDOK);
}

bool AboutBox::OnMessage(UINT message, WPARAM, LPARAM lParam, INT_PTR& result) {
  if (message != WM_DRAWITEM) return false;
  const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  // Returning false leaves any other owner-drawn item to the default handling.
  if (item.CtlID != static_cast<UINT>(kPicture)) return false;
  DrawPicture(item);
  result = TRUE;
  return true;
}

// The picture centred in its control and scaled to fit it, its proportions kept, over the dialog's
// background (its pixels carry premultiplied alpha).
void AboutBox::DrawPicture(const DRAWITEMSTRUCT& item) const {
  const RECT& area = item.rcItem;
  // The background is filled first so that the margins and transparent pixels show the dialog
  // colour, even when there is no picture.
  FillRect(item.hDC, &area, GetSysColorBrush(COLOR_BTNFACE));
  BITMAP bitmap{};
  if (picture_ == nullptr || GetObjectW(picture_, sizeof bitmap, &bitmap) == 0 || bitmap.bmWidth <= 0 ||
      bitmap.bmHeight <= 0)
    return;
  const int areaWidth = area.right - area.left;
  const int areaHeight = area.bottom - area.top;
  // The smaller ratio makes both sides fit: an 81×105 area and a 162×140 bitmap give 0.5, so 81×70
  // drawn 17 pixels down.
  const double scale = std::min(static_cast<double>(areaWidth) / bitmap.bmWidth,
                                static_cast<double>(areaHeight) / bitmap.bmHeight);
  const int width = static_cast<int>(bitmap.bmWidth * scale + 0.5);
  const int height = static_cast<int>(bitmap.bmHeight * scale + 0.5);
  const HDC source = CreateCompatibleDC(item.hDC);
  const HGDIOBJ previous = SelectObject(source, picture_);
  // AC_SRC_ALPHA with constant alpha 255 blends by each pixel's own alpha, which must be
  // premultiplied.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(item.hDC, area.left + (areaWidth - width) / 2, area.top + (areaHeight - height) / 2, width, height,
             source, 0, 0, bitmap.bmWidth, bitmap.bmHeight, blend);
  // The previous object goes back before the DC is deleted, so the bitmap is not left selected in
  // a deleted DC and stays usable for the next paint.
  SelectObject(source, previous);
  DeleteDC(source);
}

}  // namespace velkaro::ui::win32
