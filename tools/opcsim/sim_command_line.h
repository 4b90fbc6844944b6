// The command line of velkaro-opcsim: one verb, the ProgID, the verb's operands and options.
//
//   serve PROGID [--items FILE] [--strict] [--variant-size 16|24] [--initially-good] [--single-use]
//   set PROGID ITEM VALUE [--type r8|r4|i1|i2|i4|i8|ui1|ui2|ui4|ui8|bool|str]
//   get PROGID ITEM
//   quality PROGID ITEM Q
//   dump PROGID
//   watch PROGID
//   fail PROGID OPERATION COUNT HRESULT
//   stall PROGID OPERATION COUNT [--item ITEM]
//   stop PROGID
//   --help
//
// The serve options other than the items file choose behaviour that real servers differ in
// (sim_behaviour.h): --variant-size the VARIANTs of the data streams (16 as a 32-bit server, 24 as
// a 64-bit one; the default is this program's own), --initially-good items that are good before
// their first value, and on Windows --single-use one client per server process.
//
// Parsing checks everything that can be checked without the server: operand counts, numbers,
// value types, operation names, that an injected HRESULT is a failure. Item IDs are converted
// from UTF-8 to Windows-1251 here. Plain functions; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/variant.h"
#include "opc/hresult.h"
#include "tools/opcsim/sim_behaviour.h"

namespace velkaro::opcsim {

// Exit statuses of the program.
enum class [[nodiscard]] ExitStatus : int {
  Done = 0,
  Refused = 1,      // the server refused the request (a failed HRESULT)
  Usage = 2,        // bad arguments
  NoServer = 3,     // no live server for the ProgID, or the connection was lost
  CannotServe = 4,  // serve could not start
};

enum class Verb { Help, Serve, Set, Get, Quality, Dump, Watch, Fail, Stall, Stop };

struct Command {
  Verb verb = Verb::Help;
  std::string progId;
  std::string itemId;  // Windows-1251; for stall, the item of --item (empty without)
  Variant value;       // set
  uint16_t quality = 0;
  std::string operation;  // fail, stall
  uint32_t count = 0;     // fail, stall
  opc::HRESULT result = opc::E_FAIL;  // fail
  std::string itemsFile;  // serve
  bool strict = false;    // serve
  SimBehaviour behaviour;  // serve
  bool singleUse = false;  // serve, Windows: the COM class takes one client per process
};

struct ParsedCommandLine {
  std::optional<Command> command;
  std::string error;  // why the arguments were refused (English), when command is empty
};

// args are the arguments after the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The serve options (after "serve PROGID") as a command line takes them back: what a COM
// registration puts after "serve PROGID" in the command COM runs.
std::vector<std::string> ServeOptionArguments(const Command& command);

// The usage text printed by --help: of the Linux program (a local socket per ProgID, stopped by
// SIGTERM or SIGINT as well) and of the Windows program (a local COM server, its registration,
// a named pipe per ProgID).
std::string UsageText();
std::string WindowsUsageText();

}  // namespace velkaro::opcsim
