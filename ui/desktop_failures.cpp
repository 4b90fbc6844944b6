/*
 * Builds the operator's UTF-8 messages for a manual or log the desktop could not show, each ending
 * with the file's path so the operator can open it by hand.
 */
#include "ui/desktop_failures.h"

#include "base/text_encoding.h"

namespace velkaro::ui {

std::string ManualMissingText(const std::filesystem::path& manual) {
  return "Руководство оператора не найдено: " + Utf8FromPath(manual);
}

std::string ManualNotOpenedText(const std::filesystem::path& manual, std::string_view reason) {
  return "Не удалось открыть руководство оператора в браузере: " + std::string(reason) +
         ".\nОткройте его в браузере сами:\n" + Utf8FromPath(manual);
}

std::string LogNotOpenedText(const std::filesystem::path& log, std::string_view reason) {
  return "Не удалось открыть протокол в текстовом редакторе: " + std::string(reason) +
         ".\nПротокол (кодировка Windows-1251):\n" + Utf8FromPath(log);
}

}  // namespace velkaro::ui
