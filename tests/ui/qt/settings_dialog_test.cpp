/*
 * Widget tests of the settings dialog, each opening a fresh dialog over a temporary INI file that
 * SetUp writes, with scripted message boxes answering its question and a counter for the help
 * callback. The layout tests compare every control against a fixed table of standard positions.
 * First they measure how far the running style lowered each group's rows, then carry that shift
 * down through the later groups. Other tests read the controls the dialog fills from the file,
 * press Save under a yes, a no and an unwritable path, and walk the tab chain. The rest render
 * group frames to find their lines, check the layout at several desktop font sizes, check centring
 * and send F1.
 */
#include "ui/qt/settings_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/ui/qt/scripted_message_boxes.h"
#include "tests/ui/qt/widget_test_application.h"

namespace velkaro::ui::qt {
namespace {

using Kind = test::ScriptedMessageBoxes::Kind;

// Each test gets its own temporary directory and a config file rewritten by SetUp, so whatever one
// test saves never reaches another.
class SettingsDialogTest : public test::WidgetTest {
 protected:
  void SetUp() override {
    // LogSignal=2 selects the third combo item, and LogDetailization=5 (values 1 and 4) ticks only
    // the first and third trace boxes. The ports and LoggedSignal are absent, so the dialog shows
    // its defaults 8090 and 99 for them.
    WriteConfig("[Options]\r\nLogSignal=2\r\nLogDetailization=5\r\n[TCP/IP]\r\nRemoteHost=plant-b\r\n");
  }

