/*
 * Reads a Win32 menu back by position with GetMenuItemInfoW, one MenuItem per item, and turns each
 * item's text into the caption the menu displays, without mnemonic marks.
 */
#include "tests/ui/win32/menu_items.h"

#include "base/text_encoding.h"

namespace velkaro::test {

std::vector<MenuItem> MenuItems(HMENU menu) {
  std::vector<MenuItem> items;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // Asks for the type, text, state, id and submenu in one call; the text lands in the local
    // buffer through dwTypeData.
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 255;
    // An item whose information cannot be read is skipped, so the list can be shorter than
    // GetMenuItemCount.
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    MenuItem item;
    std::wstring caption;
    // As the menu shows the text: "&&" is one ampersand, a single one underlines the next letter.
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
      // The pre-increment consumes the ampersand: "&&" keeps the second one, "&x" keeps x, and a
      // trailing "&" ends the caption. For example, "Вы&ход" becomes "Выход".
      if (*c == L'&' && *++c == L'\0') break;
      caption += *c;
    }
    // A separator's text is ignored and "-" stands in its place.
    item.caption = (info.fType & MFT_SEPARATOR) != 0 ? "-" : Utf8FromWide(caption);
    item.id = info.wID;
    item.isDefault = (info.fState & MFS_DEFAULT) != 0;
    item.greyed = (info.fState & MFS_GRAYED) != 0;
    item.submenu = info.hSubMenu;
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> MenuCaptions(HMENU menu) {
  std::vector<std::string> captions;
  for (const MenuItem& item : MenuItems(menu)) captions.push_back(item.caption);
  return captions;
}

}  // namespace velkaro::test
