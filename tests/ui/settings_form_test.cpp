/*
 * Tests of the form model behind the settings dialog. LoadSettingsForm turns an INI file into the
 * texts, index and check states the dialog shows, SaveSettingsForm writes them back through
 * IniFile, and SaveFailureText words a failed save in Russian. Each fixture test writes its own
 * config into a temporary directory, loads or builds a form, saves it, and compares the exact
 * bytes or the values read back. The tests cover the defaults for missing keys, the eleven keys a
 * save writes and the lines it keeps, and how LogSignal and LogDetailization map to the combo
 * index and six trace bits. They also cover how a failed or blocked write is reported.
 */
#include "ui/settings_form.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "base/text_encoding.h"
#include "link/link_settings.h"
#include "tests/support/temp_dir.h"

namespace velkaro::ui {
namespace {

class SettingsFormTest : public testing::Test {
 protected:
  // Binary mode keeps the line ends given, so ConfigText comparisons see each \r and \n as
  // written.
  void WriteConfig(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string ConfigText() const { return test::ReadWholeFile(path_); }

  test::TempDir dir_;
  std::string path_ = dir_.File("gateway.INI");
  // Members are built in order: dir_, then the path inside it, then file_ over that path.
  IniFile file_{path_};
};

TEST_F(SettingsFormTest, MissingKeysShowTheDialogsDefaults) {
  WriteConfig("[Options]\r\n");
  const SettingsForm form = LoadSettingsForm(file_);
  EXPECT_EQ(form.remoteHost, "localhost");
  EXPECT_EQ(form.localPort, "8090");  // the ports the running gateway uses
  EXPECT_EQ(form.remotePort, "8090");
  EXPECT_EQ(form.timeInterval, "100");
  EXPECT_EQ(form.addSendPercent, "1");
  EXPECT_EQ(form.opcPacketSize, "10");
  EXPECT_EQ(form.serverProgId, "TraceMode.OPC_Gateway");
  EXPECT_FALSE(form.noQuery);
  EXPECT_EQ(form.tracedKindIndex, 0);
  EXPECT_EQ(form.loggedSignal, "99");
  // With no LogDetailization key, all six trace boxes start ticked.
  EXPECT_EQ(form.traceBits, (std::array<bool, 6>{true, true, true, true, true, true}));
}

TEST_F(SettingsFormTest, SavingAFileWithOnlyOptionsWritesTheDefaults) {
  WriteConfig("[Options]\r\n");
  ASSERT_TRUE(SaveSettingsForm(LoadSettingsForm(file_), file_).ok());
  // The keys come in a fixed order, Options first, with a blank line before the new TCP/IP
  // section. LogDetailization=63 is the six default bits, 1 + 2 + 4 + 8 + 16 + 32.
  EXPECT_EQ(ConfigText(),
            "[Options]\r\nTimeInterval=100\r\nAddSendPercent=1\r\nOPCPacketSize=10\r\n"
            "ServerProgID=TraceMode.OPC_Gateway\r\nNoQuery=0\r\nLogSignal=0\r\nLoggedSignal=99\r\n"
            "LogDetailization=63\r\n\r\n[TCP/IP]\r\nRemoteHost=localhost\r\nLocalPort=8090\r\nRemotePort=8090\r\n");
}

struct PortFileCase {
  const char* label;
  std::string text;
};

// Gives each case its label in gtest's output instead of a byte dump of the struct.
void PrintTo(const PortFileCase& c, std::ostream* out) { *out << c.label; }

class SettingsFormPortTest : public SettingsFormTest, public testing::WithParamInterface<PortFileCase> {};

// A pair that relies on the running gateway's default for a port keeps its ports through a save
// in which the operator changed nothing.
TEST_P(SettingsFormPortTest, AnUnchangedSaveKeepsThePortsTheGatewayUses) {
  WriteConfig(GetParam().text);
  // ReadLinkSettings gives the ports the gateway would use for this file, defaults included, so
  // the test compares what the gateway sees rather than the file's text.
  const LinkSettings before = ReadLinkSettings(file_.Snapshot());

  ASSERT_TRUE(SaveSettingsForm(LoadSettingsForm(file_), file_).ok());

  const LinkSettings after = ReadLinkSettings(file_.Snapshot());
  EXPECT_EQ(after.LocalPort, before.LocalPort);
  EXPECT_EQ(after.RemotePort, before.RemotePort);
}

// A file with no TCP/IP section and files with only one of its three keys, one port written as
// 0x1F9A, so that each port default must survive the save.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFormPortTest,
    testing::Values(PortFileCase{"NoTcpIpSection", "[Options]\r\nLogSize=20\r\n"},
                    PortFileCase{"OnlyTheHost", "[TCP/IP]\r\nRemoteHost=plant-b\r\n"},
                    PortFileCase{"OnlyLocalPort", "[TCP/IP]\r\nLocalPort=7000\r\n"},
                    PortFileCase{"OnlyRemotePort", "[TCP/IP]\r\nRemotePort=0x1F9A\r\n"}),
    [](const testing::TestParamInfo<PortFileCase>& info) { return std::string(info.param.label); });

TEST_F(SettingsFormTest, ShowsTheFilesTextsAsTheyStand) {
  // Line ends of \n alone and sections in reverse order still load. The ports keep their raw text,
  // even abc, while LoggedSignal=$10 comes back in decimal as 16.
  WriteConfig(
      "[TCP/IP]\nRemoteHost=plant-b\nLocalPort=0x1F9A\nRemotePort=abc\n"
      "[Options]\nServerProgID=\xD1\xE5\xF0\xE2\xE5\xF0.1\nNoQuery=1\nLoggedSignal=$10\nTimeInterval=250\n");
  const SettingsForm form = LoadSettingsForm(file_);
  EXPECT_EQ(form.remoteHost, "plant-b");
  EXPECT_EQ(form.localPort, "0x1F9A");
  EXPECT_EQ(form.remotePort, "abc");
  EXPECT_EQ(form.serverProgId, "Сервер.1");
  EXPECT_TRUE(form.noQuery);
  EXPECT_EQ(form.loggedSignal, "16");
  EXPECT_EQ(form.timeInterval, "250");
}

TEST_F(SettingsFormTest, NoQueryIsTickedOnlyForOne) {
  WriteConfig("[Options]\nNoQuery=2\n");
  // Only exactly 1 ticks the box; 2 counts as unticked.
  EXPECT_FALSE(LoadSettingsForm(file_).noQuery);
}

TEST_F(SettingsFormTest, LogDetailizationFiveTicksAdviseAndReadAndSavesFive) {
  WriteConfig("[Options]\nLogDetailization=5\n");
  const SettingsForm form = LoadSettingsForm(file_);
  // Value 5 is 1 + 4, so boxes 0 and 2 are ticked, and TraceBitsValue adds 1 << i for each ticked
  // box i to give 5 again.
  EXPECT_EQ(form.traceBits, (std::array<bool, 6>{true, false, true, false, false, false}));
  EXPECT_EQ(TraceBitsValue(form), 5);
}

TEST_F(SettingsFormTest, LogDetailization127TicksAllSixAndSaves63) {
  WriteConfig("[Options]\nLogDetailization=127\n");
  const SettingsForm form = LoadSettingsForm(file_);
  // Only the six low bits have boxes, so 127 loads as all six ticked and saves as 63.
  EXPECT_EQ(form.traceBits, (std::array<bool, 6>{true, true, true, true, true, true}));
  ASSERT_TRUE(SaveSettingsForm(form, file_).ok());
  EXPECT_EQ(file_.ReadInteger("Options", "LogDetailization", 0), 63);
}

TEST_F(SettingsFormTest, LogSignalZeroSelectsTheEmptyItemAndDisablesTheTraceControls) {
  WriteConfig("[Options]\nLogSignal=0\n");
  const SettingsForm form = LoadSettingsForm(file_);
  EXPECT_EQ(form.tracedKindIndex, 0);
  EXPECT_EQ(kTracedKindItems[0], "");
  EXPECT_FALSE(TraceControlsEnabled(form));
}

TEST_F(SettingsFormTest, LogSignalOutOfRangeSelectsNothingAndSavesMinusOne) {
  WriteConfig("[Options]\nLogSignal=7\n");
  const SettingsForm form = LoadSettingsForm(file_);
  // Index -1 means the combo shows no item. It disables the trace controls like the empty item and
  // is saved back as -1, not as the original 7.
  EXPECT_EQ(form.tracedKindIndex, -1);
  EXPECT_FALSE(TraceControlsEnabled(form));
  ASSERT_TRUE(SaveSettingsForm(form, file_).ok());
  EXPECT_EQ(file_.ReadString("Options", "LogSignal", ""), "-1");
}

TEST_F(SettingsFormTest, TraceControlsAreEnabledForEveryKindButTheEmptyItem) {
  SettingsForm form;
  // Indexes 1 up to size - 1 are every kind after the empty item.
  for (int index = 1; index < static_cast<int>(kTracedKindItems.size()); ++index) {
    form.tracedKindIndex = index;
    EXPECT_TRUE(TraceControlsEnabled(form)) << index;
  }
  form.tracedKindIndex = 0;
  EXPECT_FALSE(TraceControlsEnabled(form));
}

TEST_F(SettingsFormTest, DisabledBoxesStillCountWhenSaved) {
  SettingsForm form;
  form.tracedKindIndex = 0;
  form.traceBits = {false, true, false, false, false, true};
  ASSERT_TRUE(SaveSettingsForm(form, file_).ok());
  // Boxes disabled by the empty kind are still saved: bits 1 and 5 give 2 + 32 = 0x22.
  EXPECT_EQ(file_.ReadInteger("Options", "LogDetailization", 0), 0x22);
}

TEST_F(SettingsFormTest, SaveWritesExactlyTheElevenKeysAndKeepsEveryOtherLine) {
  // Comments, other Options keys, other sections and a TCP/IP section with only RemoteHost, all of
  // which a save must keep.
  const std::string kept =
      "; plant A\r\n[Options]\r\nLogSize=50\r\nSearchInterval=3000\r\n; update rate, ms\r\nTimeInterval=100\r\n"
      "[Asynchronous]\r\nA.1=B.1\r\n[Diagnostic]\r\nD.Flags=1\r\n[TCP/IP]\r\nRemoteHost=b\r\n";
  WriteConfig(kept);
  SettingsForm form = LoadSettingsForm(file_);
  form.timeInterval = "250";
  form.addSendPercent = "5";
  form.opcPacketSize = "20";
  form.serverProgId = "Sim.Сервер";
  form.noQuery = true;
  form.remoteHost = "plant-b";
  form.localPort = "5001";
  form.remotePort = "5002";
  form.tracedKindIndex = 3;
  form.loggedSignal = "7";
  form.traceBits = {true, false, false, false, false, false};
  ASSERT_TRUE(SaveSettingsForm(form, file_).ok());
  // Changed keys keep their place, and keys missing from a section are added at its end, before
  // the next section, with the file's \r\n line ends. ServerProgID reaches the disk as the bytes
  // shown.
  EXPECT_EQ(ConfigText(),
            "; plant A\r\n[Options]\r\nLogSize=50\r\nSearchInterval=3000\r\n; update rate, ms\r\nTimeInterval=250\r\n"
            "AddSendPercent=5\r\nOPCPacketSize=20\r\nServerProgID=Sim.\xD1\xE5\xF0\xE2\xE5\xF0\r\nNoQuery=1\r\n"
            "LogSignal=3\r\nLoggedSignal=7\r\nLogDetailization=1\r\n"
            "[Asynchronous]\r\nA.1=B.1\r\n[Diagnostic]\r\nD.Flags=1\r\n"
            "[TCP/IP]\r\nRemoteHost=plant-b\r\nLocalPort=5001\r\nRemotePort=5002\r\n");
}

TEST_F(SettingsFormTest, AFailedWriteEndsTheSaveAtThatKeyNamingTheFile) {
  WriteConfig("[Options]\n");
  SettingsForm form;
  form.serverProgId = "line\nbreak";  // the fourth write cannot be stored
  const Status result = SaveSettingsForm(form, file_);
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.message().find(path_), std::string::npos) << result.message();
  // The save stops at the failing key: the three keys before it are already on disk with this
  // file's \n line ends, and none after it.
  EXPECT_EQ(ConfigText(), "[Options]\nTimeInterval=100\nAddSendPercent=1\nOPCPacketSize=10\n");
}

TEST_F(SettingsFormTest, AFileThatCannotBeWrittenIsNamedAndStaysUntouched) {
  // A directory where the file should be: no user, the superuser included, can write it.
  const std::string blocked = dir_.File("blocked.INI");
  std::filesystem::create_directory(blocked);
  // The IniFile is a temporary, as only its path matters here.
  const Status result = SaveSettingsForm(SettingsForm{}, IniFile(blocked));
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.message().find(blocked), std::string::npos) << result.message();
  // Nothing was created inside the directory.
  EXPECT_TRUE(std::filesystem::is_empty(blocked));
  // SaveFailureText turns the error inside the status into a Russian reason, here the directory in
  // the file's place.
  EXPECT_EQ(SaveFailureText(blocked, result),
            "Невозможно записать файл настроек " + blocked + ": на месте файла находится папка");
}

