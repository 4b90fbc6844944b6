/*
 * Builds the settings dialog from fixed standard-layout coordinates: Placer scales each control's
 * place with one DialogLayout, then the groups move down by the style's frame clearance and the
 * dialog is sized to fit. The constructor sets the tab order, fills the controls from
 * LoadSettingsForm and only then wires the list and the button. Form reads the controls back into
 * a SettingsForm for UpdateTraceControls and Save, which hand it to the functions of
 * ui/settings_form.h.
 */
#include "ui/qt/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/qt/dialog_layout.h"

namespace velkaro::ui::qt {

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Utf8(const QString& text) { return text.toStdString(); }

// The object names of the six trace boxes, in the order of kTraceBitBoxes.
constexpr std::array<const char*, 6> kTraceBoxNames{"adviseCheck", "readFirstValueCheck", "readCheck",
                                                    "writeCheck",  "receivedCheck",       "sendCheck"};
// Their positions and sizes in the trace group: left, top, width.
constexpr std::array<std::array<int, 3>, 6> kTraceBoxPlaces{
    {{8, 56, 97}, {8, 73, 129}, {8, 91, 97}, {8, 109, 97}, {144, 54, 113}, {144, 73, 97}}};

// The controls of one parent, placed by the standard layout scaled.
class Placer {
 public:
  // The layout is held by reference, so it must outlive the Placer; in the constructor both are
  // locals of the same scope.
  Placer(QWidget* parent, const DialogLayout& layout) : parent_(parent), layout_(layout) {}

  // Places widget at (left, top), with its size when one is given (else its own).
  template <typename Widget>
  Widget* Place(Widget* widget, const char* name, int left, int top, int width = 0, int height = 0) const {
    widget->setObjectName(name);
    // A width of 0 keeps the widget's own size: adjustSize sizes it from its content and only the
    // corner is scaled, so a label at (4, 16) lands at layout_(4), layout_(16) with a width that
    // follows its caption.
    if (width > 0) {
      widget->setGeometry(layout_.Rect(left, top, width, height));
    } else {
      widget->adjustSize();
      widget->move(layout_(left), layout_(top));
    }
    return widget;
  }
  QLabel* Label(const char* name, std::string_view caption, int left, int top) const {
    return Place(new QLabel(Text(caption), parent_), name, left, top);
  }
  QLineEdit* Edit(const char* name, int left, int top, int width) const {
    return Place(new QLineEdit(parent_), name, left, top, width, 21);
  }

 private:
  QWidget* parent_;
  const DialogLayout& layout_;
};

// Moves every row of group down by shift and makes the group as much taller.
void ShiftRows(QGroupBox* group, int shift) {
  // Only direct children move, so the rows keep their places relative to each other, and the group
  // grows by the same amount so its last row stays inside the frame.
  for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->move(child->pos() + QPoint(0, shift));
  group->resize(group->width(), group->height() + shift);
}

}  // namespace

