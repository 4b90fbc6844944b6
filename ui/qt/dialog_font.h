// The font of the dialogs: 11 pixels (8 point at 96 dots per inch), narrow, from the first of these
// narrow sans-serif families the desktop has (MS Sans Serif of the original layout is no Linux
// font), so that the captions fit the controls' fixed sizes.
#pragma once

#include <QFont>
#include <QStringList>

namespace velkaro::ui {

inline QFont DialogFont() {
  QFont font;
  font.setFamilies(QStringList{"Liberation Sans Narrow", "DejaVu Sans Condensed", "DejaVu Sans"});
  font.setStretch(QFont::SemiCondensed);
  font.setPixelSize(11);
  return font;
}

}  // namespace velkaro::ui
