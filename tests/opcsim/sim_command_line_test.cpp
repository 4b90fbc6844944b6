// The simulator's command line and value texts, without a process.
#include "tools/opcsim/sim_command_line.h"

#include <gtest/gtest.h>

#include "base/text_encoding.h"
#include "tools/opcsim/sim_value_text.h"

namespace velkaro::opcsim {
namespace {

// One value text and the type name given to ParseValue, with the type and the printed form
// expected back.
struct ValueCase {
  const char* text;
  const char* type;  // nullptr: the default choice
  VarType expectedType;
  const char* printed;  // ValueText of the result
};

TEST(SimValueTextTest, ValuesParseToTheirTypeAndPrintBack) {
  // Without a type name, numeric texts become VT_R8 and any other text, including "nan" and hex,
  // becomes VT_BSTR. Strings print in quotes, and hex is read only when an integer type is named.
  const ValueCase cases[] = {
      {"12.5", nullptr, VT_R8, "12.5"},       {"-3", nullptr, VT_R8, "-3"},
      {"1e3", nullptr, VT_R8, "1000"},        {"+2", nullptr, VT_R8, "2"},
      {"Насос", nullptr, VT_BSTR, "\"Насос\""}, {"nan", nullptr, VT_BSTR, "\"nan\""},
      {"0x10", nullptr, VT_BSTR, "\"0x10\""}, {"0.1", "r4", VT_R4, "0.1"},
      {"-128", "i1", VT_I1, "-128"},          {"32767", "i2", VT_I2, "32767"},
      {"0x7FFFFFFF", "i4", VT_I4, "2147483647"}, {"-9223372036854775808", "i8", VT_I8, "-9223372036854775808"},
      {"255", "ui1", VT_UI1, "255"},          {"59", "ui2", VT_UI2, "59"},
      {"0xFFFFFFFF", "ui4", VT_UI4, "4294967295"}, {"18446744073709551615", "ui8", VT_UI8, "18446744073709551615"},
      {"true", "bool", VT_BOOL, "true"},      {"0", "bool", VT_BOOL, "false"},
      {"42", "str", VT_BSTR, "\"42\""},
  };
  for (const ValueCase& c : cases) {
    std::string error;
    // A null type pointer becomes nullopt, so ParseValue chooses the type itself.
    const auto value = ParseValue(c.text, c.type ? std::optional<std::string_view>(c.type) : std::nullopt, error);
    ASSERT_TRUE(value) << c.text << ": " << error;
    EXPECT_EQ(value->type(), c.expectedType) << c.text;
    EXPECT_EQ(ValueText(*value), c.printed) << c.text;
  }
}

TEST(SimValueTextTest, ValuesOutsideTheirTypeAreRefusedWithAReason) {
  // Each pair is a text that its type can't hold: out of range, a fraction for an integer, a word
  // for a number or bool, an empty text, or an unknown type name.
  const std::pair<const char*, const char*> cases[] = {
      {"128", "i1"}, {"-1", "ui1"}, {"65536", "ui2"}, {"1.5", "i4"}, {"abc", "r8"},
      {"1e39", "r4"}, {"yes", "bool"}, {"", "i2"}, {"5", "decimal"},
  };
  for (const auto& [text, type] : cases) {
    std::string error;
    EXPECT_FALSE(ParseValue(text, type, error)) << text << " as " << type;
    // A refusal must come with a reason.
    EXPECT_FALSE(error.empty()) << text << " as " << type;
  }
}

TEST(SimValueTextTest, ItemLineShowsTheItemAsUtf8WithTypeAndQuality) {
  // The id goes in as Windows-1251 text and ItemLine shows it as UTF-8. An empty Variant prints as
  // nothing, with type "empty".
  EXPECT_EQ(ItemLine(W1251("Давление"), 0xC0, Variant::R8(2.5)), "Давление = 2.5 (r8, quality 0xC0)");
  EXPECT_EQ(ItemLine("Flag", 0x40, Variant::Bool(true)), "Flag = true (bool, quality 0x40)");
  EXPECT_EQ(ItemLine("Blank", 0x00, Variant()), "Blank =  (empty, quality 0x00)");
}

TEST(SimCommandLineTest, CommandsAndTheirOperands) {
  // Only the parsed command is kept here; refusals and their errors are checked in the next test.
  auto parse = [](std::vector<std::string> args) { return ParseCommandLine(args).command; };

  const auto serve = parse({"serve", "P", "--items", "items.txt", "--strict"});
  ASSERT_TRUE(serve);
  EXPECT_EQ(serve->verb, Verb::Serve);
  EXPECT_EQ(serve->progId, "P");
  EXPECT_EQ(serve->itemsFile, "items.txt");
  EXPECT_TRUE(serve->strict);
  // The behaviour of real servers unless told otherwise.
  EXPECT_EQ(serve->behaviour.streamVariants, opc::kProcessVariantLayout);
  EXPECT_EQ(serve->behaviour.initialItems, InitialItems::WaitingForInitialData);
  EXPECT_FALSE(serve->singleUse);
  EXPECT_TRUE(ServeOptionArguments(*parse({"serve", "P"})).empty());

  // 16 and 24 are the accepted variant sizes; 20 is refused in the next test.
  for (const char* size : {"16", "24"}) {
    const auto other = parse({"serve", "P", "--variant-size", size, "--initially-good"});
    ASSERT_TRUE(other) << size;
    EXPECT_EQ(opc::VariantSize(other->behaviour.streamVariants), std::stoul(size));
    EXPECT_EQ(other->behaviour.initialItems, InitialItems::Good);
    // What a COM registration puts into the command COM runs reads back the same.
    std::vector<std::string> again{"serve", "P"};
    // The options are turned back into arguments and parsed again, and they must give the same
    // behaviour.
    for (std::string& arg : ServeOptionArguments(*other)) again.push_back(std::move(arg));
    const auto reread = parse(again);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->behaviour.streamVariants, other->behaviour.streamVariants);
    EXPECT_EQ(reread->behaviour.initialItems, InitialItems::Good);
  }

#ifdef _WIN32
  const auto singleUse = parse({"serve", "P", "--single-use"});
  ASSERT_TRUE(singleUse);
  EXPECT_TRUE(singleUse->singleUse);
  EXPECT_EQ(ServeOptionArguments(*singleUse), std::vector<std::string>{"--single-use"});
#else
  // Off Windows, --single-use is refused.
  EXPECT_FALSE(parse({"serve", "P", "--single-use"})) << "one client per process is a choice of the COM server";
#endif

