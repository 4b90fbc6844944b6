/*
 * Parses the velkaro-opcsim command line in two passes. SplitArguments separates the options the
 * verb accepts from its positional operands, and ParseCommandLine checks the operand count against
 * kVerbs before ReadOperands converts and validates each operand into a Command. Every refusal
 * becomes a ParsedCommandLine with no command and an English error. ServeOptionArguments turns a
 * parsed serve command back into options, and the two usage texts share the control-command and
 * serve-behaviour paragraphs.
 */
#include "tools/opcsim/sim_command_line.h"

#include <array>
#include <string_view>

#include "base/text_encoding.h"
#include "tools/opcsim/sim_fault_plan.h"
#include "tools/opcsim/sim_value_text.h"

namespace velkaro::opcsim {

namespace {

struct VerbSpec {
  std::string_view name;
  Verb verb;
  // The ProgID is not counted here, so the expected operand count is 1 + operands; fail needs
  // OPERATION, COUNT and HRESULT, which makes 4.
  size_t operands;  // after the ProgID
};

constexpr std::array kVerbs{
    VerbSpec{"serve", Verb::Serve, 0}, VerbSpec{"set", Verb::Set, 2},   VerbSpec{"get", Verb::Get, 1},
    VerbSpec{"quality", Verb::Quality, 2}, VerbSpec{"dump", Verb::Dump, 0}, VerbSpec{"watch", Verb::Watch, 0},
    VerbSpec{"fail", Verb::Fail, 3},   VerbSpec{"stall", Verb::Stall, 2}, VerbSpec{"stop", Verb::Stop, 0},
};

// Quoted in the error for an operation name that FaultPlan::IsOperation refuses.
constexpr std::string_view kOperationList =
    "Create, AddGroup, RemoveGroup, AddItems, Read, Write, DAdvise, DUnadvise, GetStatus";

ParsedCommandLine Refuse(std::string error) { return ParsedCommandLine{std::nullopt, std::move(error)}; }

// The operands and options of one verb, apart.
struct Split {
  std::vector<std::string> operands;
  std::optional<std::string> itemsFile;
  std::optional<std::string> typeName;
  std::optional<std::string> variantSize;
  std::optional<std::string> stallItem;
  bool strict = false;
  bool initiallyGood = false;
  bool singleUse = false;
  std::string error;
};

#ifdef _WIN32
constexpr bool kComServer = true;
#else
// With this false, --single-use fails the Serve check and is reported as an unknown option on this
// platform.
constexpr bool kComServer = false;
#endif

Split SplitArguments(Verb verb, const std::vector<std::string>& args) {
  Split split;
  // Starts at 1 to skip the verb and stops at the first error. Options may appear anywhere among
  // the operands, and a repeated option keeps its last value.
  for (size_t i = 1; i < args.size() && split.error.empty(); ++i) {
    const std::string& arg = args[i];
    // A value-taking option that is the last argument gets the "needs" error rather than reading
    // past the end.
    const bool hasValue = i + 1 < args.size();
    if (verb == Verb::Serve && arg == "--strict") {
      split.strict = true;
    } else if (verb == Verb::Serve && arg == "--items") {
      if (hasValue) split.itemsFile = args[++i]; else split.error = "--items needs a file";
    } else if (verb == Verb::Serve && arg == "--variant-size") {
      if (hasValue) split.variantSize = args[++i]; else split.error = "--variant-size needs 16 or 24";
    } else if (verb == Verb::Serve && arg == "--initially-good") {
      split.initiallyGood = true;
    } else if (kComServer && verb == Verb::Serve && arg == "--single-use") {
      split.singleUse = true;
    } else if (verb == Verb::Set && arg == "--type") {
      if (hasValue) split.typeName = args[++i]; else split.error = "--type needs a type name";
    } else if (verb == Verb::Stall && arg == "--item") {
      if (hasValue) split.stallItem = args[++i]; else split.error = "--item needs an item ID";
    } else if (arg.size() > 1 && arg.starts_with("--")) {
      split.error = "unknown option " + arg + " for " + args[0];
    } else {
      split.operands.push_back(arg);
    }
  }
  return split;
}

// Accepts either an unsigned value up to 0xFFFFFFFF or a minus sign and a magnitude up to
// 0x80000000, which is mapped to its 32-bit two's complement.
std::optional<opc::HRESULT> ParseHresult(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    const auto magnitude = ParseUnsigned(text.substr(1), 0x80000000u);
    if (!magnitude) return std::nullopt;
    // For "-1", magnitude 1 gives 0u - 1 = 0xFFFFFFFF; for "-2147483648" it gives 0x80000000.
    return static_cast<opc::HRESULT>(0u - static_cast<uint32_t>(*magnitude));
  }
  const auto value = ParseUnsigned(text, 0xFFFFFFFFu);
  if (!value) return std::nullopt;
  return static_cast<opc::HRESULT>(static_cast<uint32_t>(*value));
}

// Fills in the verb's operands (after the ProgID); an error text when one is refused.
std::string ReadOperands(const Split& split, Command& command) {
  // The operand count was checked before this is called, so each index below is in range;
  // operand[0] is the ProgID, so a verb's own operands start at 1.
  const std::vector<std::string>& operand = split.operands;
  switch (command.verb) {
    case Verb::Serve:
      command.itemsFile = split.itemsFile.value_or("");
      command.strict = split.strict;
      command.singleUse = split.singleUse;
      command.behaviour.initialItems = split.initiallyGood ? InitialItems::Good : InitialItems::WaitingForInitialData;
      // Comparing the optional with "16" is false when it is empty, so without --variant-size none
      // of these branches applies and streamVariants keeps its default.
      if (split.variantSize == "16") {
        command.behaviour.streamVariants = opc::VariantLayout::Bits32;
      } else if (split.variantSize == "24") {
        command.behaviour.streamVariants = opc::VariantLayout::Bits64;
      } else if (split.variantSize) {
        return "--variant-size '" + *split.variantSize + "' is neither 16 nor 24";
      }
      return {};
    case Verb::Set: {
      command.itemId = W1251(operand[1]);
      std::string error;
      const std::optional<Variant> value = ParseValue(operand[2], split.typeName, error);
      if (!value) return error;
      command.value = *value;
      return {};
    }
    case Verb::Get:
      command.itemId = W1251(operand[1]);
      return {};
    case Verb::Quality: {
      command.itemId = W1251(operand[1]);
      // ParseUnsigned is bounded by 0xFFFF here, so the cast to uint16_t cannot truncate.
      const auto quality = ParseUnsigned(operand[2], 0xFFFF);
      if (!quality) return "quality '" + operand[2] + "' is not a number from 0 to 0xFFFF";
      command.quality = static_cast<uint16_t>(*quality);
      return {};
    }
    case Verb::Fail:
    case Verb::Stall: {
      command.operation = operand[1];
      if (!FaultPlan::IsOperation(command.operation))
        return "unknown operation '" + command.operation + "' (one of " + std::string(kOperationList) + ")";
      const auto count = ParseUnsigned(operand[2], 0xFFFFFFFFu);
      if (!count) return "count '" + operand[2] + "' is not a number";
      command.count = static_cast<uint32_t>(*count);
      // Stall has two operands, so it returns here before operand[3] is read. Without --item its
      // itemId is empty.
      if (command.verb == Verb::Stall) {
        command.itemId = W1251(split.stallItem.value_or(""));
        return {};
      }
      const auto result = ParseHresult(operand[3]);
      // A parsable HRESULT that counts as success is refused with the same message as an
      // unparsable one.
      if (!result || opc::Succeeded(*result)) return "HRESULT '" + operand[3] + "' is not a failure code (bit 31 set)";
      command.result = *result;
      return {};
    }
    // Dump, Watch and Stop take only the ProgID, which is already stored.
    default:
      return {};
  }
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  // --help or -h anywhere wins before any other check, even after a verb with bad operands, and
  // yields a default Command whose verb is Help.
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") return ParsedCommandLine{Command{}, {}};
  if (args.empty()) return Refuse("no command given");
  const VerbSpec* found = nullptr;
  for (const VerbSpec& candidate : kVerbs)
    if (candidate.name == args[0]) found = &candidate;
  if (found == nullptr) return Refuse("unknown command '" + args[0] + "'");

  const Split split = SplitArguments(found->verb, args);
  if (!split.error.empty()) return Refuse(split.error);
  // For "set P X 5 --type i4", the option is split off, leaving operands P, X and 5: three, which
  // equals 1 + 2.
  if (split.operands.size() != 1 + found->operands)
    return Refuse(std::string(found->name) + " takes " + std::to_string(1 + found->operands) + " operand(s), " +
                  std::to_string(split.operands.size()) + " given");
  Command command;
  command.verb = found->verb;
  command.progId = split.operands[0];
  if (std::string error = ReadOperands(split, command); !error.empty()) return Refuse(error);
  return ParsedCommandLine{command, {}};
}

// Emits only options that differ from a default Command, so that parsing "serve PROGID" followed
// by these arguments gives back the same serve settings.
std::vector<std::string> ServeOptionArguments(const Command& command) {
  std::vector<std::string> args;
  if (!command.itemsFile.empty()) args.insert(args.end(), {"--items", command.itemsFile});
  if (command.strict) args.push_back("--strict");
  // The size is printed from VariantSize, so a layout of 16 or 24 bytes comes back as the value
  // that --variant-size accepts.
  if (command.behaviour.streamVariants != opc::kProcessVariantLayout)
    args.insert(args.end(), {"--variant-size", std::to_string(opc::VariantSize(command.behaviour.streamVariants))});
  if (command.behaviour.initialItems == InitialItems::Good) args.push_back("--initially-good");
  if (command.singleUse) args.push_back("--single-use");
  return args;
}

namespace {

// The control commands, the same on both platforms.
constexpr const char* kControlCommands =
    "  set PROGID ITEM VALUE [--type r8|r4|i1|i2|i4|i8|ui1|ui2|ui4|ui8|bool|str]\n"
    "      set an item's value (default type: r8 for a number, else str)\n"
    "  get PROGID ITEM           print an item's value and quality\n"
    "  quality PROGID ITEM Q     set an item's quality (0xC0 good, 0x40 uncertain, 0 bad)\n"
    "  dump PROGID               print every item\n"
    "  watch PROGID              print each change and each client write as it happens\n"
    "  fail PROGID OPERATION COUNT HRESULT\n"
    "      make the next COUNT calls of OPERATION (Create, AddGroup, RemoveGroup, AddItems, Read,\n"
    "      Write, DAdvise, DUnadvise, GetStatus) fail with HRESULT (e.g. 0x80004005); COUNT 0\n"
    "      disarms\n"
    "  stop PROGID               stop the server\n";

// What the serve options do, the same on both platforms.
std::string ServeBehaviour() {
  // The byte count in this text is computed from kProcessVariantLayout, so it matches the build's
  // own default.
  return "      FILE lists item IDs, one a line (UTF-8; blank lines and lines starting with # are\n"
         "      skipped), ITEM=VALUE for one that starts with a value as set gives it; --strict\n"
         "      accepts only those. As real servers do, the data streams carry the VARIANTs of this\n"
         "      program's own bitness (" +
         std::to_string(opc::VariantSize(opc::kProcessVariantLayout)) +
         " bytes; --variant-size 16 as a 32-bit server, 24 as a 64-bit\n"
         "      one), and an item never written is empty with quality 0x20, waiting for initial data,\n"
         "      until its first value (--initially-good: empty and good from the start)\n";
}

}  // namespace

// Starts with a std::string so that the string literals, ServeBehaviour() and kControlCommands
// join with +.
std::string UsageText() {
  return std::string(
             "Usage: velkaro-opcsim COMMAND PROGID [OPERANDS]\n"
             "The simulated OPC DA server of VELKARO and its control commands.\n"
             "\n"
             "  serve PROGID [--items FILE] [--strict] [--variant-size 16|24] [--initially-good]\n"
             "      serve PROGID until stopped (SIGTERM, SIGINT or 'stop');\n") +
         ServeBehaviour() + kControlCommands +
         "  stall PROGID OPERATION COUNT [--item ITEM]\n"
         "      answer the next COUNT calls of OPERATION (with --item, of those that add, read or\n"
         "      write ITEM), then hang: no later request of an OPC client is answered and no\n"
         "      notification sent until the server stops; COUNT 0 disarms\n"
         "\n"
         "The server's socket is PROGID.sock in $VELKARO_OPC_DIR, else $XDG_RUNTIME_DIR/velkaro-opc,\n"
         "else /tmp/velkaro-opc-UID.\n"
         "\n"
         "Exit status: 0 done; 1 the server refused the request; 2 bad arguments; 3 no live server\n"
         "for PROGID or the connection was lost; 4 serve could not start (PROGID already served,\n"
         "directory or items file unusable).\n";
}

// Shares ServeBehaviour and kControlCommands with UsageText but adds the registration verbs,
// --single-use and the named-pipe paragraph, and leaves out stall and the socket directory.
std::string WindowsUsageText() {
  return std::string(
             "Usage: velkaro-opcsim.exe COMMAND PROGID [OPERANDS]\n"
             "The simulated OPC DA server of VELKARO as a local COM server, and its control commands.\n"
             "\n"
             "  /RegServer [--all-users] [SERVE OPTIONS] PROGID...\n"
             "      register each ProgID as a COM server of this user, or of all users (administrator\n"
             "      rights; Wine's COM reads only this form); COM then runs 'serve PROGID [SERVE OPTIONS]\n"
             "      -Embedding' by itself when a client creates the ProgID and no server serves it\n"
             "  /UnregServer [--all-users] PROGID...   remove their registration\n"
             "  serve PROGID [--items FILE] [--strict] [--variant-size 16|24] [--initially-good]\n"
             "        [--single-use]\n"
             "      serve PROGID until 'stop' (a server that COM started ends with its last client); one\n"
             "      process serves every client, as real OPC servers do (--single-use: one client per\n"
             "      process, COM starting one for each);\n") +
         ServeBehaviour() + kControlCommands +
         "\n"
         "The control commands reach a running server over the named pipe\n"
         "\\\\.\\pipe\\velkaro-opcsim-PROGID: start the gateway or 'serve' first, or they find no\n"
         "live server. The gateway reaches the server through COM, which needs the marshalling of\n"
         "the OPC interfaces: the OPC Foundation's core components register it; where they are\n"
         "missing, 'regsvr32 velkaro-opcps.dll' (administrator rights) does.\n"
         "\n"
         "Exit status: 0 done; 1 the server refused the request, or a registration failed; 2 bad\n"
         "arguments; 3 no live server for PROGID or the connection was lost; 4 serve could not start\n"
         "(the class cannot be registered with COM, or the items file is unusable).\n";
}

}  // namespace velkaro::opcsim
