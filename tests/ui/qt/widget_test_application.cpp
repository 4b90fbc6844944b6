/*
 * Creates the one QApplication shared by every widget test, gives it a fixed font family and pixel
 * size, and lets DesktopFont change that size for a while. It also queues inspections of modal
 * dialogs and implements the window that counts presses delivered through its platform window.
 */
#include "tests/ui/qt/widget_test_application.h"

#include <QFont>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace velkaro::test {

namespace {

QFont FontOf(int pixels) {
  QFont font("DejaVu Sans");
  // A pixel size rather than a point size keeps text the same height whatever the screen's
  // resolution.
  font.setPixelSize(pixels);
  return font;
}

constexpr int kStandardPixels = 12;

}  // namespace

void EnsureWidgetApplication() {
  if (QApplication::instance() != nullptr) return;
  // Set before QApplication is built, since the platform plugin is chosen during construction.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QApplication keeps referring to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "ui_widget_test";
  static char* argv[] = {name, nullptr};
  // Never deleted, so the application lives until the test program ends.
  auto* application = new QApplication(argc, argv);
  // Closing a test's last window must not make the application quit.
  application->setQuitOnLastWindowClosed(false);
  QApplication::setFont(FontOf(kStandardPixels));
}

void WhenModalShows(std::function<void(QWidget* modal)> inspect) {
  // A zero timeout posts the call, which runs the next time an event loop spins, such as the
  // modal's own. activeModalWidget is read then, not now.
  QTimer::singleShot(0, [inspect = std::move(inspect)] { inspect(QApplication::activeModalWidget()); });
}

DesktopFont::DesktopFont(int pixels) { QApplication::setFont(FontOf(pixels)); }

// Restores the standard 12 pixels, not whatever font was set before the object was made.
DesktopFont::~DesktopFont() { QApplication::setFont(FontOf(kStandardPixels)); }

PressCounter::PressCounter() {
  setObjectName("pressCounter");
  resize(40, 40);
  // Shown at once so that it has a platform window for TakesAClick to press in.
  show();
}

bool PressCounter::TakesAClick() {
  const int before = presses_;
  // Through the window: QTest's widget path would hand the event to the widget directly.
  QTest::mouseClick(windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // True only if at least one press arrived during the click.
  return presses_ > before;
}

void PressCounter::mousePressEvent(QMouseEvent* event) {
  ++presses_;
  QWidget::mousePressEvent(event);
}

}  // namespace velkaro::test
