// The operator's manual (docs/VELKARO.html, also the program's help) against the program: every
// event line the gateway can write is explained in its table of log lines, every exit status in
// its table of exit statuses, the anchors the program opens exist, and its pictures are carried
// in the page itself, so that they show wherever the page lies (the source tree, the build, a
// package).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "gateway/event_lines.h"
#include "gateway/gateway.h"
#include "tests/support/temp_dir.h"
#include "ui/manual.h"

namespace velkaro::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kManual = VELKARO_SOURCE_DIR "/docs/VELKARO.html";

// Text of an HTML fragment: tags dropped, the few entities the manual uses decoded, every run of
// blanks one blank.
std::string PlainText(std::string_view html) {
  std::string text;
  bool inTag = false;
  for (const char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    if (c == '>') inTag = false;
  }
  for (const auto& [entity, character] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "},
                                          {"&amp;", "&"}})
    for (size_t at = 0; (at = text.find(entity, at)) != std::string::npos; at += std::string_view(character).size())
      text.replace(at, std::string_view(entity).size(), character);
  std::string collapsed;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed += blank ? ' ' : c;
  }
  return collapsed;
}

// The part of the page from the heading with id to the next heading of its level.
std::string Section(const std::string& page, const std::string& id) {
  const size_t start = page.find("<h2 id=\"" + id + "\"");
  if (start == std::string::npos) return "";
  const size_t end = page.find("<h2", start + 1);
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The plain text of each table row's first cell in html.
std::vector<std::string> FirstCells(const std::string& html) {
  std::vector<std::string> cells;
  const std::regex row(R"(<tr>\s*<td[^>]*>([\s\S]*?)</td>)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), row); it != std::sregex_iterator(); ++it)
    cells.push_back(PlainText((*it)[1].str()));
  return cells;
}

// Whether text holds the pieces in their order (the variable parts between them being the
// manual's placeholders).
bool HoldsInOrder(const std::string& text, const event_line::LineForm& pieces) {
  size_t from = 0;
  for (std::string_view piece : pieces) {
    if (piece.empty()) continue;
    const std::string plain = PlainText(piece);
    const size_t at = text.find(plain, from);
    if (at == std::string::npos) return false;
    from = at + plain.size();
  }
  return true;
}

std::string Pieces(const event_line::LineForm& pieces) {
  std::string joined;
  for (std::string_view piece : pieces)
    if (!piece.empty()) joined += (joined.empty() ? "" : "…") + std::string(piece);
  return joined;
}

std::string Base64Decoded(std::string_view text) {
  constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const size_t value = kDigits.find(c);
    if (value == std::string_view::npos) continue;  // padding
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if ((count += 6) >= 8) bytes += static_cast<char>((bits >> (count -= 8)) & 0xFF);
  }
  return bytes;
}

class ManualTest : public ::testing::Test {
 protected:
  std::string page_ = test::ReadWholeFile(kManual.string());
};

TEST_F(ManualTest, ExplainsEveryEventLineTheGatewayCanWrite) {
  ASSERT_FALSE(page_.empty()) << kManual;
  const std::vector<std::string> rows = FirstCells(Section(page_, "log"));
  ASSERT_FALSE(rows.empty());
  for (const event_line::LineForm& line : event_line::kAllLines) {
    const bool explained =
        std::any_of(rows.begin(), rows.end(), [&line](const std::string& row) { return HoldsInOrder(row, line); });
    EXPECT_TRUE(explained) << "the manual's table of log lines lacks: " << Pieces(line);
  }
}

TEST_F(ManualTest, ListsEveryExitStatus) {
  const std::vector<std::string> rows = FirstCells(Section(page_, "start"));
  const int statuses[] = {static_cast<int>(ExitStatus::Orderly),
                          static_cast<int>(ExitStatus::NoLogFile),
                          static_cast<int>(ExitStatus::NoConfiguration),
                          static_cast<int>(ExitStatus::IniConflict),
                          static_cast<int>(ExitStatus::DamagedConfiguration),
                          64,   // bad command line
                          73};  // desktop entry not written
  for (const int status : statuses)
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), std::to_string(status)) != rows.end())
        << "the manual's table of exit statuses lacks " << status;
}

TEST_F(ManualTest, EveryAnchorTheProgramOrThePageOpensExists) {
  std::vector<std::string> anchors = {std::string(ManualAnchor(HelpTopic::Settings))};
  const std::regex link(R"re(href="#([^"]+)")re");
  for (auto it = std::sregex_iterator(page_.begin(), page_.end(), link); it != std::sregex_iterator(); ++it)
    anchors.push_back((*it)[1].str());
  for (const std::string& anchor : anchors)
    EXPECT_NE(page_.find("id=\"" + anchor + "\""), std::string::npos) << "#" << anchor;
}

// Every picture is in the page itself: first the four tray pictures, byte for byte the program's
// own, then the screenshots of the Windows section, each one of docs/windows-*.png.
TEST_F(ManualTest, CarriesItsPicturesInItself) {
  const std::regex image(R"re(<img src="([^"]*)")re");
  std::vector<std::string> pictures;
  for (auto it = std::sregex_iterator(page_.begin(), page_.end(), image); it != std::sregex_iterator(); ++it) {
    const std::string source = (*it)[1].str();
    constexpr std::string_view kPng = "data:image/png;base64,";
    ASSERT_TRUE(source.starts_with(kPng)) << "a picture outside the page: " << source.substr(0, 60);
    pictures.push_back(Base64Decoded(std::string_view(source).substr(kPng.size())));
  }
  ASSERT_GT(pictures.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const std::string file = VELKARO_SOURCE_DIR "/ui/qt/pictures/tray-" + std::to_string(i) + "-32.png";
    EXPECT_TRUE(pictures[i] == test::ReadWholeFile(file))
        << "picture " << i << " differs from " << file << ": put the file's base64 text into the page";
  }
  std::vector<std::string> screenshots;
  for (const auto& entry : fs::directory_iterator(VELKARO_SOURCE_DIR "/docs"))
    if (entry.path().filename().string().starts_with("windows-") && entry.path().extension() == ".png")
      screenshots.push_back(test::ReadWholeFile(entry.path().string()));
  for (size_t i = 4; i < pictures.size(); ++i)
    EXPECT_NE(std::find(screenshots.begin(), screenshots.end(), pictures[i]), screenshots.end())
        << "picture " << i << " is none of docs/windows-*.png: put the file's base64 text into the page";
}

TEST_F(ManualTest, DocumentsTheNotificationKey) {
  EXPECT_NE(PlainText(Section(page_, "config")).find("NotifyConnections"), std::string::npos);
}

}  // namespace
}  // namespace velkaro::ui
