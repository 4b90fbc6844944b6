/*
 * Tests of the tray icon wrapper, built over a fixture-owned menu with a double-click callback
 * that only counts. The tests call its activation handler directly with the reasons a system tray
 * reports. They check the picture it shows, the menu it opens and the command it runs. Showing it
 * in a real tray is tried only where TrayIcon::Available reports a notification area.
 */
#include "ui/qt/tray_icon.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPixmap>

#include "tests/ui/qt/widget_test_application.h"

namespace velkaro::ui::qt {
namespace {

class TrayIconTest : public test::WidgetTest {
 protected:
  // Context activation shows the menu; hiding it after each test keeps the popup from staying up
  // past the test.
  void TearDown() override { menu.hide(); }

  // Declared before icon, so the menu is built first and is alive when icon takes it.
  QMenu menu;
  int doubleClicks = 0;
  TrayIcon icon{menu, [this] { ++doubleClicks; }};
};

TEST_F(TrayIconTest, StartsWithTheStartPictureAndTheTooltip) {
  EXPECT_EQ(icon.Icon().objectName(), "trayIcon");
  EXPECT_EQ(icon.Icon().toolTip().toStdString(), "VELKARO");
  EXPECT_FALSE(icon.Icon().icon().isNull());
  // No picture has been chosen yet, though an icon is already set.
  EXPECT_FALSE(icon.ShownPicture().has_value());
}

TEST_F(TrayIconTest, EachPictureHasItsThreeSizes) {
  for (const TrayPicture picture : {TrayPicture::Exchanging, TrayPicture::PeerWithoutOpc,
                                    TrayPicture::PartialOrFaulty, TrayPicture::NothingConnected}) {
    icon.UpdateTrayIcon(picture);
    EXPECT_EQ(icon.ShownPicture(), picture);
    // ShownPicture reports the last picture asked for, and the icon set for it offers exactly
    // these three sizes, in this order.
    EXPECT_EQ(icon.Icon().icon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
  }
}

TEST_F(TrayIconTest, TheSamePictureAgainChangesNothing) {
  icon.UpdateTrayIcon(TrayPicture::Exchanging);
  // A marker put into the icon behind UpdateTrayIcon's back survives an update to the same picture.
  QPixmap marker(8, 8);
  marker.fill(Qt::magenta);
  icon.Icon().setIcon(QIcon(marker));
  // cacheKey identifies the marker icon; it stays the same only if nothing has replaced the icon
  // since.
  const qint64 markerKey = icon.Icon().icon().cacheKey();

  // Asking again for the picture already shown leaves the icon alone, so the marker stays.
  icon.UpdateTrayIcon(TrayPicture::Exchanging);
  EXPECT_EQ(icon.Icon().icon().cacheKey(), markerKey);

  icon.UpdateTrayIcon(TrayPicture::NothingConnected);
  // A different picture does replace the icon, so the equality above cannot pass just because
  // updates never change it.
  EXPECT_NE(icon.Icon().icon().cacheKey(), markerKey);
}

TEST_F(TrayIconTest, RightPressOpensTheMenuAtOnce) {
  menu.addAction("entry");
  // Context is the activation reason Qt reports for a right click.
  icon.OnActivated(QSystemTrayIcon::Context);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(doubleClicks, 0);
}

TEST_F(TrayIconTest, DoubleClickRunsTheDefaultCommandAndASingleClickNothing) {
  // Trigger is a single click; neither it nor a middle click runs the command or opens the menu.
  icon.OnActivated(QSystemTrayIcon::Trigger);
  icon.OnActivated(QSystemTrayIcon::MiddleClick);
  EXPECT_EQ(doubleClicks, 0);
  EXPECT_FALSE(menu.isVisible());
  icon.OnActivated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(doubleClicks, 1);
}

TEST_F(TrayIconTest, ShowPutsTheIconIntoTheTray) {
  if (!TrayIcon::Available()) GTEST_SKIP() << "this desktop has no notification area";
  icon.Show();
  EXPECT_TRUE(icon.Icon().isVisible());
}

}  // namespace
}  // namespace velkaro::ui::qt