  // Binary mode keeps the \r\n line ends exactly as given, so a byte comparison after a refused
  // save sees what SetUp wrote.
  void WriteConfig(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::unique_ptr<SettingsDialog> Open() {
    // Each call builds a new dialog over the same file. The help callback only counts, so F1
    // handling can be checked without any help viewer.
    return std::make_unique<SettingsDialog>(path, boxes, [this] { ++helpRequests; });
  }
  template <typename Widget>
  static Widget* Find(QWidget& dialog, const char* name) {
    // The EXPECT reports a missing widget by name but still returns null, so a loop over many
    // names can skip it and go on.
    auto* widget = dialog.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  test::TempDir dir;
  // Declared after dir so that the directory exists when this initializer asks it for the file
  // name.
  std::filesystem::path path = dir.File("gateway.INI");
  test::ScriptedMessageBoxes boxes;
  int helpRequests = 0;
};

// One row of the standard layout: the widget's object name, the object name of its expected
// parent, its position and size in that parent before any style shift, and its caption.
struct Control {
  const char* name;
  const char* parent;
  QRect geometry;      // an empty size: the control sizes itself
  const char* caption;  // "" where the control has none
};

// The y values of timeIntervalEdit (12), remoteHostLabel (12) and tracedKindLabel (13) are the
// baselines that ShiftsOf measures each group's shift against.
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

// Check boxes and push buttons are QAbstractButton subclasses and give their text. Edits and the
// combo match none of the casts and yield the empty string their table rows expect.
std::string Caption(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title().toStdString();
  return "";
}

// The rows of a group that move down for the style's frame (all by the same amount), and the
// groups below as far as those above grew.
struct GroupShifts {
  int opc, tcpIp, trace;
};

// Each shift is how far a group's first row sits below its table y. If the style puts
// timeIntervalEdit at y 20, opc is 20 - 12 = 8.
GroupShifts ShiftsOf(QWidget& dialog) {
  return {dialog.findChild<QWidget*>("timeIntervalEdit")->y() - 12, dialog.findChild<QWidget*>("remoteHostLabel")->y() - 12,
          dialog.findChild<QWidget*>("tracedKindLabel")->y() - 13};
}

TEST_F(SettingsDialogTest, FormHasItsCaptionAndFixedSize) {
  auto dialog = Open();
  const GroupShifts shifts = ShiftsOf(*dialog);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Настройки программы");
  // The standard height 339 grows by all three shifts together, since each group grows by its own
  // shift and pushes the groups below it down. With shifts 8, 4 and 4 the expected size is 270 x
  // 355.
  EXPECT_EQ(dialog->size(), QSize(270, 339 + shifts.opc + shifts.tcpIp + shifts.trace));
  // Equal minimum and maximum sizes leave the window with no room to be resized.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  // A window of its own, so that it has a task-bar entry to come back from.
  EXPECT_EQ(dialog->windowType(), Qt::Window);
  // Neither minimize nor maximize appears in the title bar, only close.
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
}

// The places and sizes of the standard layout, with each group's rows lowered by the same amount
// and the groups below moved as far as those above grew.
TEST_F(SettingsDialogTest, EveryControlHasItsParentPlaceAndCaption) {
  auto dialog = Open();
  const GroupShifts shifts = ShiftsOf(*dialog);
  // The table positions are the lowest allowed: a style may lower rows, but a group whose first
  // row sits above its table y fails here.
  EXPECT_GE(shifts.opc, 0);
  EXPECT_GE(shifts.tcpIp, 0);
  EXPECT_GE(shifts.trace, 0);
  // Rows inside a group move by that group's shift. saveButton sits on the dialog beside the OPC
  // rows and moves with them. Each later group moves by the growth of every group above it: with
  // shifts 8, 4 and 6, tcpIpGroup goes from y 147 to 155 and traceGroup from 208 to 220.
  const auto shift = [&](const Control& control) {
    const std::string name = control.name;
    const std::string parent = control.parent;
    if (parent == "opcGroup" || name == "saveButton") return QPoint(0, shifts.opc);
    if (parent == "tcpIpGroup") return QPoint(0, shifts.tcpIp);
    if (parent == "traceGroup") return QPoint(0, shifts.trace);
    if (name == "tcpIpGroup") return QPoint(0, shifts.opc);
    if (name == "traceGroup") return QPoint(0, shifts.opc + shifts.tcpIp);
    return QPoint();
  };
  // Each group's height grows by exactly its own shift, so its bottom margin stays as in the
  // table: opcGroup with shift 8 must be 265 x 153.
  const auto growth = [&](const std::string& name) {
    return name == "opcGroup" ? shifts.opc : name == "tcpIpGroup" ? shifts.tcpIp : name == "traceGroup" ? shifts.trace : 0;
  };
  for (const Control& control : kControls) {
    auto* widget = Find<QWidget>(*dialog, control.name);
    // A missing control has already been reported by Find; skipping it lets the rest of the table
    // still be checked.
    if (widget == nullptr) continue;
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), control.parent) << control.name;
    EXPECT_EQ(widget->pos(), control.geometry.topLeft() + shift(control)) << control.name;
    // Rows with an empty size in the table size themselves, so only their position and caption are
    // compared.
    if (!control.geometry.isEmpty()) {
      EXPECT_EQ(widget->size(), control.geometry.size() + QSize(0, growth(control.name))) << control.name;
    }
    EXPECT_EQ(Caption(widget), control.caption) << control.name;
  }
  // The long caption must wrap to fit its 183 x 26 box rather than run on one line.
  EXPECT_TRUE(Find<QLabel>(*dialog, "addSendPercentLabel")->wordWrap());
}

TEST_F(SettingsDialogTest, GroupListHasTheFiveItemsAndTakesNoTyping) {
  auto dialog = Open();
  auto* combo = Find<QComboBox>(*dialog, "tracedKindCombo");
  std::vector<std::string> items;
  // Item 0 is the empty item, the one that disables the trace controls in the test below.
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"", "Асинхронные загружаемые", "Асинхронные", "Синхронные",
                                             "Диагностические"}));
  // Not editable, so only these five items can be chosen.
  EXPECT_FALSE(combo->isEditable());
}

