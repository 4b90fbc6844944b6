#include "ui/desktop_failures.h"

#include "ui/path_text.h"

namespace velkaro::ui {

std::string ManualMissingText(const std::filesystem::path& manual) {
  return "Руководство оператора не найдено: " + Utf8Path(manual);
}

std::string ManualNotOpenedText(const std::filesystem::path& manual, std::string_view reason) {
  return "Не удалось открыть руководство оператора в браузере: " + std::string(reason) +
         ".\nОткройте его в браузере сами:\n" + Utf8Path(manual);
}

std::string LogNotOpenedText(const std::filesystem::path& log, std::string_view reason) {
  return "Не удалось открыть протокол в текстовом редакторе: " + std::string(reason) +
         ".\nПротокол (кодировка Windows-1251):\n" + Utf8Path(log);
}

}  // namespace velkaro::ui
