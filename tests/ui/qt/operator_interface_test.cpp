/*
 * Drives OperatorInterface, the tray user interface, over a test gateway host with a manual clock,
 * a temporary directory, scripted message boxes and a recording desktop. It is given the
 * executable's path, beside which the manual is looked for, and an INI path. Tests act through
 * menu actions, Run, tray activations and status flags set on the host's state, then check the
 * tray picture, tooltip, status menu, log window, desktop requests, message boxes and whether the
 * gateway stops. Dialogs are handled from inside their nested loops with WhenModalShows callbacks.
 */
#include "ui/qt/operator_interface.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "tests/gateway/gateway_test_host.h"
#include "tests/ui/qt/recording_desktop.h"
#include "tests/ui/qt/scripted_message_boxes.h"
#include "tests/ui/qt/widget_test_application.h"
#include "ui/manual.h"
#include "ui/qt/log_view.h"

namespace velkaro::ui::qt {
namespace {

// The log line expected exactly once when the desktop has no notification area.
constexpr char kNoTrayLine[] = "Нет области уведомлений: значок VELKARO не показан";

class OperatorInterfaceTest : public test::WidgetTest {
 protected:
  void Start() { host.gateway().Start(); }

  test::TempDir dir;
  test::ManualClock clock;
  test::GatewayHost host{clock, dir, test::HostSpec{"Gateway", 0, 0, "", ""}};
  test::ScriptedMessageBoxes boxes;
  test::RecordingDesktop desktop;
  // Only a path: no executable is created, and the manual beside it exists only after WriteManual.
  const std::filesystem::path executable = dir.path() / "bin" / "velkaro";
  const std::filesystem::path manual = dir.path() / "bin" / "VELKARO.html";
  // Declared last because it refers to the host, clock, boxes and desktop above.
  OperatorInterface ui{host.gateway(), clock, executable, dir.path() / "Gateway.INI", boxes, desktop};

  void WriteManual() {
    std::filesystem::create_directories(manual.parent_path());
    // The content is minimal because the recording desktop only records the path it is given.
    test::WriteWholeFile(manual.string(), "<!DOCTYPE html>");
  }
};

TEST_F(OperatorInterfaceTest, StatusChangesRefreshThePictureAndTheStatusLines) {
  Start();  // connects the OPC server: OPC up, peer link not yet
  EXPECT_EQ(ui.Icon().ShownPicture(), TrayPicture::PartialOrFaulty);
  QMenu& status = ui.Menu().StatusMenu();
  // Each connection line is enabled while its connection is up.
  EXPECT_TRUE(status.findChild<QAction*>("opcConnectionLine")->isEnabled());
  EXPECT_FALSE(status.findChild<QAction*>("tcpConnectionLine")->isEnabled());
  const QString statusLine = status.findChild<QAction*>("statusLine")->text();
  // Only the prefix is checked, since the uptime that follows depends on the clock.
  EXPECT_TRUE(statusLine.startsWith(QString::fromUtf8("Статус: ведущий: в работе 0 дней "))) << statusLine.toStdString();
  EXPECT_EQ(status.findChild<QAction*>("connectionLine")->text().toStdString(),
            "Соединение с: " + host.gateway().Link().PeerHostName());

  // Changing the flag on the host's state refreshes the icon and menu at once, with no further
  // call.
  SetStatusFlag(host.state(), StatusFlag::OpcConnected, false);
  EXPECT_EQ(ui.Icon().ShownPicture(), TrayPicture::NothingConnected);
  EXPECT_FALSE(status.findChild<QAction*>("opcConnectionLine")->isEnabled());
}

TEST_F(OperatorInterfaceTest, WithoutANotificationAreaTheLogSaysSoOnceAfterTheStartLine) {
  // The check needs a desktop without a notification area, so it is skipped elsewhere.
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
  // An orderly exit must log the stop line.
  EXPECT_TRUE(host.Logged("Останов программы **********"));
}

TEST_F(OperatorInterfaceTest, OpenLogShowsTheLogWindowOnceAndBringsItBack) {
  Start();  // "Пуск программы" and the OPC lines
  ui.Run(MenuCommand::OpenLog);
  LogView* view = ui.Log();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  // The line was logged by Start, so the window shows the log as it stands.
  EXPECT_TRUE(view->findChild<QPlainTextEdit*>("logText")->toPlainText().contains(QString::fromUtf8("Пуск программы")));
  EXPECT_EQ(view->windowType(), Qt::Window);

  view->showMinimized();
  ui.Run(MenuCommand::OpenLog);
  // A second OpenLog reuses the same window and restores it from the minimized state.
  EXPECT_EQ(ui.Log(), view);
  EXPECT_FALSE(view->isMinimized());
  EXPECT_TRUE(desktop.opened.empty());  // the window is the program's own, no editor is started
}

TEST_F(OperatorInterfaceTest, HelpOpensTheManualBesideTheExecutable) {
  WriteManual();
  ui.Menu().Menu().findChild<QAction*>("helpAction")->trigger();
  // Help hands the desktop the manual with an empty anchor.
  EXPECT_EQ(desktop.opened, (std::vector<test::RecordingDesktop::Opened>{{manual, ""}}));
  EXPECT_TRUE(boxes.shown.empty());
}

// Where no browser can be started, the operator learns why and where the manual lies.
TEST_F(OperatorInterfaceTest, HelpThatCannotBeShownSaysWhyAndNamesTheManual) {
  WriteManual();
  desktop.failure = "на рабочем столе не задана программа для файлов этого типа";
  ui.Run(MenuCommand::Help);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, test::ScriptedMessageBoxes::Kind::Warning);
  // The warning gives the desktop's reason and the manual's path so the operator can open it by
  // hand.
  EXPECT_EQ(boxes.shown[0].text, "Не удалось открыть руководство оператора в браузере: на рабочем столе не задана "
                                 "программа для файлов этого типа.\nОткройте его в браузере сами:\n" +
                                     manual.string());

