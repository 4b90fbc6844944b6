#include "tests/ui/qt/widget_test_application.h"

#include <QTimer>

namespace velkaro::test {

void EnsureWidgetApplication() {
  if (QApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "ui_widget_test";
  static char* argv[] = {name, nullptr};
  auto* application = new QApplication(argc, argv);
  application->setQuitOnLastWindowClosed(false);
}

void WhenModalShows(std::function<void(QWidget* modal)> inspect) {
  QTimer::singleShot(0, [inspect = std::move(inspect)] { inspect(QApplication::activeModalWidget()); });
}

}  // namespace velkaro::test