  const auto set = parse({"set", "P", "Уровень", "7", "--type", "ui2"});
  ASSERT_TRUE(set);
  // Item ids arrive as UTF-8 and are stored as Windows-1251 text.
  EXPECT_EQ(set->itemId, W1251("Уровень"));
  EXPECT_EQ(set->value.type(), VT_UI2);
  EXPECT_EQ(set->value.asUnsigned(), 7u);

  const auto quality = parse({"quality", "P", "X", "0x40"});
  ASSERT_TRUE(quality);
  EXPECT_EQ(quality->quality, 0x40);

  // The result is taken as hex or as the signed decimal of the same 32 bits; 0x80004005 and
  // -2147467259 both give E_FAIL.
  const auto fail = parse({"fail", "P", "Write", "3", "0x80004005"});
  ASSERT_TRUE(fail);
  EXPECT_EQ(fail->operation, "Write");
  EXPECT_EQ(fail->count, 3u);
  EXPECT_EQ(fail->result, opc::E_FAIL);
  const auto negative = parse({"fail", "P", "Read", "1", "-2147467259"});
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->result, opc::E_FAIL);

  // stall takes an operation and a count but no result code. Its item id stays empty unless --item
  // names one.
  const auto stall = parse({"stall", "P", "Write", "1"});
  ASSERT_TRUE(stall);
  EXPECT_EQ(stall->verb, Verb::Stall);
  EXPECT_EQ(stall->operation, "Write");
  EXPECT_EQ(stall->count, 1u);
  EXPECT_EQ(stall->itemId, "");
  const auto stallOnItem = parse({"stall", "P", "Write", "2", "--item", "Клапан"});
  ASSERT_TRUE(stallOnItem);
  EXPECT_EQ(stallOnItem->itemId, W1251("Клапан"));
  const auto status = parse({"fail", "P", "GetStatus", "1", "0x80004005"});
  ASSERT_TRUE(status);
  EXPECT_EQ(status->operation, "GetStatus");

