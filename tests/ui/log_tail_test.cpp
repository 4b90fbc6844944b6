/*
 * Checks LogTail, which reads the gateway's Windows-1251 log step by step. The first read, and any
 * read after the file was replaced or removed, gives a restart carrying the file's whole text.
 * Later reads give only the whole lines added since the last read, decoded to UTF-8 with every CR
 * dropped. Each test works on a real file in its own temporary directory, set up by the fixture.
 */
#include "ui/log_tail.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/text_encoding.h"
#include "tests/support/temp_dir.h"

namespace velkaro::ui {
namespace {

// The gateway's log: Windows-1251 lines ended by CR LF.
std::string Lines1251(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  // Each line is encoded to Windows-1251 on its own, and the CR LF is added after encoding.
  for (std::string_view line : lines) bytes += W1251(line) + "\r\n";
  return bytes;
}

// What the view shows for such bytes: UTF-8 lines ended by "\n".
std::string Shown(const std::string& bytes1251) {
  std::string text = Utf8From1251(bytes1251);
  // The view drops every CR, so each CR LF line end becomes a single LF.
  std::erase(text, '\r');
  return text;
}

class LogTailTest : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) { test::WriteWholeFile(path_, bytes); }
  // Rewrites the file as its old content plus bytes, so from the tail's side the file only grows.
  void Append(const std::string& bytes) { Write(test::ReadWholeFile(path_) + bytes); }

  test::TempDir dir_;
  std::string path_ = dir_.File("velkaro.LOG");
  // Declared after path_ so that it is built from the path once that is set, since members are
  // initialised in declaration order.
  LogTail tail_{path_};
};

TEST_F(LogTailTest, TheFirstReadGivesTheWholeFileDecodedFromWindows1251) {
  Write(Lines1251({"14.12.2026 10:00:00 ********** Пуск программы **********", "14.12.2026 10:00:02 Нет соединения по OPC"}));
  const LogTail::Change change = tail_.Read();
  EXPECT_TRUE(change.restart);
  EXPECT_TRUE(change.present);
  EXPECT_EQ(change.text,
            "14.12.2026 10:00:00 ********** Пуск программы **********\n14.12.2026 10:00:02 Нет соединения по OPC\n");
}

TEST_F(LogTailTest, AppendedLinesComeAloneAndAPartLineWaitsForItsEnd) {
  Write(Lines1251({"10:00:00 Пуск программы"}));
  tail_.Read();
  EXPECT_EQ(tail_.Read().text, "");  // nothing new

  // The second line has no CR LF yet, so only the first whole line comes out and the partial line
  // waits for its end.
  Append(Lines1251({"10:00:01 Установлено соединение с OPC"}) + W1251("10:00:02 Нет соед"));
  LogTail::Change change = tail_.Read();
  EXPECT_FALSE(change.restart);
  EXPECT_EQ(change.text, "10:00:01 Установлено соединение с OPC\n");

  Append(W1251("инения по OPC") + "\r\n");
  change = tail_.Read();
  EXPECT_FALSE(change.restart);
  EXPECT_EQ(change.text, "10:00:02 Нет соединения по OPC\n");
}

// The gateway trims its log by writing the newer lines into a new file: whatever the new file's
// size, the view starts over with it.
TEST_F(LogTailTest, ATrimmedFileIsReadAfresh) {
  const struct {
    const char* name;
    std::string after;
  } cases[] = {
      {"shorter", Lines1251({"10:00:02 строка 2"})},
      {"as long", Lines1251({"10:00:02 строка 2", "10:00:03 строка 3"})},
      {"longer", Lines1251({"10:00:02 строка 2", "10:00:03 строка 3", "10:00:04 строка 4 и ещё немного"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tail for each case, so each case starts with its own first read.
    LogTail tail(path_);
    Write(Lines1251({"10:00:01 строка 1", "10:00:02 строка 2"}));
    tail.Read();
    // The "as long" case has exactly the old byte count, so the restart is expected even though
    // the size is unchanged.
    Write(c.after);
    const LogTail::Change change = tail.Read();
    EXPECT_TRUE(change.restart);
    EXPECT_EQ(change.text, Shown(c.after));
    // After a restart the next read starts at the new file's end and gives nothing.
    EXPECT_EQ(tail.Read().text, "");
  }
}

TEST_F(LogTailTest, AMissingFileIsSaidOnceAndShownWhenItComes) {
  // A missing file gives one restart with present false; the next read gives no restart, so the
  // absence is reported only once.
  LogTail::Change change = tail_.Read();
  EXPECT_TRUE(change.restart);
  EXPECT_FALSE(change.present);
  EXPECT_EQ(change.text, "");
  change = tail_.Read();
  EXPECT_FALSE(change.restart);
  EXPECT_FALSE(change.present);

  Write(Lines1251({"10:00:00 Пуск программы"}));
  change = tail_.Read();
  EXPECT_TRUE(change.restart);
  EXPECT_TRUE(change.present);
  EXPECT_EQ(change.text, "10:00:00 Пуск программы\n");

  // Removing the file after it was shown counts again as a restart, this time with present false.
  std::filesystem::remove(path_);
  change = tail_.Read();
  EXPECT_TRUE(change.restart);
  EXPECT_FALSE(change.present);
  EXPECT_EQ(change.text, "");
}

TEST_F(LogTailTest, AHugeFileShowsItsEndFromALinesStart) {
  const std::string line = W1251("10:00:00 Ошибка получения данных по TCP/IP") + "\r\n";
  std::string bytes;
  while (bytes.size() <= LogTail::kMaxShownBytes) bytes += line;
  Write(bytes + Lines1251({"10:00:01 последняя"}));
  const LogTail::Change change = tail_.Read();
  EXPECT_TRUE(change.restart);
  // The shown text may exceed kMaxShownBytes after decoding, because a Cyrillic letter takes one
  // byte in Windows-1251 but two in UTF-8, hence the doubled bound.
  EXPECT_LE(change.text.size(), 2 * LogTail::kMaxShownBytes);
  // The shown text begins at the start of a line, never in the middle of one, and still keeps the
  // file's last line.
  EXPECT_TRUE(change.text.starts_with("10:00:00 Ошибка получения данных по TCP/IP\n"));
  EXPECT_TRUE(change.text.ends_with("\n10:00:01 последняя\n"));
}

}  // namespace
}  // namespace velkaro::ui
