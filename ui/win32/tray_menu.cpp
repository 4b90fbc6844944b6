/*
 * Builds the tray's pop-up menu and its status submenu from the lists of ui/status_menu.h, maps
 * command identifiers to and from MenuCommand, rewrites status captions in place and shows the
 * menu. Status items are addressed by position, so RefreshStatusLines relies on the order the
 * constructor appended them in, separators included.
 */
#include "ui/win32/tray_menu.h"

#include "base/text_encoding.h"

namespace velkaro::ui::win32 {

namespace {

// A command's identifier is 100 plus its enum value, e.g. value 3 gives 103; status line i gets
// 200 plus i.
constexpr UINT kFirstCommandId = 100;
constexpr UINT kFirstStatusLineId = 200;

// A caption as the menu shows it: an ampersand would otherwise underline the next letter.
std::wstring MenuText(std::string_view utf8) {
  std::wstring text;
  for (const wchar_t c : WideFromUtf8(utf8)) {
    // Doubling keeps a literal ampersand: "A&B" becomes "A&&B".
    if (c == L'&') text += L'&';
    text += c;
  }
  return text;
}

void SetLine(HMENU menu, UINT position, const StatusLine& line) {
  std::wstring text = MenuText(line.caption);
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STRING | MIIM_STATE;
  // dwTypeData points into text, which must still live when SetMenuItemInfoW runs.
  item.dwTypeData = text.data();
  item.fState = line.enabled ? MFS_ENABLED : MFS_GRAYED;
  SetMenuItemInfoW(menu, position, TRUE, &item);
}

}  // namespace

TrayMenu::TrayMenu() : menu_(CreatePopupMenu()), statusMenu_(CreatePopupMenu()) {
  const std::vector<StatusLine> lines = InitialStatusLines();
  for (UINT i = 0; i < lines.size(); ++i) {
    if (lines[i].separator) {
      AppendMenuW(statusMenu_, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // Appended blank and then captioned by SetLine, so escaping and greying are done in one place;
    // separators also take a position, so i stays the item's position.
    AppendMenuW(statusMenu_, MF_STRING, kFirstStatusLineId + i, L"");
    SetLine(statusMenu_, i, lines[i]);
  }
  for (const MenuEntry& entry : TrayMenuEntries()) {
    switch (entry.kind) {
      case MenuEntryKind::Separator:
        AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
        break;
      case MenuEntryKind::StatusSubmenu:
        AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(statusMenu_), MenuText(entry.caption).c_str());
        break;
      case MenuEntryKind::Command:
        AppendMenuW(menu_, MF_STRING, CommandId(entry.command), MenuText(entry.caption).c_str());
        if (entry.isDefault) SetMenuDefaultItem(menu_, CommandId(entry.command), FALSE);  // drawn bold
        break;
    }
  }
}

// The submenu belongs to the menu and goes with it.
TrayMenu::~TrayMenu() { DestroyMenu(menu_); }

UINT TrayMenu::CommandId(MenuCommand command) { return kFirstCommandId + static_cast<UINT>(command); }

MenuCommand TrayMenu::CommandOf(UINT id) {
  // Only these five commands map back; a status line's identifier or any other gives None.
  for (const MenuCommand command : {MenuCommand::About, MenuCommand::Help, MenuCommand::Settings,
                                    MenuCommand::OpenLog, MenuCommand::Exit})
    if (id == CommandId(command)) return command;
  return MenuCommand::None;
}

void TrayMenu::RefreshStatusLines(const std::vector<StatusLine>& lines) {
  const int count = GetMenuItemCount(statusMenu_);
  // Lines beyond the submenu's item count are ignored, and separator entries are skipped but keep
  // their index.
  for (UINT i = 0; i < lines.size() && static_cast<int>(i) < count; ++i)
    if (!lines[i].separator) SetLine(statusMenu_, i, lines[i]);
}

void TrayMenu::Popup(HWND window, POINT point) const {
  SetForegroundWindow(window);
  const UINT alignment = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  TrackPopupMenu(menu_, alignment | TPM_RIGHTBUTTON, point.x, point.y, 0, window, nullptr);
  // The menu closes properly at the next click elsewhere only once the window has had a message.
  PostMessageW(window, WM_NULL, 0, 0);
}

}  // namespace velkaro::ui::win32