  // --help after a verb yields the Help verb.
  const auto help = parse({"get", "P", "--help"});
  ASSERT_TRUE(help);
  EXPECT_EQ(help->verb, Verb::Help);
}

TEST(SimCommandLineTest, BadArgumentsAreRefusedWithAReason) {
  // The cases cover missing or extra operands, unknown verbs and operations, options lacking their
  // value, serve-only options on other verbs, values out of range, a success code or a name given
  // as a failure result, a result given to stall, and --item on set.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "P"},
      {"get", "P"},
      {"get", "P", "X", "extra"},
      {"dump"},
      {"set", "P", "X", "300", "--type", "ui1"},
      {"set", "P", "X", "1", "--type"},
      {"serve", "P", "--items"},
      {"serve", "P", "--variant-size"},
      {"serve", "P", "--variant-size", "20"},
      {"get", "P", "X", "--initially-good"},
      {"get", "P", "X", "--strict"},
      {"quality", "P", "X", "0x10000"},
      {"fail", "P", "Bogus", "1", "0x80004005"},
      {"fail", "P", "Read", "many", "0x80004005"},
      {"fail", "P", "Read", "1", "0x00000001"},
      {"fail", "P", "Read", "1", "E_FAIL"},
      {"stall", "P", "Write"},
      {"stall", "P", "Bogus", "1"},
      {"stall", "P", "Write", "1", "0x80004005"},
      {"stall", "P", "Write", "1", "--item"},
      {"set", "P", "X", "1", "--item", "Y"},
  };
  for (const auto& args : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    EXPECT_FALSE(parsed.command) << testing::PrintToString(args);
    EXPECT_FALSE(parsed.error.empty()) << testing::PrintToString(args);
  }
}

TEST(SimCommandLineTest, EachProgramsHelpDescribesHowItsServersAreFoundAndStopped) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Both help texts must name every command.
  const std::vector<std::string> commands{"serve PROGID", "set PROGID", "get PROGID", "quality PROGID", "dump PROGID",
                                          "watch PROGID", "fail PROGID", "stop PROGID"};
  // Linux help speaks of a socket per PROGID, the directory variable and SIGTERM. Windows help
  // covers COM registration, the pipe name and the proxy DLL. Neither may mention the other
  // platform's means.
  const Case cases[] = {
      {"Linux", UsageText(), {"PROGID.sock", "$VELKARO_OPC_DIR", "SIGTERM"}, {"/RegServer", "pipe", "regsvr32"}},
      {"Windows",
       WindowsUsageText(),
       {"velkaro-opcsim.exe", "/RegServer [--all-users]", "/UnregServer", "-Embedding", "\\\\.\\pipe\\velkaro-opcsim-PROGID",
        "start the gateway or 'serve' first", "regsvr32 velkaro-opcps.dll"},
       {".sock", "VELKARO_OPC_DIR", "XDG_RUNTIME_DIR", "SIGTERM", "SIGINT"}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::string& word : commands) EXPECT_NE(each.text.find(word), std::string::npos) << word;
    for (const std::string& word : each.present) EXPECT_NE(each.text.find(word), std::string::npos) << word;
    for (const std::string& word : each.absent) EXPECT_EQ(each.text.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace velkaro::opcsim
