/*
 * Turns a COM client's group calls into calls on the engine's opc::OpcGroup. Inputs are converted
 * on the way in: wide item texts to Windows-1251, handle arrays to vectors, VARIANTs to Variants.
 * Results come back in arrays allocated with CoTaskMemAlloc, which the caller then owns and frees.
 * Out-pointers are cleared before anything else can fail, so the caller finds them null on every
 * error. The methods that return E_NOTIMPL do nothing else.
 */
#include "tools/opcsim/com/com_sim_group.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/text_encoding.h"
#include "opc/com/com_variant.h"
#include "tools/opcsim/com/com_sim_advise_sink.h"

namespace velkaro::opcsim::com {

namespace {

constexpr DWORD kReadableWritable = 3;  // OPC_READABLE | OPC_WRITEABLE

// Always asks for at least one element, so a zero count still gets a real block and a null result
// can only mean the allocation failed.
template <class T>
T* TaskArray(size_t count) {
  return static_cast<T*>(CoTaskMemAlloc(std::max<size_t>(count, 1) * sizeof(T)));
}

// The errors in COM's memory; false when it cannot be had.
bool GiveErrors(const std::vector<opc::HRESULT>& errors, HRESULT** out) {
  *out = TaskArray<HRESULT>(errors.size());
  if (*out == nullptr) return false;
  std::copy(errors.begin(), errors.end(), *out);
  return true;
}

std::string Text1251(LPCWSTR text) {
  // A null wide string becomes an empty string.
  return text ? W1251FromUtf16(reinterpret_cast<const char16_t*>(text)) : std::string();
}

}  // namespace

ComSimGroup::ComSimGroup(std::shared_ptr<opc::OpcGroup> group, const opc::com::StreamFormats& formats)
    : group_(std::move(group)), formats_(formats) {}

HRESULT ComSimGroup::AddItems(DWORD count, OPCITEMDEF* items, OPCITEMRESULT** results, HRESULT** errors) {
  if (results == nullptr || errors == nullptr) return E_INVALIDARG;
  *results = nullptr;
  *errors = nullptr;
  // A zero count with a null item array is accepted, and the group is then called with no
  // definitions.
  if (count != 0 && items == nullptr) return E_INVALIDARG;
  std::vector<opc::ItemDef> definitions(count);
  for (DWORD i = 0; i < count; ++i) {
    definitions[i].accessPath = Text1251(items[i].szAccessPath);
    definitions[i].itemId = Text1251(items[i].szItemID);
    definitions[i].active = items[i].bActive != FALSE;
    definitions[i].clientHandle = items[i].hClient;
    definitions[i].requestedType = static_cast<VarType>(items[i].vtRequestedDataType);
  }
  std::vector<opc::ItemResult> itemResults;
  std::vector<opc::HRESULT> itemErrors;
  const HRESULT hr = group_->AddItems(definitions, itemResults, itemErrors);
  // A group failure returns before any COM memory has been allocated.
  if (FAILED(hr)) return hr;
  *results = TaskArray<OPCITEMRESULT>(count);
  if (*results == nullptr || !GiveErrors(itemErrors, errors)) {
    // Frees the results block when the errors block could not be had; exchange leaves the caller's
    // pointer null.
    CoTaskMemFree(std::exchange(*results, nullptr));
    return E_OUTOFMEMORY;
  }
  for (DWORD i = 0; i < count; ++i)
    (*results)[i] =
        OPCITEMRESULT{itemResults[i].serverHandle, itemResults[i].canonicalType, 0, kReadableWritable, 0, nullptr};
  return hr;
}

HRESULT ComSimGroup::ValidateItems(DWORD, OPCITEMDEF*, BOOL, OPCITEMRESULT**, HRESULT**) { return E_NOTIMPL; }
HRESULT ComSimGroup::RemoveItems(DWORD, OPCHANDLE*, HRESULT**) { return E_NOTIMPL; }
HRESULT ComSimGroup::SetActiveState(DWORD, OPCHANDLE*, BOOL, HRESULT**) { return E_NOTIMPL; }
HRESULT ComSimGroup::SetClientHandles(DWORD, OPCHANDLE*, OPCHANDLE*, HRESULT**) { return E_NOTIMPL; }
HRESULT ComSimGroup::SetDatatypes(DWORD, OPCHANDLE*, VARTYPE*, HRESULT**) { return E_NOTIMPL; }
HRESULT ComSimGroup::CreateEnumerator(REFIID, IUnknown**) { return E_NOTIMPL; }

HRESULT ComSimGroup::Read(OPCDATASOURCE source, DWORD count, OPCHANDLE* handles, OPCITEMSTATE** states,
                          HRESULT** errors) {
  if (states == nullptr || errors == nullptr) return E_INVALIDARG;
  *states = nullptr;
  *errors = nullptr;
  if (count != 0 && handles == nullptr) return E_INVALIDARG;
  std::vector<opc::ItemState> itemStates;
  std::vector<opc::HRESULT> itemErrors;
  const std::vector<uint32_t> serverHandles(handles, handles + count);
  const HRESULT hr = group_->Read(static_cast<opc::DataSource>(source), serverHandles, itemStates, itemErrors);
  if (FAILED(hr)) return hr;
  *states = TaskArray<OPCITEMSTATE>(count);
  if (*states == nullptr || !GiveErrors(itemErrors, errors)) {
    CoTaskMemFree(std::exchange(*states, nullptr));
    return E_OUTOFMEMORY;
  }
  FILETIME now{};
  // One timestamp, taken at the time of the read, is stamped on every returned item.
  GetSystemTimeAsFileTime(&now);
  for (DWORD i = 0; i < count; ++i) {
    OPCITEMSTATE& state = (*states)[i];
    state.hClient = itemStates[i].clientHandle;
    state.ftTimeStamp = now;
    state.wQuality = itemStates[i].quality;
    state.wReserved = 0;
    // A value that cannot become a VARIANT only marks its own item with E_OUTOFMEMORY; the call's
    // result stays hr.
    if (!opc::com::ToComVariant(itemStates[i].value, state.vDataValue)) (*errors)[i] = E_OUTOFMEMORY;
  }
  return hr;
}

HRESULT ComSimGroup::Write(DWORD count, OPCHANDLE* handles, VARIANT* values, HRESULT** errors) {
  if (errors == nullptr) return E_INVALIDARG;
  *errors = nullptr;
  if (count != 0 && (handles == nullptr || values == nullptr)) return E_INVALIDARG;
  // Values of a kind the simulator does not carry are refused item by item; the rest are written.
  std::vector<opc::HRESULT> itemErrors(count, opc::OPC_E_BADTYPE);
  std::vector<uint32_t> writtenHandles;
  std::vector<Variant> writtenValues;
  std::vector<DWORD> positions;
  for (DWORD i = 0; i < count; ++i) {
    if (std::optional<Variant> value = opc::com::FromComVariant(values[i])) {
      writtenHandles.push_back(handles[i]);
      writtenValues.push_back(std::move(*value));
      positions.push_back(i);
    }
  }
  // Example: of three values, 0 and 2 convert and 1 does not; positions is {0, 2}, hr is S_FALSE,
  // the group's two results go to slots 0 and 2, and slot 1 keeps OPC_E_BADTYPE.
  HRESULT hr = positions.size() == count ? S_OK : S_FALSE;
  // When every value is refused, the group is never called and all items report OPC_E_BADTYPE.
  if (!positions.empty() || count == 0) {
    std::vector<opc::HRESULT> writtenErrors;
    const HRESULT written = group_->Write(writtenHandles, writtenValues, writtenErrors);
    if (FAILED(written)) return written;
    if (written == S_FALSE) hr = S_FALSE;
    for (size_t j = 0; j < positions.size(); ++j) itemErrors[positions[j]] = writtenErrors[j];
  }
  // The errors array is allocated last, after the group's write has already happened.
  return GiveErrors(itemErrors, errors) ? hr : E_OUTOFMEMORY;
}

HRESULT ComSimGroup::GetData(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT ComSimGroup::GetDataHere(FORMATETC*, STGMEDIUM*) { return E_NOTIMPL; }
HRESULT ComSimGroup::QueryGetData(FORMATETC*) { return E_NOTIMPL; }
HRESULT ComSimGroup::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) { return E_NOTIMPL; }
HRESULT ComSimGroup::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }
HRESULT ComSimGroup::EnumFormatEtc(DWORD, IEnumFORMATETC**) { return E_NOTIMPL; }
HRESULT ComSimGroup::EnumDAdvise(IEnumSTATDATA**) { return E_NOTIMPL; }

HRESULT ComSimGroup::DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) {
  if (connection == nullptr) return E_INVALIDARG;
  *connection = 0;
  if (format == nullptr || sink == nullptr) return E_INVALIDARG;
  // Only a global-memory medium is offered, which matches how ComSimAdviseSink delivers data.
  if ((format->tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
  // Adopt takes over a reference without adding one, so the client's borrowed pointer is given one
  // of its own first.
  sink->AddRef();
  auto simSink = std::make_shared<ComSimAdviseSink>(opc::com::ComPtr<IAdviseSink>::Adopt(sink), formats_);
  uint32_t made = 0;
  const HRESULT hr = group_->DAdvise(formats_.FromClipboard(format->cfFormat), advf, std::move(simSink), made);
  *connection = made;
  return hr;
}

// The connection number is the one that DAdvise returned, passed through unchanged.
HRESULT ComSimGroup::DUnadvise(DWORD connection) { return group_->DUnadvise(connection); }

}  // namespace velkaro::opcsim::com
