/*
 * Tests LogView, the window that shows the gateway's log file. The fixture writes 100 log lines in
 * Windows-1251 with CR LF ends to a temporary file, then shows a view given a recording desktop
 * and scripted message boxes. After each change to the file a test calls Refresh itself, then
 * checks decoding, scrolling, trimming, a missing file and the editor button.
 */
#include "ui/qt/log_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "base/text_encoding.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt/recording_desktop.h"
#include "tests/ui/qt/scripted_message_boxes.h"
#include "tests/ui/qt/widget_test_application.h"

namespace velkaro::ui::qt {
namespace {

// n event lines of the gateway's log as it writes them: Windows-1251, CR LF.
std::string LogLines(int first, int count) {
  // Line i gets i as its seconds field, so LogLines(0, 100) yields seconds 0 to 99 and each line
  // is distinct.
  std::string bytes;
  for (int i = first; i < first + count; ++i)
    bytes += W1251("14.12.2026 10:00:" + std::to_string(i) + " Ошибка получения данных по TCP/IP") + "\r\n";
  return bytes;
}

class LogViewTest : public test::WidgetTest {
 protected:
  void SetUp() override {
    // The view is built as a member before SetUp, so the file it shows is written after its
    // construction.
    test::WriteWholeFile(path, LogLines(0, 100));
    view.show();
  }

  QString Shown() const { return text->toPlainText(); }
  // The end is the scroll bar's maximum value.
  bool AtEnd() const { return text->verticalScrollBar()->value() == text->verticalScrollBar()->maximum(); }
  // Rewrites the whole file as its old bytes plus the new ones, as an appending writer would leave
  // it.
  void Append(const std::string& bytes) { test::WriteWholeFile(path, test::ReadWholeFile(path) + bytes); }

  test::TempDir dir;
  std::string path = dir.File("plant.LOG");
  test::RecordingDesktop desktop;
  test::ScriptedMessageBoxes boxes;
  LogView view{path, desktop, boxes};
  // Found after view is constructed, which member order ensures.
  QPlainTextEdit* text = view.findChild<QPlainTextEdit*>("logText");
};

TEST_F(LogViewTest, ShowsTheLogDecodedFromWindows1251AtItsEnd) {
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(view.windowTitle().toStdString(), "Протокол VELKARO");
  EXPECT_TRUE(text->isReadOnly());
  // 100 CR LF lines give 100 blocks: the final line end adds no empty block.
  EXPECT_EQ(text->document()->blockCount(), 100);
  EXPECT_EQ(text->document()->lastBlock().text().toStdString(), "14.12.2026 10:00:99 Ошибка получения данных по TCP/IP");
  // A nonzero maximum makes the text longer than the viewport, so AtEnd tests a real scroll
  // position.
  EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(AtEnd());
  EXPECT_EQ(view.findChild<QLabel*>("logFileLabel")->text().toStdString(), path + " (кодировка Windows-1251)");
}

TEST_F(LogViewTest, FollowsAppendedLinesWhileAtTheEndAndKeepsAPlaceScrolledTo) {
  Append(LogLines(100, 5));
  view.Refresh();
  EXPECT_EQ(text->document()->blockCount(), 105);
  EXPECT_TRUE(AtEnd());

  // Leaving the end stops following: the next refresh adds lines but keeps the value 10.
  text->verticalScrollBar()->setValue(10);
  Append(LogLines(105, 5));
  view.Refresh();
  EXPECT_EQ(text->document()->blockCount(), 110);
  EXPECT_EQ(text->verticalScrollBar()->value(), 10);
}

// The gateway cuts its oldest lines by writing the rest anew: the window shows the file as it now is.
TEST_F(LogViewTest, ShowsTheFileAfreshWhenTheGatewayTrimsIt) {
  // 60 old lines (40 to 99) and 3 new ones give 63 lines.
  const std::string trimmed = LogLines(40, 60) + LogLines(100, 3);
  test::WriteWholeFile(path, trimmed);
  view.Refresh();
  // The expected text is the decoded file with CRs removed and the trailing newline dropped, since
  // the editor shows no empty last line.
  std::string expected = Utf8From1251(trimmed);
  std::erase(expected, '\r');
  expected.pop_back();  // the last line's end
  EXPECT_EQ(Shown().toStdString(), expected);
  EXPECT_TRUE(AtEnd());

  // An operator reading further up is not thrown to the end by the next trim.
  text->verticalScrollBar()->setValue(5);
  // Again 59 plus 4 lines: the count stays 63 while the content shifts, and the scroll value 5
  // survives.
  test::WriteWholeFile(path, LogLines(41, 59) + LogLines(100, 4));
  view.Refresh();
  EXPECT_EQ(text->document()->blockCount(), 63);
  EXPECT_EQ(text->verticalScrollBar()->value(), 5);
}

TEST_F(LogViewTest, SaysWhenTheFileIsMissing) {
  std::filesystem::remove(path);
  view.Refresh();
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(view.findChild<QLabel*>("logFileLabel")->text().toStdString(), "Нет файла протокола: " + path);
}

TEST_F(LogViewTest, TheEditorButtonHandsTheFileToTheDesktop) {
  view.findChild<QPushButton*>("openInEditorButton")->click();
  // The log is opened with an empty anchor.
  EXPECT_EQ(desktop.opened, (std::vector<test::RecordingDesktop::Opened>{{path, ""}}));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LogViewTest, AnEditorThatCannotBeStartedIsReportedWithTheFile) {
  // The recording desktop reports this reason; the warning adds it to the encoding note and the
  // file path.
  desktop.failure = "не удалось запустить программу xdg-open (пакет xdg-utils)";
  view.findChild<QPushButton*>("openInEditorButton")->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, test::ScriptedMessageBoxes::Kind::Warning);
  EXPECT_EQ(boxes.shown[0].text, "Не удалось открыть протокол в текстовом редакторе: не удалось запустить программу "
                                 "xdg-open (пакет xdg-utils).\nПротокол (кодировка Windows-1251):\n" +
                                     path);
}

}  // namespace
}  // namespace velkaro::ui::qt
