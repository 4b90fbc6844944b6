#include "ui/qt/settings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/ui/qt/scripted_message_boxes.h"
#include "tests/ui/qt/widget_test_application.h"

namespace velkaro::ui {
namespace {

using Kind = test::ScriptedMessageBoxes::Kind;

class SettingsDialogTest : public test::WidgetTest {
 protected:
  void SetUp() override {
    WriteConfig("[Options]\r\nLogSignal=2\r\nLogDetailization=5\r\n[TCP/IP]\r\nRemoteHost=plant-b\r\n");
  }

  void WriteConfig(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::unique_ptr<SettingsDialog> Open() {
    return std::make_unique<SettingsDialog>(path, boxes, [this] { ++helpRequests; });
  }
  template <typename Widget>
  static Widget* Find(QWidget& dialog, const char* name) {
    auto* widget = dialog.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  test::TempDir dir;
  std::filesystem::path path = dir.File("gateway.INI");
  test::ScriptedMessageBoxes boxes;
  int helpRequests = 0;
};

struct Control {
  const char* name;
  const char* parent;
  QRect geometry;      // an empty size: the control sizes itself
  const char* caption;  // "" where the control has none
};

const Control kControls[] = {
    {"opcGroup", "settingsDialog", {3, 0, 265, 145}, "ОРС"},
    {"timeIntervalLabel", "opcGroup", {4, 16, 0, 0}, "Интервал"},
    {"timeIntervalEdit", "opcGroup", {59, 12, 57, 21}, ""},
    {"timeIntervalUnitLabel", "opcGroup", {120, 16, 0, 0}, "ms"},
    {"serverProgIdLabel", "opcGroup", {4, 41, 0, 0}, "Сервер"},
    {"serverProgIdEdit", "opcGroup", {59, 37, 198, 21}, ""},
    {"opcPacketSizeLabel", "opcGroup", {4, 66, 0, 0}, "Размер OPC пакета"},
    {"opcPacketSizeEdit", "opcGroup", {123, 62, 78, 21}, ""},
    {"opcPacketSizeUnitLabel", "opcGroup", {209, 65, 0, 0}, "каналов"},
    {"addSendPercentLabel", "opcGroup", {8, 88, 183, 26}, "Объем периодически досылаемых асинхронных-загружаемых каналов"},
    {"addSendPercentEdit", "opcGroup", {200, 92, 44, 21}, ""},
    {"addSendPercentUnitLabel", "opcGroup", {248, 96, 0, 0}, "%"},
    {"noQueryCheck", "opcGroup", {6, 122, 233, 17}, "НЕ осуществлять запросы по TCP/IP"},
    {"saveButton", "settingsDialog", {149, 11, 112, 22}, "Сохранить"},
    {"tcpIpGroup", "settingsDialog", {2, 147, 265, 57}, "TCP/IP"},
    {"remoteHostLabel", "tcpIpGroup", {8, 12, 0, 0}, "Имя  или IP-адрес"},
    {"localPortLabel", "tcpIpGroup", {133, 12, 0, 0}, "Локал. порт"},
    {"remotePortLabel", "tcpIpGroup", {199, 12, 0, 0}, "Удал. порт"},
    {"remoteHostEdit", "tcpIpGroup", {8, 28, 121, 21}, ""},
    {"localPortEdit", "tcpIpGroup", {134, 28, 57, 21}, ""},
    {"remotePortEdit", "tcpIpGroup", {197, 28, 57, 21}, ""},
    {"traceGroup", "settingsDialog", {2, 208, 265, 129}, "Детализация протокола"},
    {"tracedKindLabel", "traceGroup", {8, 13, 0, 0}, "Группа"},
    {"tracedKindCombo", "traceGroup", {10, 29, 175, 21}, ""},
    {"loggedSignalLabel", "traceGroup", {183, 13, 0, 0}, "Канал в группе"},
    {"loggedSignalEdit", "traceGroup", {196, 29, 57, 21}, ""},
    {"adviseCheck", "traceGroup", {8, 56, 97, 17}, "Advise OPC"},
    {"readFirstValueCheck", "traceGroup", {8, 73, 129, 17}, "Read FirstValue OPC"},
    {"readCheck", "traceGroup", {8, 91, 97, 17}, "Read from OPC"},
    {"writeCheck", "traceGroup", {8, 109, 97, 17}, "Write to OPC"},
    {"receivedCheck", "traceGroup", {144, 54, 113, 17}, "Received from TCP"},
    {"sendCheck", "traceGroup", {144, 73, 97, 17}, "Send to TCP"},
};

std::string Caption(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title().toStdString();
  return "";
}

TEST_F(SettingsDialogTest, FormHasItsCaptionAndFixedSize) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Настройки программы");
  EXPECT_EQ(dialog->size(), QSize(270, 339));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(SettingsDialogTest, EveryControlHasItsParentPlaceAndCaption) {
  auto dialog = Open();
  for (const Control& control : kControls) {
    auto* widget = Find<QWidget>(*dialog, control.name);
    if (widget == nullptr) continue;
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), control.parent) << control.name;
    EXPECT_EQ(widget->pos(), control.geometry.topLeft()) << control.name;
    if (!control.geometry.isEmpty()) {
      EXPECT_EQ(widget->size(), control.geometry.size()) << control.name;
    }
    EXPECT_EQ(Caption(widget), control.caption) << control.name;
  }
  EXPECT_TRUE(Find<QLabel>(*dialog, "addSendPercentLabel")->wordWrap());
}

TEST_F(SettingsDialogTest, GroupListHasTheFiveItemsAndTakesNoTyping) {
  auto dialog = Open();
  auto* combo = Find<QComboBox>(*dialog, "tracedKindCombo");
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"", "Асинхронные загружаемые", "Асинхронные", "Синхронные",
                                             "Диагностические"}));
  EXPECT_FALSE(combo->isEditable());
}

