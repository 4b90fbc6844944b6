/*
 * Builds the settings dialog's control table and ties its controls to the settings form.
 * Controls() lists the edits, check boxes, list and button first, then the labels and group boxes,
 * each placed relative to its group's corner. OnCreate fills the controls from the file through
 * LoadSettingsForm. Form reads them back, UpdateTraceControls enables the trace controls from that
 * form, and Save asks, writes and ends the run with IDOK only on success. OnCreate must fill and
 * select the list before UpdateTraceControls, because Form reads the list's selection.
 */
#include "ui/win32/settings_dialog.h"

#include <commctrl.h>

#include <utility>

#include "base/text_encoding.h"

namespace velkaro::ui::win32 {

namespace {

using Control = ModalDialog::Control;

constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
// Labels stay on one line, and SS_NOPREFIX shows an ampersand as typed rather than as a mnemonic
// underline.
constexpr DWORD kLabel = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD kWrappedLabel = SS_LEFT | SS_NOPREFIX;

// The three groups' top left corners in the client area; their controls are placed relative to
// them, as the dialog was laid out.
constexpr POINT kOpc{3, 0};
// Each corner equals the left and top of its group box below, so a group's controls move with it.
constexpr POINT kTcpIp{2, 147};
constexpr POINT kTrace{2, 208};

// Adds the group's corner to left and top: kRemoteHostEdit at (8, 28) in kTcpIp lands at (10, 175)
// in the client area. Only edits get the sunken client edge. A width or height left at 0 lets
// ModalDialog size the control to its caption.
Control In(POINT group, int id, const wchar_t* windowClass, DWORD style, std::string_view caption, int left, int top,
           int width = 0, int height = 0) {
  const DWORD exStyle = std::wstring_view(windowClass) == WC_EDITW ? WS_EX_CLIENTEDGE : 0;
  return {id, windowClass, style, exStyle, std::string(caption), group.x + left, group.y + top, width, height};
}

Control Edit(POINT group, int id, int left, int top, int width) {
  // Edits have no caption and a fixed height of 21; only the width varies.
  return In(group, id, WC_EDITW, kEdit, "", left, top, width, 21);
}

// The places of the six trace boxes in their group: left, top, width.
constexpr std::array<std::array<int, 3>, 6> kTraceBoxPlaces{
    {{8, 56, 97}, {8, 73, 129}, {8, 91, 97}, {8, 109, 97}, {144, 54, 113}, {144, 73, 97}}};

// The controls in their tab order (the TCP/IP group comes first although it stands in the
// middle), then the labels and the group boxes, which lie beneath them.
std::vector<Control> Controls() {
  using D = SettingsDialog;
  // A corner of (0, 0) gives coordinates relative to the whole client area, for the button and the
  // group boxes.
  constexpr POINT kForm{0, 0};
  std::vector<Control> controls{
      Edit(kTcpIp, D::kRemoteHostEdit, 8, 28, 121),
      Edit(kTcpIp, D::kLocalPortEdit, 134, 28, 57),
      Edit(kTcpIp, D::kRemotePortEdit, 197, 28, 57),
      Edit(kOpc, D::kTimeIntervalEdit, 59, 12, 57),
      Edit(kOpc, D::kServerProgIdEdit, 59, 37, 198),
      In(kOpc, D::kNoQueryCheck, WC_BUTTONW, kCheck, "НЕ осуществлять запросы по TCP/IP", 6, 122, 233, 17),
      Edit(kOpc, D::kOpcPacketSizeEdit, 123, 62, 78),
      Edit(kOpc, D::kAddSendPercentEdit, 200, 92, 44),
      // Stands over the top right corner of the OPC group.
      In(kForm, D::kSaveButton, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, "Сохранить", 149, 11, 112, 22),
      Edit(kTrace, D::kLoggedSignalEdit, 196, 29, 57),
      In(kTrace, D::kTracedKindCombo, WC_COMBOBOXW, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, "", 10, 29, 175, 21),
  };
  // Each box's identifier is kFirstTraceBitCheck plus its index, the enum's last member counting
  // on. kTraceBoxPlaces[i] stays in range only while kTraceBitBoxes has at most six entries.
  for (size_t i = 0; i < kTraceBitBoxes.size(); ++i) {
    const auto& [left, top, width] = kTraceBoxPlaces[i];
    controls.push_back(In(kTrace, D::kFirstTraceBitCheck + static_cast<int>(i), WC_BUTTONW, kCheck,
                          kTraceBitBoxes[i].caption, left, top, width, 17));
  }
  // Labels and group boxes are made after every focusable control, so they come later in the
  // z-order and lie beneath.
  const Control beneath[] = {
      In(kOpc, D::kTimeIntervalLabel, WC_STATICW, kLabel, "Интервал", 4, 16),
      In(kOpc, D::kTimeIntervalUnitLabel, WC_STATICW, kLabel, "ms", 120, 16),
      In(kOpc, D::kServerProgIdLabel, WC_STATICW, kLabel, "Сервер", 4, 41),
      In(kOpc, D::kOpcPacketSizeLabel, WC_STATICW, kLabel, "Размер OPC пакета", 4, 66),
      In(kOpc, D::kOpcPacketSizeUnitLabel, WC_STATICW, kLabel, "каналов", 209, 65),
      In(kOpc, D::kAddSendPercentLabel, WC_STATICW, kWrappedLabel,
         "Объем периодически досылаемых асинхронных-загружаемых каналов", 8, 88, 183, 26),
      In(kOpc, D::kAddSendPercentUnitLabel, WC_STATICW, kLabel, "%", 248, 96),
      In(kTcpIp, D::kRemoteHostLabel, WC_STATICW, kLabel, "Имя  или IP-адрес", 8, 12),
      In(kTcpIp, D::kLocalPortLabel, WC_STATICW, kLabel, "Локал. порт", 133, 12),
      In(kTcpIp, D::kRemotePortLabel, WC_STATICW, kLabel, "Удал. порт", 199, 12),
      In(kTrace, D::kTracedKindLabel, WC_STATICW, kLabel, "Группа", 8, 13),
      In(kTrace, D::kLoggedSignalLabel, WC_STATICW, kLabel, "Канал в группе", 183, 13),
      In(kForm, D::kOpcGroup, WC_BUTTONW, BS_GROUPBOX, "ОРС", 3, 0, 265, 145),
      In(kForm, D::kTcpIpGroup, WC_BUTTONW, BS_GROUPBOX, "TCP/IP", 2, 147, 265, 57),
      In(kForm, D::kTraceGroup, WC_BUTTONW, BS_GROUPBOX, "Детализация протокола", 2, 208, 265, 129),
  };
  // Appending keeps the focusable controls first, so their order in the table stays their tab
  // order.
  controls.insert(controls.end(), std::begin(beneath), std::end(beneath));
  return controls;
}

}  // namespace

// The client area is 270 x 339 at 96 dpi; the trace group reaches from 208 down to 337.
SettingsDialog::SettingsDialog(const std::filesystem::path& configPath, MessageBoxes& boxes,
                               std::function<void()> onHelp)
    : ModalDialog("Настройки программы", 270, 339, Controls()),
      file_(configPath),
      boxes_(boxes),
      onHelp_(std::move(onHelp)) {}

// ModalDialog calls this once the controls exist and before the dialog shows, so the file is read
// each time the dialog is made.
void SettingsDialog::OnCreate() {
  const SettingsForm form = LoadSettingsForm(file_);
  SetItemText(kRemoteHostEdit, form.remoteHost);
  SetItemText(kLocalPortEdit, form.localPort);
  SetItemText(kRemotePortEdit, form.remotePort);
  SetItemText(kTimeIntervalEdit, form.timeInterval);
  SetItemText(kAddSendPercentEdit, form.addSendPercent);
  SetItemText(kOpcPacketSizeEdit, form.opcPacketSize);
  SetItemText(kServerProgIdEdit, form.serverProgId);
  CheckDlgButton(Handle(), kNoQueryCheck, form.noQuery ? BST_CHECKED : BST_UNCHECKED);
  const HWND list = Item(kTracedKindCombo);
  // The items are added in the order of kTracedKindItems, so a list index means the same as
  // tracedKindIndex.
  for (const std::string_view item : kTracedKindItems)
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(form.tracedKindIndex), 0);  // -1: none selected
  SetItemText(kLoggedSignalEdit, form.loggedSignal);
  for (size_t i = 0; i < form.traceBits.size(); ++i)
    CheckDlgButton(Handle(), kFirstTraceBitCheck + static_cast<int>(i), form.traceBits[i] ? BST_CHECKED : BST_UNCHECKED);
  // Runs last, after the list's selection is set, because it reads the selection through Form.
  UpdateTraceControls();
}

