// The desktop's opener as QtDesktop starts it, with a small script standing in for xdg-open: what
// it is given, and how its failures reach the operator.
#include "ui/qt/desktop.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <optional>

#include "tests/support/temp_dir.h"
#include "tests/ui/qt/widget_test_application.h"

namespace velkaro::ui::qt {
namespace {

using namespace std::chrono_literals;

class DesktopTest : public test::WidgetTest {
 protected:
  // An opener that writes its argument into the file "argument" and ends with status.
  QString Opener(int status, const std::string& before = "") {
    const std::string script = dir.File("opener");
    test::WriteWholeFile(script, "#!/bin/sh\n" + before + "printf '%s' \"$1\" > '" + dir.File("argument") +
                                     "'\nexit " + std::to_string(status) + "\n");
    ::chmod(script.c_str(), 0755);
    return QString::fromStdString(script);
  }
  std::string Argument() const { return test::ReadWholeFile(dir.File("argument")); }
  // Runs the event loop until the opener has written its argument (and, the argument being its
  // last deed, has about ended) and a failure, if any, has come.
  void WaitForOpener() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Argument().empty(); }, 10'000));
    QTest::qWait(200);  // its end, and the report of it
  }

  test::TempDir dir;
  std::optional<std::string> failure;
  Desktop::Failure record = [this](const std::string& reason) { failure = reason; };
};

TEST_F(DesktopTest, AFileGoesToTheOpenerAsItIs) {
  QtDesktop desktop(Opener(0));
  desktop.Open("/var/log/plant.LOG", "", record);
  WaitForOpener();
  EXPECT_EQ(Argument(), "/var/log/plant.LOG");
  EXPECT_FALSE(failure);
}

TEST_F(DesktopTest, TheOpenersFailureStatusesAreSaidInWords) {
  const struct {
    int status;
    std::string reason;
  } cases[] = {
      {3, "на рабочем столе не задана программа для файлов этого типа"},
      {4, "программа для файлов этого типа не смогла открыть файл"},
      {2, "файл не найден"},
      {9, "программа " + dir.File("opener") + " завершилась с кодом 9"},
  };
  for (const auto& c : cases) {
    failure.reset();
    std::filesystem::remove(dir.File("argument"));
    QtDesktop desktop(Opener(c.status));
    desktop.Open("/var/log/plant.LOG", "", record);
    WaitForOpener();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 10'000)) << c.status;
    EXPECT_EQ(*failure, c.reason);
  }
}

TEST_F(DesktopTest, AMissingOpenerIsReportedAtOnce) {
  QtDesktop desktop(QString::fromStdString(dir.File("no-such-opener")));
  desktop.Open("/opt/velkaro/VELKARO.html", "", record);
  ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, 10'000));
  EXPECT_EQ(*failure, "не удалось запустить программу " + dir.File("no-such-opener") + " (пакет xdg-utils)");
}

// The opener would pass the manual to the browser without its anchor: it gets a page of ours that
// leads on to the anchor.
TEST_F(DesktopTest, AnAnchorGoesThroughAPageThatLeadsToIt) {
  QtDesktop desktop(Opener(0));
  desktop.Open("/opt/velkaro/VELKARO.html", "settings", record);
  WaitForOpener();
  const std::filesystem::path page = Argument();
  EXPECT_EQ(page.filename(), "VELKARO-settings.html");
  const std::string html = test::ReadWholeFile(page.string());
  EXPECT_NE(html.find("<meta http-equiv=\"refresh\" content=\"0; url=file:///opt/velkaro/VELKARO.html#settings\">"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<a href=\"file:///opt/velkaro/VELKARO.html#settings\">"), std::string::npos) << html;
  struct stat folder {};
  ASSERT_EQ(::stat(page.parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_FALSE(failure);
}

// An opener still waiting for its program when the program ends says nothing more.
TEST_F(DesktopTest, AnOpenerStillRunningAtTheEndIsLeftWithoutAWord) {
  const auto start = std::chrono::steady_clock::now();
  {
    QtDesktop desktop(Opener(4, "exec sleep 30\n"));
    desktop.Open("/var/log/plant.LOG", "", record);
    QTest::qWait(100);
  }
  QTest::qWait(100);
  EXPECT_FALSE(failure);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace velkaro::ui::qt
