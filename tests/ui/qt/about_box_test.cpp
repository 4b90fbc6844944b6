/*
 * Checks the AboutBox dialog: its title, fixed size, the pixel positions and texts of its labels
 * and picture, that only Ok takes Tab focus, and that Ok, a click on the picture and the title
 * bar's close button each close it. The fixture builds the box from VELKARO_PROGRAM and shows it
 * in SetUp. Child widgets are found by object name, so renaming one in the dialog breaks these
 * lookups.
 */
#include "ui/qt/about_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "tests/ui/qt/widget_test_application.h"

namespace velkaro::ui::qt {
namespace {

class AboutBoxTest : public test::WidgetTest {
 protected:
  void SetUp() override {
    box.show();
  }

  AboutBox box{VELKARO_PROGRAM};
};

TEST_F(AboutBoxTest, ShowsTheProgramsVersionAndDescription) {
  EXPECT_EQ(box.windowTitle().toStdString(), "О программе VELKARO");
  // Exact geometry is checked here and below; moving or resizing any widget changes these numbers.
  EXPECT_EQ(box.size(), QSize(300, 108));
  auto* version = box.findChild<QLabel*>("versionLabel");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text().toStdString(), "Версия: 1.7.0.0");
  EXPECT_EQ(version->pos(), QPoint(126, 7));
  auto* description = box.findChild<QLabel*>("descriptionLabel");
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->text().toStdString(), "Трансляция данных OPC через TCP/IP");
  EXPECT_EQ(description->pos(), QPoint(96, 28));
  EXPECT_TRUE(description->wordWrap());
  auto* picture = box.findChild<QLabel*>("aboutPicture");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->geometry(), QRect(1, 2, 81, 105));
  // A null pixmap would mean the picture failed to load.
  EXPECT_FALSE(picture->pixmap().isNull());
}

TEST_F(AboutBoxTest, AFileWithoutVersionShowsTheLabelAlone) {
  // The test binary itself carries no version, so the label keeps only its prefix.
  AboutBox withoutVersion("/proc/self/exe");
  EXPECT_EQ(withoutVersion.findChild<QLabel*>("versionLabel")->text().toStdString(), "Версия: ");
}

TEST_F(AboutBoxTest, OkIsTheOnlyControlInTheTabOrder) {
  auto* ok = box.findChild<QPushButton*>("okButton");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text().toStdString(), "Ok");
  EXPECT_EQ(ok->geometry(), QRect(153, 86, 75, 22));
  // Every descendant widget, labels and the picture included, must lack Qt::TabFocus, leaving Ok
  // as the only Tab stop.
  for (QWidget* widget : box.findChildren<QWidget*>())
    if (widget != ok) {
      // The object name is printed on failure to identify the offending widget.
      EXPECT_FALSE(widget->focusPolicy() & Qt::TabFocus) << widget->objectName().toStdString();
    }
}

TEST_F(AboutBoxTest, OkClosesTheBox) {
  box.findChild<QPushButton*>("okButton")->click();
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AboutBoxTest, AClickOnThePictureClosesTheBoxLikeOk) {
  auto* picture = box.findChild<QLabel*>("aboutPicture");
  // A point in widget coordinates, well inside the picture's 81 by 105 area.
  const QPointF inside(10, 10);
  // A full press and release pair is sent, the release with no buttons left held, as a real click
  // produces.
  QMouseEvent press(QEvent::MouseButtonPress, inside, picture->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, picture->mapToGlobal(inside), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(picture, &press);
  QApplication::sendEvent(picture, &release);
  EXPECT_FALSE(box.isVisible());
  // The picture's click ends the dialog with the same Accepted result as Ok.
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AboutBoxTest, TheTitleBarsCloseButtonClosesTheBox) {
  // The close button is offered but minimizing is not.
  EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
  box.close();
  EXPECT_FALSE(box.isVisible());
}

}  // namespace
}  // namespace velkaro::ui::qt
