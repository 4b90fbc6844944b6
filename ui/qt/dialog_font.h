// The font of the dialogs: a narrow sans-serif face of 10 pixels, from the first of these families
// the desktop has. MS Sans Serif 8 point, for which the controls' fixed sizes were laid out, is no
// Linux font; the Linux faces are wider, and at this size every caption fits its control.
#pragma once

#include <QFont>
#include <QStringList>

namespace velkaro::ui {

inline QFont DialogFont() {
  QFont font;
  font.setFamilies(QStringList{"Liberation Sans Narrow", "DejaVu Sans Condensed", "DejaVu Sans"});
  font.setStretch(QFont::SemiCondensed);
  font.setPixelSize(10);
  return font;
}

}  // namespace velkaro::ui
