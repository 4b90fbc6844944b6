#include "ui/qt/desktop.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>

namespace velkaro::ui::qt {

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

QString FromPath(const std::filesystem::path& path) { return QFile::decodeName(path.c_str()); }

}  // namespace

std::string OpenerFailureReason(const QString& opener, int status) {
  switch (status) {
    case 1:
      return "программа " + Utf8(opener) + " не приняла командную строку";
    case 2:
      return "файл не найден";
    case 3:
      return "на рабочем столе не задана программа для файлов этого типа";
    case 4:
      return "программа для файлов этого типа не смогла открыть файл";
    default:
      return "программа " + Utf8(opener) + " завершилась с кодом " + std::to_string(status);
  }
}

QtDesktop::QtDesktop(QString opener) : opener_(std::move(opener)) {}

// An opener still running waits for the program it started (a browser started afresh keeps its
// opener until it closes). It is ended without a word: the program it started is no child of it
// that would end too, and goes on.
QtDesktop::~QtDesktop() {
  for (QProcess* process : openers_.findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
    process->disconnect();
    process->kill();
    process->waitForFinished(1000);
  }
}

void QtDesktop::Open(const std::filesystem::path& file, std::string_view anchor, Failure onFailure) {
  QString target = FromPath(file);
  if (!anchor.empty())
    if (const QString page = AnchorPage(file, anchor); !page.isEmpty()) target = page;

  auto* process = new QProcess(&openers_);
  process->setProgram(opener_);
  process->setArguments({target});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // A session of its own: a stop signal from the gateway's terminal does not reach the programs
  // the opener starts, and a program that needs a terminal finds none.
  process->setChildProcessModifier([] { ::setsid(); });
  const QString opener = opener_;
  QObject::connect(process, &QProcess::errorOccurred, process, [process, opener, onFailure](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    process->deleteLater();
    onFailure("не удалось запустить программу " + Utf8(opener) + " (пакет xdg-utils)");
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, opener, onFailure](int status, QProcess::ExitStatus exit) {
                     process->deleteLater();
                     if (exit == QProcess::CrashExit)
                       onFailure("программа " + Utf8(opener) + " завершилась аварийно");
                     else if (status != 0)
                       onFailure(OpenerFailureReason(opener, status));
                   });
  process->start();
}

QString QtDesktop::AnchorPage(const std::filesystem::path& file, std::string_view anchor) {
  if (!pages_) pages_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/velkaro-help-XXXXXX");
  if (!pages_->isValid()) return {};
  QString name = QString::fromUtf8(anchor.data(), static_cast<qsizetype>(anchor.size()));
  name.removeIf([](QChar c) { return !c.isLetterOrNumber() && c != '-' && c != '_'; });
  QUrl target = QUrl::fromLocalFile(FromPath(file));
  target.setFragment(QString::fromUtf8(anchor.data(), static_cast<qsizetype>(anchor.size())));
  const QString href = target.toString(QUrl::FullyEncoded).toHtmlEscaped();
  const QString html =
      "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"refresh\" content=\"0; url=" + href + "\"><title>VELKARO</title></head>\n"
      "<body><p><a href=\"" + href + "\">Руководство оператора VELKARO</a></p>"
      "<script>location.replace(document.querySelector('a').href);</script></body></html>\n";
  QFile page(pages_->filePath("VELKARO-" + name + ".html"));
  if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate) || page.write(html.toUtf8()) < 0) return {};
  return page.fileName();
}

}  // namespace velkaro::ui::qt
