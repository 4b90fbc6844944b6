/*
 * Tests IniFile, which reads and writes one INI file by the profile rules. Section and key names
 * match without regard to case, Windows-1251 Cyrillic included; blanks are trimmed; the first
 * occurrence wins; and integers read in decimal or hex, or else give the default. Writes replace
 * one value or append a key or section, keep every other byte and the file's line ends, and refuse
 * names and values that could not be read back. Failures name the path in UTF-8. IniSnapshot keeps
 * the text of one moment, and readers on other threads must never see a half-written file.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text_encoding.h"
#include "tests/base/ini_file_fixture.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;

// One read case. ReadString is called with "<default>" as its default, so an expected "<default>"
// means the key was not found.
struct StringCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* expected;  // with default "<default>"
};

TEST_F(IniFileTest, ReadsStringsWithTheProfileRules) {
  // Only the first section of a name counts, so a key under a later [options] is not found. Lines
  // before any section belong to none, and only the first '=' splits key from value.
  const StringCase cases[] = {
      {"plain", "[Options]\nServerProgID=Sim.Server\n", "Options", "ServerProgID", "Sim.Server"},
      {"section and key case", "[tcp/ip]\nremotehost=192.0.2.20\n", "TCP/IP", "RemoteHost", "192.0.2.20"},
      {"blanks trimmed", "  [ Options ]  \n  ServerProgID  =  Sim Server  \t\n", "Options", "ServerProgID",
       "Sim Server"},
      {"CR LF line ends", "[Options]\r\nServerProgID=Sim\r\n", "Options", "ServerProgID", "Sim"},
      {"present but empty", "[Options]\nServerProgID=\n", "Options", "ServerProgID", ""},
      {"missing key", "[Options]\nTimeInterval=5\n", "Options", "ServerProgID", "<default>"},
      {"missing section", "[Other]\nServerProgID=X\n", "Options", "ServerProgID", "<default>"},
      {"key of another section", "[Other]\nServerProgID=X\n[Options]\n", "Options", "ServerProgID", "<default>"},
      {"first occurrence wins", "[Options]\nServerProgID=First\nserverprogid=Second\n", "Options",
       "ServerProgID", "First"},
      {"first section wins", "[Options]\n[Other]\n[options]\nServerProgID=Late\n", "Options", "ServerProgID",
       "<default>"},
      {"value keeps later equals signs", "[S]\nA.B=C=D\n", "S", "a.b", "C=D"},
      {"comment is no key", "[Options]\n;ServerProgID=X\n", "Options", ";ServerProgID", "<default>"},
      {"lines before any section", "ServerProgID=X\n[Options]\n", "Options", "ServerProgID", "<default>"},
      {"no final line end", "[Options]\nServerProgID=Tail", "Options", "ServerProgID", "Tail"},
  };
  for (const auto& c : cases) {
    WriteFile(c.file);
    EXPECT_EQ(File().ReadString(c.section, c.key, "<default>"), c.expected) << c.name;
  }
}

// W1251 turns the UTF-8 literals into Windows-1251 bytes, the encoding used both in the file and
// in the names passed to ReadString. Case folding must cover Cyrillic letters, Ё included.
TEST_F(IniFileTest, MatchesCyrillicNamesWithoutRegardToCase) {
  WriteFile(W1251("[Каналы]\nНасос.Давление=Ёмкость 1\n"));
  EXPECT_EQ(File().ReadString(W1251("КАНАЛЫ"), W1251("насос.давление"), ""), W1251("Ёмкость 1"));
}

struct IntegerCase {
  // With nullptr no TimeInterval line is written at all, so the missing-key path is exercised.
  const char* value;  // nullptr: key missing
  int32_t expected;   // with default 100
};

TEST_F(IniFileTest, ReadsIntegersInDecimalAndHexOrGivesTheDefault) {
  // Accepted forms are decimal with optional sign and leading blanks, or hex with a 0x, 0X or $
  // prefix. Trailing garbage, an inner blank, a bare prefix or sign, a fraction, or more than 32
  // bits give the default 100. Hex wraps into the signed range: $FFFFFFFF reads as -1, while
  // decimal 2147483648 overflows and gives the default.
  const IntegerCase cases[] = {
      {"0x64", 100},     {"$64", 100},         {"0X1f", 31},           {"  250", 250},
      {"-5", -5},        {"+7", 7},            {"abc", 100},           {"", 100},
      {nullptr, 100},    {"12abc", 100},       {"1 2", 100},           {"0x", 100},
      {"-", 100},        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", 100},
      {"$FFFFFFFF", -1}, {"$100000000", 100},  {"-0x10", -16},         {"1.5", 100},
  };
  for (const auto& c : cases) {
    WriteFile(c.value ? std::string("[Options]\nTimeInterval=") + c.value + "\n" : "[Options]\n");
    EXPECT_EQ(File().ReadInteger("options", "timeinterval", 100), c.expected) << (c.value ? c.value : "(missing)");
  }
}

TEST_F(IniFileTest, ReadsAWholeSectionInFileOrderWithFirstValues) {
  WriteFile(
      "[Asynchronous]\n; pumps\nLocal.P1=Remote.P1\n\n  Local.P2 = Remote.P2 \nnot a key\nlocal.p1=Other\n"
      "=no key\n[Synchronous]\nC=D\n");
  // Comment lines, blank lines, a line without '=' and a line with an empty key are skipped, and
  // blanks around key and value are trimmed. The duplicate local.p1 keeps its own spelling but
  // carries the first value, Remote.P1.
  const std::vector<std::string> expected{"Local.P1=Remote.P1", "Local.P2=Remote.P2", "local.p1=Remote.P1"};
  EXPECT_EQ(File().ReadSection("ASYNCHRONOUS"), expected);
  // Sections match by whole name only, so a name that merely begins with the section's name is not
  // found.
  EXPECT_TRUE(File().ReadSection("AsynchronousLoaded").empty());
}

// A 5000-byte value and 200000 section entries must come back whole, with nothing cut at some
// buffer size.
TEST_F(IniFileTest, ReadsLongValuesAndLargeSectionsInFull) {
  const std::string longValue(5000, 'v');
  std::string text = "[Options]\nServerProgID=" + longValue + "\n[Asynchronous]\n";
  constexpr int kChannels = 200000;
  for (int i = 0; i < kChannels; ++i) text += "Local.Tag" + std::to_string(i) + "=Remote.Tag" + std::to_string(i) + "\n";
  WriteFile(text);
  EXPECT_EQ(File().ReadString("Options", "ServerProgID", ""), longValue);
  const auto entries = File().ReadSection("Asynchronous");
  ASSERT_EQ(entries.size(), static_cast<size_t>(kChannels));
  EXPECT_EQ(entries.back(), "Local.Tag199999=Remote.Tag199999");
}

// A file that does not exist reads like an empty one: every read gives its default or an empty
// section.
TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  EXPECT_EQ(File().ReadString("Options", "ServerProgID", "d"), "d");
  EXPECT_EQ(File().ReadInteger("Options", "TimeInterval", 100), 100);
  EXPECT_TRUE(File().ReadSection("Asynchronous").empty());
}

// One write case: the file's text before the write, the call's arguments, and the exact text
// expected after it.
struct WriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

TEST_F(IniFileTest, WritesChangeOneValueAndKeepEveryOtherByte) {
  // A replaced value keeps the text up to the old value's first non-blank and drops the rest of
  // the line, a trailing comment included. A new key goes after the section's last key line,
  // before comments and blank lines. A new section gets a blank line before it unless one is there
  // already. The file's line-end style is reused, and a final lone CR is completed to CR LF.
  const WriteCase cases[] = {
      {"value replaced in place", "; top\n[Options]\n; note\nTimeInterval = 100 ; x\nodd line\n\n[TCP/IP]\n",
       "options", "timeinterval", "250", "; top\n[Options]\n; note\nTimeInterval = 250\nodd line\n\n[TCP/IP]\n"},
      {"first of two occurrences", "[O]\nK=1\nK=2\n", "O", "K", "3", "[O]\nK=3\nK=2\n"},
      {"empty value filled", "[O]\r\nK=\r\n", "O", "K", "5", "[O]\r\nK=5\r\n"},
      {"key appended after the section's last line", "[O]\nA=1\n; end of O\n\n[P]\nB=2\n", "O", "K", "v",
       "[O]\nA=1\nK=v\n; end of O\n\n[P]\nB=2\n"},
      {"key appended with CR LF", "[O]\r\nA=1\r\n\r\n[P]\r\n", "O", "K", "v", "[O]\r\nA=1\r\nK=v\r\n\r\n[P]\r\n"},
      {"key into an empty section", "[O]\n[P]\n", "O", "K", "v", "[O]\nK=v\n[P]\n"},
      {"key after a last line without line end", "[O]\nA=1", "O", "K", "v", "[O]\nA=1\nK=v\n"},
      {"section appended", "[O]\nA=1\n", "TCP/IP", "RemoteHost", "h", "[O]\nA=1\n\n[TCP/IP]\nRemoteHost=h\n"},
      {"section appended after a blank line", "[O]\r\nA=1\r\n\r\n", "P", "K", "v",
       "[O]\r\nA=1\r\n\r\n[P]\r\nK=v\r\n"},
      {"section appended to a file without final line end", "[O]\nA=1", "P", "K", "v",
       "[O]\nA=1\n\n[P]\nK=v\n"},
      {"section into an empty file", "", "P", "K", "v", "[P]\nK=v\n"},
      {"key after a last line ended by a lone CR", "[D]\r\nStatus=0\r", "D", "K", "v",
       "[D]\r\nStatus=0\r\nK=v\r\n"},
      {"section after a last line ended by a lone CR", "[D]\r\nStatus=0\r", "P", "K", "v",
       "[D]\r\nStatus=0\r\n\r\n[P]\r\nK=v\r\n"},
      {"blanks around a new value", "[O]\n", "O", "K", " \tx y  ", "[O]\nK=x y\n"},
      {"blanks around a replacing value", "[O]\nK=  1  ; kept\n", "O", "K", "  x  ", "[O]\nK=  x\n"},
  };
  // Each case rewrites the file, runs one write and compares the whole text byte for byte.
  for (const auto& c : cases) {
    WriteFile(c.before);
    const auto result = File().WriteString(c.section, c.key, c.value);
    EXPECT_TRUE(result.ok()) << c.name << ": " << result.message();
    EXPECT_EQ(FileText(), c.after) << c.name;
  }
}

// Whatever the file looks like, a write changes what a reader sees of the written key only, and
// a reader sees the value written (blanks around a value are no part of it).
TEST_F(IniFileTest, WriteChangesWhatReadersSeeOfItsOwnKeyOnly) {
  const struct {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"[D]\r\nStatus=0\r", "D", "K", "1"},
      {"[D]\r\nStatus=0\r", "E", "K", "1"},
      {"[D]\nStatus=0\r", "D", "K", "1"},
      {"[D]\r\nA=1\r\n[E]\r\nStatus=0\r", "D", "K", "1"},
      {"[D]\nA= 1 \nK= x \nB=2", "D", "K", " y "},
      {"[D]\nA=1\n", "D", "K", "  spaced out  "},
  };
  // Gathers every entry of sections D and E except those of the key being written, prefixed with
  // its section name. The result must stay the same across the writes.
  const auto sections = [&](std::string_view except) {
    std::vector<std::string> entries;
    for (const char* section : {"D", "E"}) {
      for (const std::string& entry : File().ReadSection(section))
        if (entry.substr(0, entry.find('=')) != except) entries.push_back(section + ("/" + entry));
    }
    return entries;
  };
  for (const auto& c : cases) {
    WriteFile(c.before);
    const std::vector<std::string> othersBefore = sections(c.key);
    // Three identical writes in a row: repeating a write must neither add lines nor disturb other
    // keys.
    for (int write = 0; write < 3; ++write) ASSERT_TRUE(File().WriteString(c.section, c.key, c.value).ok()) << c.before;
    EXPECT_EQ(sections(c.key), othersBefore) << c.before;
    std::string value = c.value;
    // Only spaces are trimmed here, which is enough because these cases pad their values with
    // spaces alone.
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of(' ') + 1);
    EXPECT_EQ(File().ReadString(c.section, c.key, "<missing>"), value) << c.before;
    const std::vector<std::string> written = File().ReadSection(c.section);
    // Exactly one matching entry shows that later writes replaced the key rather than appending it
    // again.
    EXPECT_EQ(std::count(written.begin(), written.end(), c.key + ("=" + value)), 1) << c.before;
  }
}

TEST_F(IniFileTest, WrittenValuesReadBack) {
  WriteFile("[Options]\n");
  ASSERT_TRUE(File().WriteInteger("Options", "LocalPort", 5000).ok());
  // TCP/IP does not exist yet, so this write appends the section, and the later read finds it
  // without regard to case.
  ASSERT_TRUE(File().WriteString("TCP/IP", "RemoteHost", W1251("хост")).ok());
  EXPECT_EQ(File().ReadInteger("Options", "LocalPort", 0), 5000);
  EXPECT_EQ(File().ReadString("tcp/ip", "remotehost", ""), W1251("хост"));
}

TEST_F(IniFileTest, SnapshotKeepsTheTextOfItsMomentWhileTheFileReadsAsItIsNow) {
  WriteFile("[Options]\nTimeInterval=100\nServerProgID=Old.Server\n[Asynchronous]\nA=B\n");
  // The snapshot keeps the text of its moment. The later writes show only in fresh IniFile reads
  // and in a fresh snapshot.
  const IniSnapshot before = File().Snapshot();
  ASSERT_TRUE(File().WriteInteger("Options", "TimeInterval", 250).ok());
  ASSERT_TRUE(File().WriteString("Asynchronous", "C", "D").ok());

  EXPECT_EQ(before.ReadInteger("Options", "TimeInterval", 0), 100);
  EXPECT_EQ(before.ReadString("options", "serverprogid", ""), "Old.Server");
  EXPECT_EQ(before.ReadSection("Asynchronous"), std::vector<std::string>{"A=B"});
  EXPECT_EQ(File().ReadInteger("Options", "TimeInterval", 0), 250);
  EXPECT_EQ(File().ReadSection("Asynchronous"), (std::vector<std::string>{"A=B", "C=D"}));
  EXPECT_EQ(File().Snapshot().ReadInteger("Options", "TimeInterval", 0), 250);
}

TEST_F(IniFileTest, WriteCreatesAMissingFile) {
  ASSERT_TRUE(File().WriteString("Options", "NoQuery", "1").ok());
  // With no file present, the write creates one holding just the new section and key, with LF line
  // ends.
  EXPECT_EQ(FileText(), "[Options]\nNoQuery=1\n");
}

TEST_F(IniFileTest, WriteThatCannotReachTheFileNamesIt) {
  // One path goes through a directory that does not exist, and the other is the directory itself.
  // Each write must fail and name its path, and no missing directory may be created.
  const fs::path paths[] = {directory_ / "missing-directory" / "VELKARO.INI", directory_};
  for (const auto& path : paths) {
    const auto result = IniFile(path).WriteString("O", "K", "v");
    EXPECT_FALSE(result.ok()) << path;
    EXPECT_NE(result.message().find(path.string()), std::string::npos) << result.message();
  }
  EXPECT_FALSE(fs::exists(directory_ / "missing-directory"));
}

// The error is UTF-8 text on every platform, the file's name and the system's reason alike: a
// folder name whose letters differ between UTF-8 and the ANSI code pages shows as it is.
TEST_F(IniFileTest, WriteErrorIsUtf8Text) {
  // PathFromUtf8 builds the path from UTF-8, so the ü is the same letter on every platform. The
  // folder does not exist, so the write fails. The round trip through UTF-16 returns the message
  // unchanged only if it is well-formed UTF-8, since malformed pieces would become U+FFFD.
  const fs::path path = directory_ / PathFromUtf8("Schlüssel") / "VELKARO.INI";
  const auto result = IniFile(path).WriteString("O", "K", "v");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.message().find("Schl\xC3\xBCssel"), std::string::npos) << result.message();
  EXPECT_NE(result.message().find(Utf8FromPath(path)), std::string::npos) << result.message();
  EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(result.message())), result.message()) << "not well-formed UTF-8";
}

TEST_F(IniFileTest, RefusesWritesThatCouldNotBeReadBack) {
  WriteFile("[O]\nK=1\n");
  // Refused names include a ']' in a section, an empty name, an '=' in a key, a key starting with
  // ';' or '[', a blank key, and a line break inside a section name. Leading or trailing blanks or
  // tabs are refused too. Each of these would read back differently or not at all.
  const std::pair<const char*, const char*> badNames[] = {{"O]", "K"}, {"", "K"}, {"O", "K=J"}, {"O", ";K"},
                                                          {"O", "[K]"}, {"O", " "},  {"O\n[P", "K"},
                                                          {" O", "K"},  {"O\t", "K"}, {"O", " K"}, {"O", "K "}};
  for (const auto& [section, key] : badNames) {
    const auto result = File().WriteString(section, key, "v");
    EXPECT_FALSE(result.ok()) << section << " / " << key;
    EXPECT_NE(result.message().find(path_.string()), std::string::npos);
  }
  // A line break in a value would put a key line of its own into the file, so it is refused. After
  // every refusal the file still holds its original text.
  EXPECT_FALSE(File().WriteString("O", "K", "a\r\nL=injected").ok());
  EXPECT_EQ(FileText(), "[O]\nK=1\n");
}

TEST_F(IniFileTest, ReadersOnOtherThreadsSeeWholeFilesWhileTheMainThreadWrites) {
  std::string text = "[Options]\nTimeInterval=0\n[Asynchronous]\n";
  for (int i = 0; i < 2000; ++i) text += "L" + std::to_string(i) + "=R" + std::to_string(i) + "\n";
  WriteFile(text);
  std::atomic<bool> stop{false};
  std::atomic<int> incomplete{0};
  // The reader loops over ReadSection while the main thread writes TimeInterval 50 times. Every
  // read must see all 2000 entries, never a cut or half-written file.
  std::thread reader([&] {
    while (!stop) {
      if (File().ReadSection("Asynchronous").size() != 2000) ++incomplete;
    }
  });
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE(File().WriteInteger("Options", "TimeInterval", i).ok());
  stop = true;
  reader.join();
  EXPECT_EQ(incomplete, 0);
  EXPECT_EQ(File().ReadInteger("Options", "TimeInterval", -1), 50);
}

}  // namespace
}  // namespace velkaro
