// The settings dialog's content, decided without a toolkit: the keys of sections Options and
// TCP/IP as the dialog shows them (read from the file with the dialog's own defaults, the ports
// with the running gateway's), which trace controls are enabled, and the save that writes them
// back.
//
// The form works on the file alone, never on the settings the running gateway holds. Texts are
// UTF-8 here and Windows-1251 in the file. Main thread (file writes are the main thread's).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/ini_file.h"
#include "link/link_settings.h"

namespace velkaro::ui {

// The items of the trace-group list; the selected index is the value of LogSignal.
inline constexpr std::array<std::string_view, 5> kTracedKindItems{
    "", "Асинхронные загружаемые", "Асинхронные", "Синхронные", "Диагностические"};

// The LogDetailization bits in the order of their check boxes, with the boxes' captions.
struct TraceBitBox {
  int32_t bit;
  std::string_view caption;
};
inline constexpr std::array<TraceBitBox, 6> kTraceBitBoxes{{
    {0x01, "Advise OPC"},
    {0x02, "Read FirstValue OPC"},
    {0x04, "Read from OPC"},
    {0x08, "Write to OPC"},
    {0x10, "Received from TCP"},
    {0x20, "Send to TCP"},
}};

// The question asked before a save; only the answer Yes saves.
inline constexpr std::string_view kSaveQuestion = "Для сохранения значений необходимо перезапустить программу!";

struct SettingsForm {
  std::string remoteHost = "localhost";                               // TCP/IP / RemoteHost
  std::string localPort = std::to_string(kDefaultPort);               // TCP/IP / LocalPort
  std::string remotePort = std::to_string(kDefaultPort);              // TCP/IP / RemotePort
  std::string timeInterval = "100";                                   // Options / TimeInterval
  std::string addSendPercent = "1";                                   // Options / AddSendPercent
  std::string opcPacketSize = "10";                                   // Options / OPCPacketSize
  std::string serverProgId = "TraceMode.OPC_Gateway";                 // Options / ServerProgID
  bool noQuery = false;                                               // Options / NoQuery, ticked exactly for 1
  int tracedKindIndex = 0;                                            // Options / LogSignal; -1: no item selected
  std::string loggedSignal = "99";                                    // Options / LoggedSignal
  std::array<bool, 6> traceBits{true, true, true, true, true, true};  // Options / LogDetailization
};

// Reads the eleven keys from one read of the file, each with the dialog's default when missing
// (for the ports the one the running gateway uses, so that saving a file without them changes
// nothing for the pair): the strings exactly as the file holds them (a port of 0x1F9A stays
// 0x1F9A), LoggedSignal as the decimal form of the integer read, a LogSignal outside 0–4 as no
// selection (-1), each trace box ticked when its bit is set (bits above 0x20 are dropped).
SettingsForm LoadSettingsForm(const IniFile& file);

// The seven trace controls (the channel number and the six boxes) are enabled exactly when an
// item other than the empty first one is selected. Their values are kept either way.
bool TraceControlsEnabled(const SettingsForm& form);

// The LogDetailization written for the form: the bits of the ticked boxes, enabled or not.
int32_t TraceBitsValue(const SettingsForm& form);

// Writes, in this order: TimeInterval, AddSendPercent, OPCPacketSize, ServerProgID, NoQuery (1
// or 0), RemoteHost, LocalPort, RemotePort, LogSignal (the selected index in decimal, -1 for
// none), LoggedSignal, LogDetailization; the texts exactly as typed, without any check. Every
// other line of the file is kept. The first write that fails ends the save: the keys before it
// stay written, the later ones are not written, and the failure carries the text naming the file.
Status SaveSettingsForm(const SettingsForm& form, const IniFile& file);

// The operator's message for a save that failed, wholly Russian: "Невозможно записать файл
// настроек " with the file's path, ": " and the reason in words. The common system reasons (no
// right to write, a read-only file system, a full disk, a folder in the file's place, a missing
// folder) have words of their own; any other is "системная ошибка" with the system's number and
// text. A write the file itself refused (a value with a line break) has a reason of its own.
std::string SaveFailureText(const std::filesystem::path& file, const Status& failure);

}  // namespace velkaro::ui
