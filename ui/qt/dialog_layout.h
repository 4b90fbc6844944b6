// How the operator's windows are laid out and placed on the desktop.
//
// The dialogs' controls have fixed positions and sizes, laid out for the standard font: a narrow
// sans-serif face of 10 pixels (MS Sans Serif 8 point, for which the controls were first laid
// out, is no Linux font; the Linux faces are wider, and in this face every caption fits its
// control). A desktop whose font is larger than the standard desktop font of 12 pixels (9 point)
// gets the dialog font and every position and size scaled by the same factor, so that the
// captions keep their room. Group boxes are drawn by the desktop's style, which may draw the
// frame line below the title rather than through it: the rows of a group move down until the
// frame clears them (FrameClearance).
//
// Every window is centred on the screen, or over its parent window when it has one, frame and
// title bar included (WindowCentring).
//
// Main thread only.
#pragma once

#include <QEvent>
#include <QFont>
#include <QMargins>
#include <QRect>
#include <QWidget>

class QMoveEvent;
class QShowEvent;

namespace velkaro::ui::qt {

class DialogLayout {
 public:
  // The desktop's font size for which the standard layout holds, in pixels.
  static constexpr int kStandardDesktopPixels = 12;
  // The dialog font's size in the standard layout, in pixels.
  static constexpr int kStandardDialogPixels = 10;

  // For the desktop's font (the application's font).
  DialogLayout();
  explicit DialogLayout(const QFont& desktopFont);

  // 1 up to the standard desktop font, else the desktop font's size over the standard one.
  double Scale() const { return scale_; }
  // The dialogs' font: the narrow face at the standard size times Scale.
  QFont Font() const;
  // A length of the standard layout, scaled.
  int operator()(int standard) const;
  QRect Rect(int left, int top, int width, int height) const;

 private:
  double scale_;
};

// How far the rows of group must move down so that the style's frame and title clear them, when
// its first row stands at firstRowTop (in the group): the top of the style's content area (at most
// a pixel or two above the frame line, where a style draws it below the title) plus a gap of 6
// pixels, less firstRowTop; 0 when the row is low enough. group must have its font and size.
int FrameClearance(QWidget& group, int firstRowTop);

// Keeps a top-level window centred while it is being shown: its frame (title bar included) over
// the middle of its parent window, or of the screen's available area when it has none. The frame
// is known only once the window manager has framed the window, so Shown places the window by its
// client area, and the first move or activation after that which comes with the frame places it
// again by the frame. Later moves are the operator's and are left alone.
class WindowCentring {
 public:
  // From the window's showEvent, after the window's own handling (which may size it).
  void Shown(QWidget& window);
  // From the window's moveEvent and activation change.
  void FrameMayBeKnown(QWidget& window);

 private:
  bool awaitingFrame_ = false;
};

// A window of Base kept centred by WindowCentring.
template <typename Base>
class Centred : public Base {
 public:
  using Base::Base;

 protected:
  void showEvent(QShowEvent* event) override {
    Base::showEvent(event);
    centring_.Shown(*this);
  }
  void moveEvent(QMoveEvent* event) override {
    Base::moveEvent(event);
    centring_.FrameMayBeKnown(*this);
  }
  void changeEvent(QEvent* event) override {
    Base::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) centring_.FrameMayBeKnown(*this);
  }

 private:
  WindowCentring centring_;
};

}  // namespace velkaro::ui::qt
