/*
 * Shows the log through LogTail: each Refresh asks the tail what changed since its last read and
 * either replaces the text or appends to it. The timer drives Refresh only between showEvent and
 * hideEvent. Editor failures come back later from Desktop and are reported only while the shared
 * alive_ flag, which the destructor clears, is still true.
 */
#include "ui/qt/log_view.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/desktop_failures.h"
#include "base/text_encoding.h"

namespace velkaro::ui::qt {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kPollMilliseconds = 500;
// The most lines the window keeps: beyond them the oldest go.
constexpr int kMaxLines = 200'000;

}  // namespace

LogView::LogView(std::filesystem::path log, Desktop& desktop, MessageBoxes& boxes, QWidget* parent)
    : Centred<QWidget>(parent, Qt::Window), tail_(std::move(log)), desktop_(desktop), boxes_(boxes) {
  setObjectName("logView");
  setWindowTitle(Text("Протокол VELKARO"));
  const DialogLayout layout;
  setFont(layout.Font());
  resize(layout(760), layout(420));

  text_ = new QPlainTextEdit(this);
  text_->setObjectName("logText");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Each line is one block, so this block limit is what enforces kMaxLines.
  text_->setMaximumBlockCount(kMaxLines);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The fixed-width font is scaled like the dialog font: 12 pixels at the standard desktop font,
  // 15 at a scale of 1.25.
  fixed.setPixelSize(layout(12));
  text_->setFont(fixed);

  fileLabel_ = new QLabel(this);
  fileLabel_->setObjectName("logFileLabel");
  fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* editor = new QPushButton(Text("Открыть в редакторе"), this);
  editor->setObjectName("openInEditorButton");
  auto* close = new QPushButton(Text("Закрыть"), this);
  close->setObjectName("closeButton");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(fileLabel_, 1);
  buttons->addWidget(editor);
  buttons->addWidget(close);
  auto* column = new QVBoxLayout(this);
  column->addWidget(text_, 1);
  column->addLayout(buttons);

  connect(editor, &QPushButton::clicked, this, [this] { OpenInEditor(); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  poll_.setInterval(kPollMilliseconds);
  connect(&poll_, &QTimer::timeout, this, [this] { Refresh(); });
  // Filled once at construction so that the label and text are ready before the first show; the
  // timer is not started here.
  Refresh();
}

// Desktop callbacks hold their own copy of alive_, so after this they see false and skip the
// message box.
LogView::~LogView() { *alive_ = false; }

void LogView::Refresh() {
  const LogTail::Change change = tail_.Read();
  const QString file = Text(Utf8FromPath(tail_.File()));
  fileLabel_->setText(change.present ? file + Text(" (кодировка Windows-1251)") : Text("Нет файла протокола: ") + file);
  // The label above is updated on every poll, so a file that disappears or comes back shows at
  // once even when there is no text to redraw.
  if (!change.restart && change.text.empty()) return;

  QScrollBar* scroll = text_->verticalScrollBar();
  // Follows the end only when the bar already stands at its maximum; otherwise the old value is
  // kept to restore the operator's place after the text changes.
  const bool follow = scroll->value() == scroll->maximum();
  const int place = scroll->value();
  QString lines = Text(change.text);
  // appendPlainText starts a new line itself, so a trailing newline would leave an empty line
  // between chunks; "a\nb\n" is therefore added as "a\nb".
  if (lines.endsWith('\n')) lines.chop(1);
  if (change.restart)
    text_->setPlainText(lines);
  else
    text_->appendPlainText(lines);
  if (follow)
    ShowEnd();
  else
    scroll->setValue(place);
}

void LogView::ShowEnd() {
  text_->moveCursor(QTextCursor::End);
  text_->ensureCursorVisible();
  // Setting the bar to its maximum explicitly makes the next Refresh find value equal to maximum
  // and keep following.
  text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

void LogView::OpenInEditor() {
  // The failure may arrive after the window is destroyed; the copied alive_ flag then stops the
  // callback before it touches this.
  desktop_.Open(tail_.File(), "", [this, alive = alive_](const std::string& reason) {
    if (*alive) boxes_.Warn(this, LogNotOpenedText(tail_.File(), reason));
  });
}

void LogView::showEvent(QShowEvent* event) {
  Centred<QWidget>::showEvent(event);
  Refresh();
  // Refreshes before the timer starts so that the window opens with current text, then jumps to
  // the end whatever the scroll place was before hiding.
  ShowEnd();
  poll_.start();
}

void LogView::hideEvent(QHideEvent* event) {
  // Stopped before the base handling, so no poll reads the file while the window is hidden.
  poll_.stop();
  Centred<QWidget>::hideEvent(event);
}

}  // namespace velkaro::ui::qt