TEST_F(SettingsDialogTest, TabOrderPutsTheTcpIpGroupFirst) {
  auto dialog = Open();
  std::vector<std::string> order;
  QWidget* widget = Find<QWidget>(*dialog, "remoteHostEdit");
  // The focus chain is circular, so the walk stops after collecting 17 names. The 200-step cap
  // ends it even if fewer focusable widgets are found. Widgets without TabFocus, such as labels
  // and group boxes, are passed over.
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
  // remoteHostEdit and tracedKindCombo (index 2 for LogSignal=2) come from the file SetUp wrote.
  // localPortEdit and loggedSignalEdit show the defaults for keys the file lacks.
  EXPECT_EQ(Find<QLineEdit>(*dialog, "remoteHostEdit")->text().toStdString(), "plant-b");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "localPortEdit")->text().toStdString(), "8090");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "loggedSignalEdit")->text().toStdString(), "99");
  EXPECT_EQ(Find<QComboBox>(*dialog, "tracedKindCombo")->currentIndex(), 2);
  // LogDetailization=5 has values 1 and 4 set, the first and third trace boxes.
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
  // Choosing the empty item disables the seven trace controls but leaves their check states as
  // they were.
  combo->setCurrentIndex(0);
  for (const char* name : traceControls) EXPECT_FALSE(Find<QWidget>(*dialog, name)->isEnabled()) << name;
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "adviseCheck")->isChecked());
  // Index 4, the last kind, enables them all again.
  combo->setCurrentIndex(4);
  for (const char* name : traceControls) EXPECT_TRUE(Find<QWidget>(*dialog, name)->isEnabled()) << name;
}

TEST_F(SettingsDialogTest, AnswerNoLeavesTheFileAndTheDialogAsTheyAre) {
  // Read before the dialog opens, so that anything the dialog writes from construction on shows in
  // the comparison.
  const std::string before = test::ReadWholeFile(path);
  auto dialog = Open();
  Find<QLineEdit>(*dialog, "timeIntervalEdit")->setText("500");
  // The scripted boxes answer at once from this field, so it must be set before the click.
  boxes.answer = false;
  Find<QPushButton>(*dialog, "saveButton")->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].kind, Kind::Question);
  EXPECT_EQ(boxes.shown[0].text, "Для сохранения значений необходимо перезапустить программу!");
  EXPECT_EQ(test::ReadWholeFile(path), before);
  // The edit still holds 500, but nothing was written and the dialog was not accepted.
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(SettingsDialogTest, AnswerYesWritesTheControlsAndAcceptsTheDialog) {
  auto dialog = Open();
  Find<QLineEdit>(*dialog, "timeIntervalEdit")->setText("500");
  Find<QCheckBox>(*dialog, "noQueryCheck")->setChecked(true);
  boxes.answer = true;
  Find<QPushButton>(*dialog, "saveButton")->click();
  // A fresh IniFile reads what the save put on disk. LogDetailization keeps 5 because the trace
  // boxes loaded from it were not touched, and a ticked NoQuery is stored as 1.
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
  // The first box is the restart question answered Yes; the second is the error, worded for a
  // directory in the file's place.
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].kind, Kind::Error);
  EXPECT_EQ(boxes.shown[1].text, "Невозможно записать файл настроек " + path.string() + ": на месте файла находится папка");
  // A failed save does not accept the dialog, so it stays open.
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// The lowest row of the frame line the style draws at the top of group, found in its picture:
// the first rows below the top that differ from the colour outside the frame, up to the colour
// inside it.
int FrameLineBottom(QGroupBox& group) {
  // RGB32 has no alpha, so pixels compare as plain colours. DrawWindowBackground paints the
  // background first, so the colour outside the frame is a real one.
  QImage picture(group.size(), QImage::Format_RGB32);
  group.render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  const int x = group.width() - 10;  // clear of the title
  // Row 0 is taken as outside the frame and the middle row as inside it. The two loops step past
  // the outside rows, then past the line's rows, to the first inside row.
  const QRgb outside = picture.pixel(x, 0);
  const QRgb inside = picture.pixel(x, group.height() / 2);
  int y = 0;
  while (y < group.height() && picture.pixel(x, y) == outside) ++y;
  while (y < group.height() && picture.pixel(x, y) != inside) ++y;
  // y is the first inside row, so y - 1 is the line's last row. With outside at rows 0 to 6, the
  // line at 7 and 8 and inside from 9 on, the result is 8.
  return y - 1;
}

