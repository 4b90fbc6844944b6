// The QApplication that widget tests need, on the offscreen platform: created by the first call,
// kept for the test program's life. Widget fixtures derive from WidgetTest, which makes it before
// the fixture's own members, on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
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

}  // namespace velkaro::test