SettingsDialog::SettingsDialog(const std::filesystem::path& configPath, MessageBoxes& boxes,
                               std::function<void()> onHelp, QWidget* parent)
    : Centred<QDialog>(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      file_(configPath),
      boxes_(boxes),
      onHelp_(std::move(onHelp)) {
  setObjectName("settingsDialog");
  setWindowTitle(Text("Настройки программы"));
  const DialogLayout layout;
  setFont(layout.Font());
  const Placer form(this, layout);

  auto* opc = form.Place(new QGroupBox(Text("ОРС"), this), "opcGroup", 3, 0, 265, 145);
  const Placer inOpc(opc, layout);
  inOpc.Label("timeIntervalLabel", "Интервал", 4, 16);
  timeInterval_ = inOpc.Edit("timeIntervalEdit", 59, 12, 57);
  inOpc.Label("timeIntervalUnitLabel", "ms", 120, 16);
  inOpc.Label("serverProgIdLabel", "Сервер", 4, 41);
  serverProgId_ = inOpc.Edit("serverProgIdEdit", 59, 37, 198);
  inOpc.Label("opcPacketSizeLabel", "Размер OPC пакета", 4, 66);
  opcPacketSize_ = inOpc.Edit("opcPacketSizeEdit", 123, 62, 78);
  inOpc.Label("opcPacketSizeUnitLabel", "каналов", 209, 65);
  auto* addSendLabel = inOpc.Place(
      new QLabel(Text("Объем периодически досылаемых асинхронных-загружаемых каналов"), opc), "addSendPercentLabel", 8,
      88, 183, 26);
  // This label gets an explicit box of 183 by 26 and word wrap, so its long caption breaks into
  // two lines instead of sizing the label to one.
  addSendLabel->setWordWrap(true);
  addSendPercent_ = inOpc.Edit("addSendPercentEdit", 200, 92, 44);
  inOpc.Label("addSendPercentUnitLabel", "%", 248, 96);
  noQuery_ = inOpc.Place(new QCheckBox(Text("НЕ осуществлять запросы по TCP/IP"), opc), "noQueryCheck", 6, 122, 233, 17);

  // Stands over the top right corner of the OPC group, in line with its first row.
  save_ = form.Place(new QPushButton(Text("Сохранить"), this), "saveButton", 149, 11, 112, 22);
  // Not auto-default, so Enter in an edit does not press Сохранить and raise the save question.
  save_->setAutoDefault(false);

  auto* tcpIp = form.Place(new QGroupBox(Text("TCP/IP"), this), "tcpIpGroup", 2, 147, 265, 57);
  const Placer inTcpIp(tcpIp, layout);
  inTcpIp.Label("remoteHostLabel", "Имя  или IP-адрес", 8, 12);
  inTcpIp.Label("localPortLabel", "Локал. порт", 133, 12);
  inTcpIp.Label("remotePortLabel", "Удал. порт", 199, 12);
  remoteHost_ = inTcpIp.Edit("remoteHostEdit", 8, 28, 121);
  localPort_ = inTcpIp.Edit("localPortEdit", 134, 28, 57);
  remotePort_ = inTcpIp.Edit("remotePortEdit", 197, 28, 57);

  auto* trace = form.Place(new QGroupBox(Text("Детализация протокола"), this), "traceGroup", 2, 208, 265, 129);
  const Placer inTrace(trace, layout);
  inTrace.Label("tracedKindLabel", "Группа", 8, 13);
  tracedKind_ = inTrace.Place(new QComboBox(trace), "tracedKindCombo", 10, 29, 175, 21);
  // The items follow kTracedKindItems in order, so the selected index is the LogSignal value
  // written back.
  for (std::string_view item : kTracedKindItems) tracedKind_->addItem(Text(item));
  inTrace.Label("loggedSignalLabel", "Канал в группе", 183, 13);
  loggedSignal_ = inTrace.Edit("loggedSignalEdit", 196, 29, 57);
  // The three arrays share index i, so box i is named kTraceBoxNames[i], placed by
  // kTraceBoxPlaces[i] and stands for kTraceBitBoxes[i].bit.
  for (size_t i = 0; i < traceBits_.size(); ++i) {
    const auto& [left, top, width] = kTraceBoxPlaces[i];
    traceBits_[i] =
        inTrace.Place(new QCheckBox(Text(kTraceBitBoxes[i].caption), trace), kTraceBoxNames[i], left, top, width, 17);
  }

  // The style may draw a group's frame line below its title, where the first rows stand: each
  // group's rows move down until the frame clears them, and the groups below move with them.
  struct Group {
    QGroupBox* box;
    int firstRowTop;  // in the standard layout
  };
  // Example: with shifts 3, 3 and 3, the OPC rows move 3, the TCP/IP group moves 3 before its rows
  // move 3, the trace group moves 6 before its rows move 3, and below ends at 9.
  int below = 0;  // how far the groups above have grown
  for (const Group& group : {Group{opc, 12}, Group{tcpIp, 12}, Group{trace, 13}}) {
    group.box->setFont(layout.Font());
    const int shift = FrameClearance(*group.box, layout(group.firstRowTop));
    group.box->move(group.box->pos() + QPoint(0, below));
    ShiftRows(group.box, shift);
    // The save button is the dialog's child, not the OPC group's, so ShiftRows leaves it; it moves
    // by the OPC shift to stay in line with that group's first row.
    if (group.box == opc) save_->move(save_->pos() + QPoint(0, shift));
    below += shift;
  }
  // The width stays the scaled 270; the height adds every group's shift to the scaled 339, so the
  // grown trace group still fits.
  setFixedSize(layout(270), layout(339) + below);

  // The TCP/IP group comes first although it stands in the middle.
  QWidget* tabOrder[] = {remoteHost_,   localPort_,     remotePort_, timeInterval_, serverProgId_,
                         noQuery_,      opcPacketSize_, addSendPercent_, save_,     loggedSignal_,
                         tracedKind_,   traceBits_[0],  traceBits_[1],   traceBits_[2], traceBits_[3],
                         traceBits_[4], traceBits_[5]};
  // setTabOrder(a, b) puts b right after a, so chaining the pairs in turn gives exactly the
  // array's order.
  for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  const SettingsForm values = LoadSettingsForm(file_);
  remoteHost_->setText(Text(values.remoteHost));
  localPort_->setText(Text(values.localPort));
  remotePort_->setText(Text(values.remotePort));
  timeInterval_->setText(Text(values.timeInterval));
  addSendPercent_->setText(Text(values.addSendPercent));
  opcPacketSize_->setText(Text(values.opcPacketSize));
  serverProgId_->setText(Text(values.serverProgId));
  noQuery_->setChecked(values.noQuery);
  // A tracedKindIndex of -1 clears the list's selection, so no item shows and the trace controls
  // come out disabled.
  tracedKind_->setCurrentIndex(values.tracedKindIndex);
  loggedSignal_->setText(Text(values.loggedSignal));
  for (size_t i = 0; i < traceBits_.size(); ++i) traceBits_[i]->setChecked(values.traceBits[i]);
  // Called by hand because the list's signal is connected only below, so setting the loaded index
  // has not run it.
  UpdateTraceControls();

  connect(tracedKind_, &QComboBox::currentIndexChanged, this, [this] { UpdateTraceControls(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  remoteHost_->setFocus();
}

// Reads every control whether enabled or not, so disabled trace boxes still give their ticks and
// an empty selection gives -1.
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
  // Example: with the empty first item (index 0) or no selection (-1) the edit and the six boxes
  // are disabled, and their contents stay as they were.
  const bool enabled = TraceControlsEnabled(Form());
  loggedSignal_->setEnabled(enabled);
  for (QCheckBox* box : traceBits_) box->setEnabled(enabled);
}

void SettingsDialog::Save() {
  if (!boxes_.AskYesNo(this, kSaveQuestion)) return;
  const Status saved = SaveSettingsForm(Form(), file_);
  if (!saved.ok()) {
    // The dialog stays open with the typed values, so the operator can correct them and press
    // Сохранить again.
    boxes_.Fail(this, SaveFailureText(file_.Path(), saved));
    return;
  }
  accept();
}

void SettingsDialog::keyPressEvent(QKeyEvent* event) {
  // F1 is consumed here and never reaches QDialog; every other key, Escape included, keeps
  // QDialog's handling.
  if (event->key() == Qt::Key_F1) {
    onHelp_();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace velkaro::ui::qt
