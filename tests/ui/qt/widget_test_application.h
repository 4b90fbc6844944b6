// The QApplication that widget tests need, on the offscreen platform: created by the first call,
// kept for the test program's life, with a desktop font of the standard size (12 pixels), so
// that the dialogs are laid out at their standard sizes. Widget fixtures derive from WidgetTest,
// which makes it before the fixture's own members, on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>

namespace velkaro::test {

void EnsureWidgetApplication();

class WidgetTest : public testing::Test {
 protected:
  WidgetTest() { EnsureWidgetApplication(); }
};

// Runs inspect on the modal dialog that the code under test opens next: queued now, it runs in
// the dialog's own event loop once the dialog shows. inspect must close the dialog.
void WhenModalShows(std::function<void(QWidget* modal)> inspect);

// The desktop's font of pixels pixels while the object lives (the application's font, which the
// dialogs scale to); the standard font again after.
class DesktopFont {
 public:
  explicit DesktopFont(int pixels);
  ~DesktopFont();
  DesktopFont(const DesktopFont&) = delete;
  DesktopFont& operator=(const DesktopFont&) = delete;
};

// A window of the program that counts the mouse presses it receives: a stand-in for the tray
// icon, which on an X11 desktop is a window of the program docked into the panel and is blocked
// like any other window by a dialog modal to the whole program.
class PressCounter final : public QWidget {
 public:
  PressCounter();
  // Presses the left button in the window through the platform's event path (where a modal
  // dialog blocks input) and says whether the window received it.
  bool TakesAClick();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int presses_ = 0;
};

}  // namespace velkaro::test