// At every font size the desktop may use, the dialog grows with the font, every group's frame line
// runs above its rows, every control stands inside its parent without covering its neighbours,
// and every caption has its room.
TEST_F(SettingsDialogTest, TheLayoutHoldsAtEveryDesktopFontSize) {
  // Sizes below and above the standard 12 pixels. Each pass gets its own font and dialog, and the
  // DesktopFont destructor restores 12 pixels before the next.
  for (const int pixels : {10, 12, 13, 15, 16, 19, 24, 32}) {
    SCOPED_TRACE("desktop font of " + std::to_string(pixels) + " pixels");
    test::DesktopFont font(pixels);
    auto dialog = Open();
    dialog->show();
    // The dialog scales from its 270-pixel standard width, and fonts under 12 pixels may not
    // shrink it. At 24 pixels it must be at least 539 wide, at 10 pixels at least 269; the 1
    // allows for rounding.
    EXPECT_GE(dialog->width(), 270 * std::max(pixels, 12) / 12 - 1);
    for (auto* group : dialog->findChildren<QGroupBox*>()) {
      const int frame = FrameLineBottom(*group);
      EXPECT_GT(frame, 0) << group->objectName().toStdString();
      // Only direct children are compared, since nested widgets have coordinates in their own
      // parent.
      const QList<QWidget*> controls = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
      for (QWidget* control : controls) {
        const std::string name = control->objectName().toStdString();
        // y greater than frame + 1 leaves at least one clear pixel row between the line and the
        // control.
        EXPECT_GT(control->y(), frame + 1) << name << ": the frame line runs through it";
        EXPECT_TRUE(QRect(QPoint(), group->size()).contains(control->geometry())) << name << " leaves its group";
        // Each pair is checked from both sides, so an overlap is reported twice, once under each
        // name.
        for (QWidget* other : controls)
          if (other != control) {
            EXPECT_FALSE(control->geometry().intersects(other->geometry())) << name << " covers "
                                                                              << other->objectName().toStdString();
          }
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
          // A check box narrower than its size hint would clip its caption.
          EXPECT_LE(box->sizeHint().width(), box->width()) << name << ": its caption is cut";
        }
        // Wrapped labels may span lines and are left out. A one-line label must be at least as
        // wide as its text in the current font.
        if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && !label->wordWrap()) {
          EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << name;
        }
      }
      EXPECT_TRUE(QRect(QPoint(), dialog->size()).contains(group->geometry())) << group->objectName().toStdString();
    }
    auto* save = Find<QPushButton>(*dialog, "saveButton");
    // saveButton is a direct child of the dialog, not of a group, so it gets its own width and
    // containment checks.
    EXPECT_LE(save->sizeHint().width(), save->width());
    EXPECT_TRUE(QRect(QPoint(), dialog->size()).contains(save->geometry()));
  }
}

// Wherever the window would have been put (Qt's own placement on X11 puts a dialog 10 pixels left
// of and 40 pixels above the middle, guessing at a frame it cannot know yet).
TEST_F(SettingsDialogTest, OpensCentredOnTheScreen) {
  auto dialog = Open();
  // Moving the dialog first means a centred frame after show does not come from its position
  // before show.
  dialog->move(3, 5);
  dialog->show();
  const QRect screen = dialog->screen()->availableGeometry();
  const QRect frame = dialog->frameGeometry();
  // Centres may differ by a pixel, since halving an odd difference in sizes rounds.
  EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1) << frame.x() << "," << frame.y();
  EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1) << frame.x() << "," << frame.y();
}

TEST_F(SettingsDialogTest, F1InAnyControlAsksForTheSettingsTopic) {
  auto dialog = Open();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  // The key goes to a child edit rather than the dialog, so the help callback must be reachable
  // from inside a control.
  QApplication::sendEvent(Find<QLineEdit>(*dialog, "serverProgIdEdit"), &press);
  EXPECT_EQ(helpRequests, 1);
}

}  // namespace
}  // namespace velkaro::ui::qt
