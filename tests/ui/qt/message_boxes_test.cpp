/*
 * Tests QtMessageBoxes with real modal message boxes. WhenModalShows registers a callback that
 * runs once a modal box is up, so the test can inspect it and click a button found by object name,
 * letting the blocking call return. PressCounter stands for another window of the program, such as
 * the tray icon, and proves it still takes input while a box shows.
 */
#include "ui/qt/message_boxes.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

#include "tests/ui/qt/widget_test_application.h"

namespace velkaro::ui::qt {
namespace {

class MessageBoxesTest : public test::WidgetTest {
 protected:
  QtMessageBoxes boxes;
};

// Captions are sorted so the button order the platform style chooses does not matter.
std::vector<std::string> ButtonCaptions(QWidget* box) {
  std::vector<std::string> captions;
  for (QAbstractButton* button : qobject_cast<QMessageBox*>(box)->buttons()) captions.push_back(button->text().toStdString());
  std::sort(captions.begin(), captions.end());
  return captions;
}

// The save question blocks its dialog and nothing else: the tray icon (like any other window of
// the program) takes input meanwhile. Its buttons are Russian.
TEST_F(MessageBoxesTest, AQuestionIsModalToItsParentAloneWithRussianButtons) {
  QDialog dialog;
  dialog.show();
  test::PressCounter tray;
  // Both answers are tried, each with a fresh callback, since the previous box has already closed.
  for (const bool yes : {true, false}) {
    bool dialogBlocked = false;
    bool trayLive = false;
    std::vector<std::string> captions;
    test::WhenModalShows([&](QWidget* box) {
      captions = ButtonCaptions(box);
      // The box must be the active modal widget and a child of the dialog it blocks.
      dialogBlocked = QApplication::activeModalWidget() == box && box->parentWidget() == &dialog;
      trayLive = tray.TakesAClick();
      box->findChild<QPushButton*>(yes ? "yesButton" : "noButton")->click();
    });
    EXPECT_EQ(boxes.AskYesNo(&dialog, "Для сохранения значений необходимо перезапустить программу!"), yes);
    EXPECT_EQ(captions, (std::vector<std::string>{"Да", "Нет"}));
    EXPECT_TRUE(dialogBlocked);
    EXPECT_TRUE(trayLive);
  }
}

TEST_F(MessageBoxesTest, ABoxWithoutParentBlocksNothingAndHasATaskBarEntry) {
  test::PressCounter tray;
  bool trayLive = false;
  std::vector<std::string> captions;
  // Starts as Dialog so the Window check fails if the callback never ran.
  Qt::WindowType type = Qt::Dialog;
  test::WhenModalShows([&](QWidget* box) {
    captions = ButtonCaptions(box);
    type = box->windowType();
    trayLive = tray.TakesAClick();
    box->findChild<QPushButton*>("okButton")->click();
  });
  boxes.Warn(nullptr, "Руководство оператора не найдено: /opt/velkaro/VELKARO.html");
  EXPECT_EQ(captions, (std::vector<std::string>{"ОК"}));
  // A parentless box is a top-level Window, which gives it its own task bar entry.
  EXPECT_EQ(type, Qt::Window);
  EXPECT_TRUE(trayLive);
}

TEST_F(MessageBoxesTest, CloseAllEndsEveryBoxAQuestionAnsweredNo) {
  bool innerReturned = false;
  // The question's callback installs a second callback and opens an error box; that second
  // callback calls CloseAll, which must end both boxes, so Fail returns and the question reports
  // No.
  test::WhenModalShows([&](QWidget*) {
    test::WhenModalShows([&](QWidget*) { boxes.CloseAll(); });
    boxes.Fail(nullptr, "внутреннее");
    innerReturned = true;
  });
  EXPECT_FALSE(boxes.AskYesNo(nullptr, "внешнее"));
  EXPECT_TRUE(innerReturned);
}

}  // namespace
}  // namespace velkaro::ui::qt
