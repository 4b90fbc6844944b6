#include "ui/qt/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/qt/dialog_font.h"

namespace velkaro::ui {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Utf8(const QString& text) { return text.toStdString(); }

// Places widget at (left, top) in its parent, with its size when one is given (else its own).
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width = 0, int height = 0) {
  widget->setObjectName(name);
  if (width > 0)
    widget->setGeometry(left, top, width, height);
  else {
    widget->adjustSize();
    widget->move(left, top);
  }
  return widget;
}

QLabel* Label(QWidget* parent, const char* name, std::string_view caption, int left, int top) {
  return Place(new QLabel(Text(caption), parent), name, left, top);
}

QLineEdit* Edit(QWidget* parent, const char* name, int left, int top, int width) {
  return Place(new QLineEdit(parent), name, left, top, width, 21);
}

// The object names of the six trace boxes, in the order of kTraceBitBoxes.
constexpr std::array<const char*, 6> kTraceBoxNames{"adviseCheck", "readFirstValueCheck", "readCheck",
                                                    "writeCheck",  "receivedCheck",       "sendCheck"};
// Their positions and sizes in the trace group: left, top, width.
constexpr std::array<std::array<int, 3>, 6> kTraceBoxPlaces{
    {{8, 56, 97}, {8, 73, 129}, {8, 91, 97}, {8, 109, 97}, {144, 54, 113}, {144, 73, 97}}};

}  // namespace

