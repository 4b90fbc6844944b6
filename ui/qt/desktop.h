// The desktop's own programs behind the operator's commands: the browser that shows the manual and
// the text editor that opens the log. Behind an interface so that tests see what would be opened
// and can make it fail. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTemporaryDir;

namespace velkaro::ui::qt {

class Desktop {
 public:
  // Receives the reason, in Russian words, why the desktop could not open a file.
  using Failure = std::function<void(const std::string& reason)>;

  virtual ~Desktop() = default;
  // Opens file with the desktop's program for its type, in a window of its own: an HTML file in
  // the browser, at anchor when one is given; the log in the text editor. When that cannot be
  // done, onFailure gets the reason: at once when nothing can be started, later when the program
  // that was started reports the failure. onFailure is never called once the Desktop has gone.
  virtual void Open(const std::filesystem::path& file, std::string_view anchor, Failure onFailure) = 0;
};

// The desktop's opener, xdg-open: it finds the program the desktop associates with the file's
// type (the operator's own choice, a browser for HTML and a text editor for the log, started in
// a terminal where that program needs one). It is started without a shell, in a session of its
// own, with its input and output on /dev/null, and watched until it ends: its failure statuses
// (no program for the type, the program failed) become the reason.
//
// The opener passes a file to the browser without its anchor ("#settings"), so an anchor goes
// through a small page of our own, in a private temporary folder kept while the object lives,
// that leads the browser on to the anchor.
class QtDesktop final : public Desktop {
 public:
  // opener is the program to start with the file as its one argument; tests give their own.
  explicit QtDesktop(QString opener = QStringLiteral("xdg-open"));
  ~QtDesktop() override;

  void Open(const std::filesystem::path& file, std::string_view anchor, Failure onFailure) override;

 private:
  // The page that leads to file at anchor, made when first needed; empty when it cannot be made.
  QString AnchorPage(const std::filesystem::path& file, std::string_view anchor);

  QString opener_;
  QObject openers_;  // parent of the running openers' QProcess objects
  std::unique_ptr<QTemporaryDir> pages_;
};

// The reason for an opener that ended with status (xdg-open's statuses in words).
std::string OpenerFailureReason(const QString& opener, int status);

}  // namespace velkaro::ui::qt
