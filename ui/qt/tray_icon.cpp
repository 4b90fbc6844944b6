/*
 * Wraps a QSystemTrayIcon with four preloaded pictures, passing tooltip and notice texts through
 * as UTF-8 and routing the icon's activations to the menu or the double-click command; shown_ lets
 * UpdateTrayIcon skip a repeated picture.
 */
#include "ui/qt/tray_icon.h"

#include <QCursor>
#include <QMenu>

namespace velkaro::ui::qt {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// How long a notification stays, where the desktop lets the program choose.
constexpr int kNoticeMilliseconds = 10'000;

// Puts three sizes of one picture into a single QIcon for the platform to choose from; index 2
// loads tray-2-16.png, tray-2-32.png and tray-2-64.png from the resources.
QIcon Picture(int index) {
  QIcon icon;
  for (const int size : {16, 32, 64}) icon.addFile(QStringLiteral(":/velkaro/pictures/tray-%1-%2.png").arg(index).arg(size));
  return icon;
}

}  // namespace

TrayIcon::TrayIcon(QMenu& menu, std::function<void()> onDoubleClick)
    : menu_(menu), onDoubleClick_(std::move(onDoubleClick)), pictures_{Picture(0), Picture(1), Picture(2), Picture(3)} {
  icon_.setObjectName("trayIcon");
  // Set directly without touching shown_, so the first UpdateTrayIcon loads its picture even when
  // it equals the start one.
  icon_.setIcon(pictures_[static_cast<int>(kStartTrayPicture)]);
  icon_.setToolTip(Text(kTrayToolTip));
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_,
                   [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(reason); });
}

void TrayIcon::UpdateTrayIcon(TrayPicture picture) {
  if (shown_ == picture) return;
  icon_.setIcon(pictures_[static_cast<int>(picture)]);
  shown_ = picture;
}

void TrayIcon::SetToolTip(std::string_view text) { icon_.setToolTip(Text(text)); }

void TrayIcon::ShowNotice(std::string_view text, bool warning) {
  // The text is recorded before showMessage is called, whether or not the desktop displays the
  // notice.
  lastNotice_ = text;
  icon_.showMessage(Text(kTrayToolTip), Text(text), warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                    kNoticeMilliseconds);
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Context:
      menu_.popup(QCursor::pos());
      break;
    case QSystemTrayIcon::DoubleClick:
      onDoubleClick_();
      break;
    default:
      break;
  }
}

}  // namespace velkaro::ui::qt