SettingsForm SettingsDialog::Form() const {
  SettingsForm form;
  form.remoteHost = ItemText(kRemoteHostEdit);
  form.localPort = ItemText(kLocalPortEdit);
  form.remotePort = ItemText(kRemotePortEdit);
  form.timeInterval = ItemText(kTimeIntervalEdit);
  form.addSendPercent = ItemText(kAddSendPercentEdit);
  form.opcPacketSize = ItemText(kOpcPacketSizeEdit);
  form.serverProgId = ItemText(kServerProgIdEdit);
  form.noQuery = IsDlgButtonChecked(Handle(), kNoQueryCheck) == BST_CHECKED;
  form.tracedKindIndex = static_cast<int>(SendMessageW(Item(kTracedKindCombo), CB_GETCURSEL, 0, 0));  // CB_ERR is -1
  form.loggedSignal = ItemText(kLoggedSignalEdit);
  for (size_t i = 0; i < form.traceBits.size(); ++i)
    form.traceBits[i] = IsDlgButtonChecked(Handle(), kFirstTraceBitCheck + static_cast<int>(i)) == BST_CHECKED;
  return form;
}

void SettingsDialog::UpdateTraceControls() const {
  // Builds the whole form, although only the list's selection and the form's other values decide
  // through TraceControlsEnabled.
  const BOOL enabled = TraceControlsEnabled(Form()) ? TRUE : FALSE;
  EnableWindow(Item(kLoggedSignalEdit), enabled);
  for (size_t i = 0; i < kTraceBitBoxes.size(); ++i) EnableWindow(Item(kFirstTraceBitCheck + static_cast<int>(i)), enabled);
}

// A No answer changes nothing. A failed write shows the save's message and keeps the dialog open
// with its values. Only a written file ends the run with IDOK.
void SettingsDialog::Save() {
  if (!boxes_.AskYesNo(Handle(), kSaveQuestion)) return;
  const Status saved = SaveSettingsForm(Form(), file_);
  if (!saved.ok()) {
    boxes_.Fail(Handle(), saved.message());
    return;
  }
  End(IDOK);
}

void SettingsDialog::OnCommand(int id, int notification) {
  // Only a new selection in the list re-evaluates the trace controls; edits and check boxes send
  // nothing that is handled here.
  if (id == kTracedKindCombo && notification == CBN_SELCHANGE) UpdateTraceControls();
  if (id == kSaveButton && notification == BN_CLICKED) Save();
  // IDOK, which Enter sends where no button has the focus, does nothing.
}

}  // namespace velkaro::ui::win32
