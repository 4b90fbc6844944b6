// Reading a Win32 menu back, item by item (GetMenuItemInfoW), as the tray menu's tests compare it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace velkaro::test {

struct MenuItem {
  std::string caption;  // UTF-8 as the menu shows it, without mnemonic marks; "-" for a separator
  UINT id = 0;
  bool isDefault = false;
  bool greyed = false;
  HMENU submenu = nullptr;
};

std::vector<MenuItem> MenuItems(HMENU menu);

// The captions of MenuItems(menu).
std::vector<std::string> MenuCaptions(HMENU menu);

}  // namespace velkaro::test
