#include "tests/ui/win32/own_desktop.h"

#include "tests/support/wine.h"

namespace velkaro::test {

namespace {

// Where Wine's desktop process looks up the size of a virtual desktop by its name.
constexpr wchar_t kVirtualDesktops[] = L"Software\\Wine\\Explorer\\Desktops";

class OwnDesktop {
 public:
  OwnDesktop() {
    if (!RunningUnderWine()) return;
    const std::wstring name = L"velkaro-test-" + std::to_wstring(GetCurrentProcessId());
    constexpr wchar_t kSize[] = L"1024x768";
    if (RegSetKeyValueW(HKEY_CURRENT_USER, kVirtualDesktops, name.c_str(), REG_SZ, kSize, sizeof kSize) != ERROR_SUCCESS)
      return;
    const HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop != nullptr && SetThreadDesktop(desktop)) name_ = name;
  }
  ~OwnDesktop() {
    if (!name_.empty()) RegDeleteKeyValueW(HKEY_CURRENT_USER, kVirtualDesktops, name_.c_str());
  }

  const std::wstring& Name() const { return name_; }

 private:
  std::wstring name_;
};

// Made before main, on the main thread, before any window.
const OwnDesktop ownDesktop;

}  // namespace

const std::wstring& TestDesktopName() { return ownDesktop.Name(); }

}  // namespace velkaro::test