  std::filesystem::remove(manual);
  desktop.failure.reset();
  ui.Run(MenuCommand::Help);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].text, "Руководство оператора не найдено: " + manual.string());
  // Still one request: a missing manual is reported without asking the desktop.
  EXPECT_EQ(desktop.opened.size(), 1u);  // nothing asked of the desktop for a missing manual
}

TEST_F(OperatorInterfaceTest, AboutWhileTheAboutBoxShowsDoesNothing) {
  bool openDuringBox = false;
  bool sameBoxOnTop = false;
  test::WhenModalShows([&](QWidget* box) {
    openDuringBox = ui.AboutOpen();
    // A second About must return at once; the same box staying active modal shows no second box
    // opened.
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
  // Answers Yes to the question that follows saving.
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
    // With the question answered No the dialog stays open, so it is closed by hand.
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
    // F1 in the settings dialog must open the manual at its "settings" anchor.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(dialog, &press);
    dialog->close();
  });
  WriteManual();
  ui.Icon().OnActivated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(dialogName, "settingsDialog");
  EXPECT_EQ(desktop.opened, (std::vector<test::RecordingDesktop::Opened>{{manual, "settings"}}));
}

// While the settings dialog shows, the program's other windows (the tray icon is one of them) take
// input, the tray menu's commands run, the status display goes on, and "Настройки" brings the
// dialog back from behind another window or from the task bar.
TEST_F(OperatorInterfaceTest, TheTrayStaysLiveWhileTheSettingsDialogShows) {
  Start();
  test::PressCounter tray;
  bool tookClick = false;
  bool aboutOpened = false;
  bool refreshed = false;
  bool raisedOverBrowser = false;
  bool restoredFromTaskBar = false;
  test::WhenModalShows([&](QWidget* dialog) {
    tookClick = tray.TakesAClick();

    // The menu pops up on the right button's press; a click on "О программе" opens the About box
    // over the settings dialog.
    ui.Icon().OnActivated(QSystemTrayIcon::Context);
    QMenu& menu = ui.Menu().Menu();
    // Registered before the click so it catches the About box opened from the menu; the null check
    // guards a missing box.
    test::WhenModalShows([&](QWidget* about) {
      aboutOpened = about != nullptr && about->objectName() == "aboutBox";
      if (about != nullptr) about->findChild<QPushButton*>("okButton")->click();
    });
    // Clicks the About action at the centre of its rectangle in the menu.
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier,
                      menu.actionGeometry(menu.findChild<QAction*>("aboutAction")).center());

    // The status must still refresh while the settings dialog's nested loop runs.
    SetStatusFlag(host.state(), StatusFlag::OpcConnected, false);
    refreshed = ui.Icon().ShownPicture() == TrayPicture::NothingConnected &&
                ui.Icon().Icon().toolTip().contains(QString::fromUtf8("нет соединения OPC"));

    // A browser opened by F1 covers the dialog; the double click on the icon brings it back.
    QWidget browser;
    browser.show();
    browser.activateWindow();
    QApplication::processEvents();
    ui.Icon().OnActivated(QSystemTrayIcon::DoubleClick);
    QApplication::processEvents();
    raisedOverBrowser = QApplication::activeWindow() == dialog;

    dialog->showMinimized();
    // Settings again must bring the minimized dialog back rather than open another.
    ui.Run(MenuCommand::Settings);
    restoredFromTaskBar = !dialog->isMinimized() && dialog->isVisible();
    dialog->close();
  });
  ui.Run(MenuCommand::Settings);
  EXPECT_TRUE(tookClick);
  EXPECT_TRUE(aboutOpened);
  EXPECT_TRUE(refreshed);
  EXPECT_TRUE(raisedOverBrowser);
  EXPECT_TRUE(restoredFromTaskBar);
  EXPECT_FALSE(ui.SettingsOpen());
  EXPECT_FALSE(host.gateway().Stopping());
}