// The operator reads why a save failed in Russian, whatever language the system speaks.
#ifdef _WIN32
constexpr int kSystemAccessDenied = 5;  // ERROR_ACCESS_DENIED
#else
constexpr int kSystemAccessDenied = EACCES;
#endif
TEST(SaveFailureTextTest, SaysTheReasonInRussian) {
  // Each portable errc and the system's own access-denied code map to a fixed reason, and the path
  // keeps its Cyrillic name through PathFromUtf8.
  const struct {
    std::error_code error;
    std::string reason;
  } cases[] = {
      {std::make_error_code(std::errc::permission_denied), "нет прав на запись"},
      {std::make_error_code(std::errc::operation_not_permitted), "нет прав на запись"},
      {std::make_error_code(std::errc::read_only_file_system), "файловая система доступна только для чтения"},
      {std::make_error_code(std::errc::no_space_on_device), "на диске нет места"},
      {std::make_error_code(std::errc::no_such_file_or_directory), "папка файла не найдена"},
      {std::error_code(kSystemAccessDenied, std::system_category()), "нет прав на запись"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SaveFailureText(PathFromUtf8("/etc/Шлюз.INI"), Status::Failure("Unable to write", c.error)),
              "Невозможно записать файл настроек /etc/Шлюз.INI: " + c.reason)
        << c.error.message();
  // An error with no fixed reason is shown by its number and its system message.
  const std::error_code other(EIO, std::generic_category());
  EXPECT_EQ(SaveFailureText("/etc/a.INI", Status::Failure("Unable to write", other)),
            "Невозможно записать файл настроек /etc/a.INI: системная ошибка " + std::to_string(EIO) + " (" +
                other.message() + ")");
  // A status with no error code, here the line-break refusal, gets its own reason.
  EXPECT_EQ(SaveFailureText("/etc/a.INI", Status::Failure("a value cannot hold a line break")),
            "Невозможно записать файл настроек /etc/a.INI: такое значение нельзя сохранить в файле настроек");
}

TEST_F(SettingsFormTest, AReadOnlyFileIsNamedAndStaysUntouched) {
#ifndef _WIN32
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
#endif
  namespace fs = std::filesystem;
  WriteConfig("[Options]\nTimeInterval=100\n");
  // Read-only for everyone, so the save must fail and leave the text as it was.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Status result = SaveSettingsForm(LoadSettingsForm(file_), file_);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);  // for the clean-up
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.message().find(path_), std::string::npos) << result.message();
  EXPECT_EQ(ConfigText(), "[Options]\nTimeInterval=100\n");
}

}  // namespace
}  // namespace velkaro::ui
