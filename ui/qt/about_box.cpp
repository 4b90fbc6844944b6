/*
 * Builds the About dialog from fixed standard coordinates passed through DialogLayout, so the
 * window size and every child rectangle scale together with the desktop font. The picture label
 * reports its events to the dialog through eventFilter, and the OK button is wired to accept;
 * either way exec returns.
 */
#include "ui/qt/about_box.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "ui/about_text.h"
#include "ui/qt/dialog_layout.h"

namespace velkaro::ui::qt {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

AboutBox::AboutBox(const std::filesystem::path& executable, QWidget* parent)
    : Centred<QDialog>(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("aboutBox");
  setWindowTitle(Text(kAboutCaption));
  const DialogLayout layout;
  setFont(layout.Font());
  // The fixed size is the standard 300 by 108 scaled, so at a scale of 1.25 the box is 375 by 135.
  setFixedSize(layout(300), layout(108));

  picture_ = new QLabel(this);
  picture_->setObjectName("aboutPicture");
  picture_->setGeometry(layout.Rect(1, 2, 81, 105));
  picture_->setAlignment(Qt::AlignCenter);
  // The pixmap is scaled after setGeometry so that it fits the label's already scaled size while
  // keeping its aspect ratio.
  picture_->setPixmap(QPixmap(":/velkaro/pictures/about.png")
                          .scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  // Sends the picture's events to eventFilter below, which is how a click on the picture closes
  // the box.
  picture_->installEventFilter(this);

  auto* version = new QLabel(Text(AboutVersionLabel(executable)), this);
  version->setObjectName("versionLabel");
  version->setAlignment(Qt::AlignCenter);
  version->adjustSize();
  // Only the position is set, because adjustSize above sized the label to its text; a longer
  // version text widens it rightwards from the scaled x of 126.
  version->move(layout(126), layout(7));

  auto* description = new QLabel(Text(kAboutDescription), this);
  description->setObjectName("descriptionLabel");
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  description->setGeometry(layout.Rect(96, 28, 197, 13));
  description->adjustSize();
  // adjustSize gives the wrapped text its height, and the width is then pinned to the scaled
  // column of 197 so that the centring spans the whole column.
  description->setFixedWidth(layout(197));

  auto* ok = new QPushButton(Text(kAboutCloseButton), this);
  ok->setObjectName("okButton");
  ok->setGeometry(layout.Rect(153, 86, 75, 22));
  ok->setDefault(true);
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
  // Only a button release on the picture is consumed, by returning true; every other event takes
  // the base path.
  if (watched == picture_ && event->type() == QEvent::MouseButtonRelease) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velkaro::ui::qt