TEST_F(OperatorInterfaceTest, ExitFromTheTrayWhileTheSettingsDialogShowsStopsAndClosesIt) {
  Start();
  test::WhenModalShows([&](QWidget*) {
    ui.Icon().OnActivated(QSystemTrayIcon::Context);
    ui.Menu().Menu().findChild<QAction*>("exitAction")->trigger();
  });
  ui.Run(MenuCommand::Settings);
  EXPECT_TRUE(host.gateway().Stopping());
  EXPECT_FALSE(ui.SettingsOpen());
  // Exit must close every message box once, through CloseAll.
  EXPECT_EQ(boxes.closeAlls, 1);
}

TEST_F(OperatorInterfaceTest, TheTooltipSaysTheStateInWords) {
  EXPECT_EQ(ui.Icon().Icon().toolTip().toStdString(), "VELKARO");
  Start();  // OPC up, peer link not yet
  // Each missing connection adds a line to the tooltip.
  EXPECT_EQ(ui.Icon().Icon().toolTip().toStdString(), "VELKARO\nнет соединения TCP/IP");
}

TEST_F(OperatorInterfaceTest, ConnectionNotificationsFollowTheSetting) {
  // Without the option, and with it set to 0, losing the OPC server gives no notice.
  const struct {
    const char* options;
    std::string notice;  // after the OPC server is lost
  } cases[] = {
      {"", ""},
      {"NotifyConnections=0\r\n", ""},
      {"NotifyConnections=1\r\n", "Нет соединения с OPC-сервером"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    test::TempDir caseDir;
    // Each case needs its own directory and host, since the option string is written into that
    // host's settings.
    test::GatewayHost caseHost{clock, caseDir, test::HostSpec{"Notify", 0, 0, c.options, ""}};
    OperatorInterface caseUi{caseHost.gateway(), clock, executable, caseDir.path() / "Notify.INI", boxes, desktop};
    // Start connects the OPC server; the first connection gives no notice even with notices
    // enabled.
    caseHost.gateway().Start();  // the first connection gives no notice
    EXPECT_EQ(caseUi.Icon().LastNotice(), "");
    SetStatusFlag(caseHost.state(), StatusFlag::OpcConnected, false);
    EXPECT_EQ(caseUi.Icon().LastNotice(), c.notice);
  }
}

}  // namespace
}  // namespace velkaro::ui::qt
