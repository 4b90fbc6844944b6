#include "ui/qt/desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QFile>
#include <QUrl>

namespace velkaro::ui {

void QtDesktop::OpenManual(const std::filesystem::path& manual, std::string_view anchor) {
  QUrl url = QUrl::fromLocalFile(QFile::decodeName(manual.c_str()));
  if (!anchor.empty()) url.setFragment(QString::fromUtf8(anchor.data(), static_cast<qsizetype>(anchor.size())));
  QDesktopServices::openUrl(url);
}

void QtDesktop::StartDetached(const std::string& program, const std::string& argument) {
  QProcess::startDetached(QFile::decodeName(program.c_str()), {QFile::decodeName(argument.c_str())});
}

}  // namespace velkaro::ui
