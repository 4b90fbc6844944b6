/*
 * Formats a translation's string-table key for the version resource lookup.
 */
#include "ui/file_version.h"

#include <cstdio>

namespace velkaro::ui {

std::string TranslationKey(uint16_t language, uint16_t codePage) {
  char key[9];
  // Each value fits four hex digits, so eight digits and the zero fill the nine bytes.
  std::snprintf(key, sizeof key, "%04X%04X", static_cast<unsigned>(language), static_cast<unsigned>(codePage));
  return key;
}

}  // namespace velkaro::ui
