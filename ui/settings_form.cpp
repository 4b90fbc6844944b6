/*
 * Maps the form to the file's keys and back: LoadSettingsForm takes one snapshot and converts each
 * Windows-1251 value to UTF-8, SaveSettingsForm converts back and writes key by key, and
 * SaveFailureText turns a failed Status into the operator's message. The form's member
 * initialisers double as the defaults for missing keys.
 */
#include "ui/settings_form.h"

#include "base/text_encoding.h"

namespace velkaro::ui {

namespace {

constexpr std::string_view kOptions = "Options";
constexpr std::string_view kTcpIp = "TCP/IP";

// Comparing portable error conditions gives the same words whatever native code the platform
// reported; anything unmatched shows the number and the system's own text.
std::string SystemReason(std::error_code error) {
  const std::error_condition condition = error.default_error_condition();
  if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
    return "нет прав на запись";
  if (condition == std::errc::read_only_file_system) return "файловая система доступна только для чтения";
  if (condition == std::errc::no_space_on_device) return "на диске нет места";
  if (condition == std::errc::is_a_directory) return "на месте файла находится папка";
  if (condition == std::errc::no_such_file_or_directory || condition == std::errc::not_a_directory)
    return "папка файла не найдена";
  return "системная ошибка " + std::to_string(error.value()) + " (" + ErrorMessageUtf8(error) + ")";
}

std::string ReadText(const IniSnapshot& file, std::string_view section, std::string_view key,
                     std::string_view defaultValue) {
  // The default is converted to 1251 as well, so a missing key comes back as the same UTF-8 text
  // for the ASCII defaults.
  return Utf8From1251(file.ReadString(section, key, W1251(defaultValue)));
}

}  // namespace

SettingsForm LoadSettingsForm(const IniFile& iniFile) {
  const IniSnapshot file = iniFile.Snapshot();
  SettingsForm form;
  form.remoteHost = ReadText(file, kTcpIp, "RemoteHost", form.remoteHost);
  form.localPort = ReadText(file, kTcpIp, "LocalPort", form.localPort);
  form.remotePort = ReadText(file, kTcpIp, "RemotePort", form.remotePort);
  form.timeInterval = ReadText(file, kOptions, "TimeInterval", form.timeInterval);
  form.addSendPercent = ReadText(file, kOptions, "AddSendPercent", form.addSendPercent);
  form.opcPacketSize = ReadText(file, kOptions, "OPCPacketSize", form.opcPacketSize);
  form.serverProgId = ReadText(file, kOptions, "ServerProgID", form.serverProgId);
  // Only exactly 1 ticks the box; 2 or -1 leave it clear.
  form.noQuery = file.ReadInteger(kOptions, "NoQuery", 0) == 1;
  const int32_t logSignal = file.ReadInteger(kOptions, "LogSignal", 0);
  // Example: LogSignal 3 selects Синхронные, while 5 or -2 give -1.
  form.tracedKindIndex =
      logSignal >= 0 && logSignal < static_cast<int32_t>(kTracedKindItems.size()) ? logSignal : -1;
  form.loggedSignal = std::to_string(file.ReadInteger(kOptions, "LoggedSignal", 99));
  const int32_t traceBits = file.ReadInteger(kOptions, "LogDetailization", 63);
  // Example: the default 63 (0x3F) ticks all six boxes; 5 ticks the first and the third.
  for (size_t i = 0; i < kTraceBitBoxes.size(); ++i) form.traceBits[i] = (traceBits & kTraceBitBoxes[i].bit) != 0;
  return form;
}

// The > 0 test excludes both the empty first item (0) and no selection (-1).
bool TraceControlsEnabled(const SettingsForm& form) { return form.tracedKindIndex > 0; }

int32_t TraceBitsValue(const SettingsForm& form) {
  int32_t value = 0;
  for (size_t i = 0; i < kTraceBitBoxes.size(); ++i)
    if (form.traceBits[i]) value |= kTraceBitBoxes[i].bit;
  return value;
}

Status SaveSettingsForm(const SettingsForm& form, const IniFile& file) {
  struct Write {
    std::string_view section;
    std::string_view key;
    std::string value;  // UTF-8
  };
  const Write writes[] = {
      {kOptions, "TimeInterval", form.timeInterval},
      {kOptions, "AddSendPercent", form.addSendPercent},
      {kOptions, "OPCPacketSize", form.opcPacketSize},
      {kOptions, "ServerProgID", form.serverProgId},
      {kOptions, "NoQuery", form.noQuery ? "1" : "0"},
      {kTcpIp, "RemoteHost", form.remoteHost},
      {kTcpIp, "LocalPort", form.localPort},
      {kTcpIp, "RemotePort", form.remotePort},
      {kOptions, "LogSignal", std::to_string(form.tracedKindIndex)},
      {kOptions, "LoggedSignal", form.loggedSignal},
      {kOptions, "LogDetailization", std::to_string(TraceBitsValue(form))},
  };
  for (const Write& write : writes) {
    // The failing Status is returned as it is, so SaveFailureText can still read its error code.
    Status written = file.WriteString(write.section, write.key, W1251(write.value));
    if (!written.ok()) return written;
  }
  return Status::Ok();
}

std::string SaveFailureText(const std::filesystem::path& file, const Status& failure) {
  // A Status with an error code gets the system's reason; one without, as from a value the file
  // refused, gets the value message.
  const std::string reason =
      failure.code() ? SystemReason(failure.code()) : "такое значение нельзя сохранить в файле настроек";
  return "Невозможно записать файл настроек " + Utf8FromPath(file) + ": " + reason;
}

}  // namespace velkaro::ui