TEST_F(SettingsDialogTest, TabOrderPutsTheTcpIpGroupFirst) {
  auto dialog = Open();
  std::vector<std::string> order;
  QWidget* widget = Find<QWidget>(*dialog, "remoteHostEdit");
  for (int steps = 0; widget != nullptr && order.size() < 17 && steps < 200; ++steps, widget = widget->nextInFocusChain())
    if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName().toStdString());
  EXPECT_EQ(order, (std::vector<std::string>{
                       "remoteHostEdit", "localPortEdit", "remotePortEdit", "timeIntervalEdit", "serverProgIdEdit",
                       "noQueryCheck", "opcPacketSizeEdit", "addSendPercentEdit", "saveButton", "loggedSignalEdit",
                       "tracedKindCombo", "adviseCheck", "readFirstValueCheck", "readCheck", "writeCheck",
                       "receivedCheck", "sendCheck"}));
}

TEST_F(SettingsDialogTest, ShowsTheFileWithTheDialogsDefaults) {
  auto dialog = Open();
  EXPECT_EQ(Find<QLineEdit>(*dialog, "remoteHostEdit")->text().toStdString(), "plant-b");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "localPortEdit")->text().toStdString(), "8090");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "loggedSignalEdit")->text().toStdString(), "99");
  EXPECT_EQ(Find<QComboBox>(*dialog, "tracedKindCombo")->currentIndex(), 2);
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "adviseCheck")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(*dialog, "readFirstValueCheck")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "readCheck")->isChecked());
}

TEST_F(SettingsDialogTest, TheEmptyGroupDisablesTheTraceControlsAndKeepsTheirValues) {
  auto dialog = Open();
  auto* combo = Find<QComboBox>(*dialog, "tracedKindCombo");
  const char* traceControls[] = {"loggedSignalEdit", "adviseCheck", "readFirstValueCheck", "readCheck",
                                 "writeCheck",       "receivedCheck", "sendCheck"};
  for (const char* name : traceControls) EXPECT_TRUE(Find<QWidget>(*dialog, name)->isEnabled()) << name;
  combo->setCurrentIndex(0);
  for (const char* name : traceControls) EXPECT_FALSE(Find<QWidget>(*dialog, name)->isEnabled()) << name;
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "adviseCheck")->isChecked());
  combo->setCurrentIndex(4);
  for (const char* name : traceControls) EXPECT_TRUE(Find<QWidget>(*dialog, name)->isEnabled()) << name;
}

TEST_F(SettingsDialogTest, AnswerNoLeavesTheFileAndTheDialogAsTheyAre) {
  const std::string before = test::ReadWholeFile(path);
  auto dialog = Open();
  Find<QLineEdit>(*dialog, "timeIntervalEdit")->setText("500");
  boxes.answer = false;
  Find<QPushButton>(*dialog, "saveButton")->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, Kind::Question);
  EXPECT_EQ(boxes.shown[0].text, "Для сохранения значений необходимо перезапустить программу!");
  EXPECT_EQ(test::ReadWholeFile(path), before);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(SettingsDialogTest, AnswerYesWritesTheControlsAndAcceptsTheDialog) {
  auto dialog = Open();
  Find<QLineEdit>(*dialog, "timeIntervalEdit")->setText("500");
  Find<QCheckBox>(*dialog, "noQueryCheck")->setChecked(true);
  boxes.answer = true;
  Find<QPushButton>(*dialog, "saveButton")->click();
  const IniFile file(path);
  EXPECT_EQ(file.ReadString("Options", "TimeInterval", ""), "500");
  EXPECT_EQ(file.ReadString("Options", "NoQuery", ""), "1");
  EXPECT_EQ(file.ReadString("Options", "LogDetailization", ""), "5");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SettingsDialogTest, AFailedSaveShowsTheErrorNamingTheFileAndStaysOpen) {
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // no one can write a file here, the superuser included
  auto dialog = Open();
  boxes.answer = true;
  Find<QPushButton>(*dialog, "saveButton")->click();
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].kind, Kind::Error);
  EXPECT_NE(boxes.shown[1].text.find(path.string()), std::string::npos) << boxes.shown[1].text;
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(SettingsDialogTest, F1InAnyControlAsksForTheSettingsTopic) {
  auto dialog = Open();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(Find<QLineEdit>(*dialog, "serverProgIdEdit"), &press);
  EXPECT_EQ(helpRequests, 1);
}

}  // namespace
}  // namespace velkaro::ui
