#include "ui/qt/operator_interface.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <cstdlib>

#include "tests/gateway/gateway_test_host.h"
#include "tests/ui/qt/recording_desktop.h"
#include "tests/ui/qt/scripted_message_boxes.h"
#include "tests/ui/qt/widget_test_application.h"
#include "ui/manual.h"

namespace velkaro::ui {
namespace {

constexpr char kNoTrayLine[] = "Нет области уведомлений: значок VELKARO не показан";

class OperatorInterfaceTest : public test::WidgetTest {
 protected:
  void Start() { host.gateway().Start(); }

  test::TempDir dir;
  test::ManualClock clock;
  test::GatewayHost host{clock, dir, test::HostSpec{"Gateway", 0, 0, "", ""}};
  test::ScriptedMessageBoxes boxes;
  test::RecordingDesktop desktop;
  const std::filesystem::path executable = dir.path() / "bin" / "velkaro";
  OperatorInterface ui{host.gateway(), clock, executable, dir.path() / "Gateway.INI", boxes, desktop};
};

TEST_F(OperatorInterfaceTest, StatusChangesRefreshThePictureAndTheStatusLines) {
  Start();  // connects the OPC server: OPC up, peer link not yet
  EXPECT_EQ(ui.Icon().ShownPicture(), TrayPicture::PartialOrFaulty);
  QMenu& status = ui.Menu().StatusMenu();
  EXPECT_TRUE(status.findChild<QAction*>("opcConnectionLine")->isEnabled());
  EXPECT_FALSE(status.findChild<QAction*>("tcpConnectionLine")->isEnabled());
  const QString statusLine = status.findChild<QAction*>("statusLine")->text();
  EXPECT_TRUE(statusLine.startsWith(QString::fromUtf8("Статус: ведущий: в работе 0 дней "))) << statusLine.toStdString();
  EXPECT_EQ(status.findChild<QAction*>("connectionLine")->text().toStdString(),
            "Соединение с: " + host.gateway().Link().PeerHostName());

  SetStatusFlag(host.state(), StatusFlag::OpcConnected, false);
  EXPECT_EQ(ui.Icon().ShownPicture(), TrayPicture::NothingConnected);
  EXPECT_FALSE(status.findChild<QAction*>("opcConnectionLine")->isEnabled());
}

TEST_F(OperatorInterfaceTest, WithoutANotificationAreaTheLogSaysSoOnceAfterTheStartLine) {
  if (TrayIcon::Available()) GTEST_SKIP() << "this desktop has a notification area";
  Start();
  EXPECT_EQ(host.Lines(kNoTrayLine), 1u);
  EXPECT_FALSE(ui.Icon().Icon().isVisible());
}

TEST_F(OperatorInterfaceTest, ExitRunsTheOrderlyStop) {
  Start();
  ui.Menu().Menu().findChild<QAction*>("exitAction")->trigger();
  EXPECT_TRUE(host.gateway().Stopping());
  EXPECT_EQ(host.gateway().ExitCode(), ExitStatus::Orderly);
  EXPECT_TRUE(host.Logged("Останов программы **********"));
}

TEST_F(OperatorInterfaceTest, OpenLogStartsTheEditorWithTheLogPath) {
  ::setenv("VISUAL", "my-editor", 1);
  ui.Run(MenuCommand::OpenLog);
  ::unsetenv("VISUAL");
  ASSERT_EQ(desktop.starts.size(), 1u);
  EXPECT_EQ(desktop.starts[0].program, "my-editor");
  EXPECT_EQ(desktop.starts[0].argument, host.gateway().Log().FileName());
}

TEST_F(OperatorInterfaceTest, HelpOpensTheManualBesideTheExecutable) {
  ui.Menu().Menu().findChild<QAction*>("helpAction")->trigger();
  EXPECT_EQ(desktop.pages, (std::vector<test::RecordingDesktop::Page>{{dir.path() / "bin" / "VELKARO.html", ""}}));
}

TEST_F(OperatorInterfaceTest, AboutWhileTheAboutBoxShowsDoesNothing) {
  bool openDuringBox = false;
  bool sameBoxOnTop = false;
  test::WhenModalShows([&](QWidget* box) {
    openDuringBox = ui.AboutOpen();
    ui.Run(MenuCommand::About);  // refused: returns at once
    sameBoxOnTop = QApplication::activeModalWidget() == box;
    box->findChild<QPushButton*>("okButton")->click();
  });
  ui.Run(MenuCommand::About);
  EXPECT_TRUE(openDuringBox);
  EXPECT_TRUE(sameBoxOnTop);
  EXPECT_FALSE(ui.AboutOpen());
}

TEST_F(OperatorInterfaceTest, SavedSettingsStopTheProgram) {
  Start();
  boxes.answer = true;
  std::string dialogName;
  test::WhenModalShows([&](QWidget* dialog) {
    dialogName = dialog->objectName().toStdString();
    dialog->findChild<QPushButton*>("saveButton")->click();
  });
  ui.Run(MenuCommand::Settings);
  EXPECT_EQ(dialogName, "settingsDialog");
  EXPECT_TRUE(host.gateway().Stopping());
  EXPECT_TRUE(host.Logged("Останов программы **********"));
}

TEST_F(OperatorInterfaceTest, SettingsClosedWithoutSavingLeaveTheProgramRunning) {
  Start();
  boxes.answer = false;
  test::WhenModalShows([&](QWidget* dialog) {
    dialog->findChild<QPushButton*>("saveButton")->click();  // answered No
    dialog->close();
  });
  ui.Run(MenuCommand::Settings);
  EXPECT_FALSE(host.gateway().Stopping());
  EXPECT_FALSE(ui.SettingsOpen());
}

TEST_F(OperatorInterfaceTest, DoubleClickOnTheIconOpensTheSettingsWithF1ForItsTopic) {
  std::string dialogName;
  test::WhenModalShows([&](QWidget* dialog) {
    dialogName = dialog->objectName().toStdString();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(dialog, &press);
    dialog->close();
  });
  ui.Icon().OnActivated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(dialogName, "settingsDialog");
  EXPECT_EQ(desktop.pages, (std::vector<test::RecordingDesktop::Page>{{dir.path() / "bin" / "VELKARO.html", "settings"}}));
}

}  // namespace
}  // namespace velkaro::ui
