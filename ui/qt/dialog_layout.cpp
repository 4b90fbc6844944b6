#include "ui/qt/dialog_layout.h"

#include <QApplication>
#include <QCursor>
#include <QFontInfo>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace velkaro::ui::qt {

namespace {

// The room the rows of a group keep below the top of the style's content area. Some styles (Qt's
// Fusion among them) begin the content area just above the frame line they draw below the title,
// with a lighter line under it; the rows keep about the room they had below the frame line in the
// standard layout.
constexpr int kRowGap = 6;

QRect CentringArea(QWidget& window) {
  if (QWidget* parent = window.parentWidget(); parent != nullptr && parent->window()->isVisible())
    return parent->window()->frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Moves the window's frame, which is frame around its client area, to the middle of its area,
// keeping its top left corner inside the screen.
void Centre(QWidget& window, const QMargins& frame) {
  const QRect area = CentringArea(window);
  if (area.isEmpty()) return;
  const QSize outer = window.size().grownBy(frame);
  QPoint topLeft(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
  if (QScreen* screen = window.screen()) {
    const QRect available = screen->availableGeometry();
    topLeft.setX(std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - outer.width())));
    topLeft.setY(std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - outer.height())));
  }
  window.move(topLeft);  // a window's position is its frame's
}

QMargins FrameOf(QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle != nullptr ? handle->frameMargins() : QMargins();
}

}  // namespace

DialogLayout::DialogLayout() : DialogLayout(QApplication::font()) {}

DialogLayout::DialogLayout(const QFont& desktopFont)
    : scale_(std::max(1.0, QFontInfo(desktopFont).pixelSize() / static_cast<double>(kStandardDesktopPixels))) {}

QFont DialogLayout::Font() const {
  QFont font;
  font.setFamilies(QStringList{"Liberation Sans Narrow", "DejaVu Sans Condensed", "DejaVu Sans"});
  font.setStretch(QFont::SemiCondensed);
  font.setPixelSize((*this)(kStandardDialogPixels));
  return font;
}

int DialogLayout::operator()(int standard) const { return static_cast<int>(std::lround(standard * scale_)); }

// The edges are scaled, not the sizes: controls that meet in the standard layout meet when scaled.
QRect DialogLayout::Rect(int left, int top, int width, int height) const {
  const DialogLayout& scaled = *this;
  return QRect(QPoint(scaled(left), scaled(top)), QPoint(scaled(left + width) - 1, scaled(top + height) - 1));
}

int FrameClearance(QWidget& group, int firstRowTop) {
  group.ensurePolished();
  return std::max(0, group.contentsRect().top() + kRowGap - firstRowTop);
}

void WindowCentring::Shown(QWidget& window) {
  const QMargins frame = FrameOf(window);
  awaitingFrame_ = frame.isNull();
  Centre(window, frame);
}

void WindowCentring::FrameMayBeKnown(QWidget& window) {
  if (!awaitingFrame_) return;
  const QMargins frame = FrameOf(window);
  if (frame.isNull()) return;
  awaitingFrame_ = false;
  Centre(window, frame);
}

}  // namespace velkaro::ui::qt