SettingsDialog::SettingsDialog(const std::filesystem::path& configPath, MessageBoxes& boxes,
                               std::function<void()> onHelp, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      file_(configPath),
      boxes_(boxes),
      onHelp_(std::move(onHelp)) {
  setObjectName("settingsDialog");
  setWindowTitle(Text("Настройки программы"));
  setFont(DialogFont());
  setFixedSize(270, 339);

  auto* opc = Place(new QGroupBox(Text("ОРС"), this), "opcGroup", 3, 0, 265, 145);
  Label(opc, "timeIntervalLabel", "Интервал", 4, 16);
  timeInterval_ = Edit(opc, "timeIntervalEdit", 59, 12, 57);
  Label(opc, "timeIntervalUnitLabel", "ms", 120, 16);
  Label(opc, "serverProgIdLabel", "Сервер", 4, 41);
  serverProgId_ = Edit(opc, "serverProgIdEdit", 59, 37, 198);
  Label(opc, "opcPacketSizeLabel", "Размер OPC пакета", 4, 66);
  opcPacketSize_ = Edit(opc, "opcPacketSizeEdit", 123, 62, 78);
  Label(opc, "opcPacketSizeUnitLabel", "каналов", 209, 65);
  auto* addSendLabel = Place(new QLabel(Text("Объем периодически досылаемых асинхронных-загружаемых каналов"), opc),
                             "addSendPercentLabel", 8, 88, 183, 26);
  addSendLabel->setWordWrap(true);
  addSendPercent_ = Edit(opc, "addSendPercentEdit", 200, 92, 44);
  Label(opc, "addSendPercentUnitLabel", "%", 248, 96);
  noQuery_ = Place(new QCheckBox(Text("НЕ осуществлять запросы по TCP/IP"), opc), "noQueryCheck", 6, 122, 233, 17);

  // Stands over the top right corner of the OPC group.
  save_ = Place(new QPushButton(Text("Сохранить"), this), "saveButton", 149, 11, 112, 22);
  save_->setAutoDefault(false);

  auto* tcpIp = Place(new QGroupBox(Text("TCP/IP"), this), "tcpIpGroup", 2, 147, 265, 57);
  Label(tcpIp, "remoteHostLabel", "Имя  или IP-адрес", 8, 12);
  Label(tcpIp, "localPortLabel", "Локал. порт", 133, 12);
  Label(tcpIp, "remotePortLabel", "Удал. порт", 199, 12);
  remoteHost_ = Edit(tcpIp, "remoteHostEdit", 8, 28, 121);
  localPort_ = Edit(tcpIp, "localPortEdit", 134, 28, 57);
  remotePort_ = Edit(tcpIp, "remotePortEdit", 197, 28, 57);

  auto* trace = Place(new QGroupBox(Text("Детализация протокола"), this), "traceGroup", 2, 208, 265, 129);
  Label(trace, "tracedKindLabel", "Группа", 8, 13);
  tracedKind_ = Place(new QComboBox(trace), "tracedKindCombo", 10, 29, 175, 21);
  for (std::string_view item : kTracedKindItems) tracedKind_->addItem(Text(item));
  Label(trace, "loggedSignalLabel", "Канал в группе", 183, 13);
  loggedSignal_ = Edit(trace, "loggedSignalEdit", 196, 29, 57);
  for (size_t i = 0; i < traceBits_.size(); ++i) {
    const auto& [left, top, width] = kTraceBoxPlaces[i];
    traceBits_[i] = Place(new QCheckBox(Text(kTraceBitBoxes[i].caption), trace), kTraceBoxNames[i], left, top, width, 17);
  }

  // The TCP/IP group comes first although it stands in the middle.
  QWidget* tabOrder[] = {remoteHost_,   localPort_,     remotePort_, timeInterval_, serverProgId_,
                         noQuery_,      opcPacketSize_, addSendPercent_, save_,     loggedSignal_,
                         tracedKind_,   traceBits_[0],  traceBits_[1],   traceBits_[2], traceBits_[3],
                         traceBits_[4], traceBits_[5]};
  for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  const SettingsForm form = LoadSettingsForm(file_);
  remoteHost_->setText(Text(form.remoteHost));
  localPort_->setText(Text(form.localPort));
  remotePort_->setText(Text(form.remotePort));
  timeInterval_->setText(Text(form.timeInterval));
  addSendPercent_->setText(Text(form.addSendPercent));
  opcPacketSize_->setText(Text(form.opcPacketSize));
  serverProgId_->setText(Text(form.serverProgId));
  noQuery_->setChecked(form.noQuery);
  tracedKind_->setCurrentIndex(form.tracedKindIndex);
  loggedSignal_->setText(Text(form.loggedSignal));
  for (size_t i = 0; i < traceBits_.size(); ++i) traceBits_[i]->setChecked(form.traceBits[i]);
  UpdateTraceControls();

  connect(tracedKind_, &QComboBox::currentIndexChanged, this, [this] { UpdateTraceControls(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  remoteHost_->setFocus();
}

SettingsForm SettingsDialog::Form() const {
  SettingsForm form;
  form.remoteHost = Utf8(remoteHost_->text());
  form.localPort = Utf8(localPort_->text());
  form.remotePort = Utf8(remotePort_->text());
  form.timeInterval = Utf8(timeInterval_->text());
  form.addSendPercent = Utf8(addSendPercent_->text());
  form.opcPacketSize = Utf8(opcPacketSize_->text());
  form.serverProgId = Utf8(serverProgId_->text());
  form.noQuery = noQuery_->isChecked();
  form.tracedKindIndex = tracedKind_->currentIndex();
  form.loggedSignal = Utf8(loggedSignal_->text());
  for (size_t i = 0; i < traceBits_.size(); ++i) form.traceBits[i] = traceBits_[i]->isChecked();
  return form;
}

void SettingsDialog::UpdateTraceControls() {
  const bool enabled = TraceControlsEnabled(Form());
  loggedSignal_->setEnabled(enabled);
  for (QCheckBox* box : traceBits_) box->setEnabled(enabled);
}

void SettingsDialog::Save() {
  if (!boxes_.AskYesNo(this, kSaveQuestion)) return;
  const IniWriteResult result = SaveSettingsForm(Form(), file_);
  if (!result.ok()) {
    boxes_.Fail(this, Utf8(QFile::decodeName(result.error.c_str())));
    return;
  }
  accept();
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    onHelp_();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace velkaro::ui
