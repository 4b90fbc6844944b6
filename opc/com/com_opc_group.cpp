/*
 * Implements OpcGroup over a server's COM group interfaces. Each call first converts its arguments
 * into COM arrays, strings or VARIANTs, then makes one synchronous call. It copies the results out
 * only when the call succeeded, and frees every array, blob and VARIANT the server returned on
 * every path. Outputs are cleared at entry, so a failed call leaves them empty. DAdvise wraps the
 * caller's sink in a ComAdviseSink, which uses the same StreamFormats to map formats both ways.
 */
#include "opc/com/com_opc_group.h"

#include <string>

#include "base/text_encoding.h"
#include "opc/com/com_advise_sink.h"
#include "opc/com/com_result.h"
#include "opc/com/com_variant.h"

namespace velkaro::opc::com {

namespace {

// The error array a server returns, copied out and freed.
void TakeErrors(::HRESULT* comErrors, size_t count, std::vector<HRESULT>& errors) {
  // A null array leaves errors empty. CoTaskMemFree accepts null.
  if (comErrors != nullptr) errors.assign(comErrors, comErrors + count);
  CoTaskMemFree(comErrors);
}

// char16_t and wchar_t are both 16 bits on Windows, so the buffer is passed as it is.
LPWSTR Wide(std::u16string& text) { return reinterpret_cast<LPWSTR>(text.data()); }

}  // namespace

ComOpcGroup::ComOpcGroup(ComPtr<IOPCItemMgt> itemMgt, ComPtr<IOPCSyncIO> syncIo, ComPtr<IDataObject> dataObject,
                         const StreamFormats& formats)
    : itemMgt_(std::move(itemMgt)), syncIo_(std::move(syncIo)), dataObject_(std::move(dataObject)), formats_(formats) {}

HRESULT ComOpcGroup::AddItems(std::span<const ItemDef> items, std::vector<ItemResult>& results,
                              std::vector<HRESULT>& errors) {
  results.clear();
  errors.clear();
  // The definitions point into these strings, which therefore must not move during the call.
  std::vector<std::u16string> texts;
  // Reserving two strings per item means the emplacements never reallocate. A reallocation would
  // move short strings stored inline and leave earlier definitions pointing at freed bytes.
  texts.reserve(items.size() * 2);
  std::vector<OPCITEMDEF> definitions(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    definitions[i].szAccessPath = Wide(texts.emplace_back(Utf16From1251(items[i].accessPath)));
    definitions[i].szItemID = Wide(texts.emplace_back(Utf16From1251(items[i].itemId)));
    definitions[i].bActive = items[i].active ? TRUE : FALSE;
    definitions[i].hClient = items[i].clientHandle;
    definitions[i].vtRequestedDataType = items[i].requestedType;
  }
  OPCITEMRESULT* comResults = nullptr;
  ::HRESULT* comErrors = nullptr;
  const ::HRESULT hr = itemMgt_->AddItems(static_cast<DWORD>(items.size()), definitions.data(), &comResults, &comErrors);
  // The server may return the results array even when the call fails. Each item's blob is freed in
  // both cases, but results are filled only on success, and then include entries for items that
  // failed individually.
  if (comResults != nullptr) {
    if (SUCCEEDED(hr)) results.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      if (SUCCEEDED(hr))
        results.push_back({comResults[i].hServer, static_cast<VarType>(comResults[i].vtCanonicalDataType)});
      CoTaskMemFree(comResults[i].pBlob);
    }
  }
  CoTaskMemFree(comResults);
  if (SUCCEEDED(hr)) TakeErrors(comErrors, items.size(), errors);
  else CoTaskMemFree(comErrors);
  return FromComResult(hr);
}

HRESULT ComOpcGroup::Read(DataSource source, std::span<const uint32_t> serverHandles, std::vector<ItemState>& states,
                          std::vector<HRESULT>& errors) {
  states.clear();
  errors.clear();
  std::vector<OPCHANDLE> handles(serverHandles.begin(), serverHandles.end());
  OPCITEMSTATE* comStates = nullptr;
  ::HRESULT* comErrors = nullptr;
  const ::HRESULT hr = syncIo_->Read(static_cast<OPCDATASOURCE>(source), static_cast<DWORD>(handles.size()),
                                     handles.data(), &comStates, &comErrors);
  // Errors are taken before the states so that the loop below can overwrite an item's success
  // code.
  if (SUCCEEDED(hr)) TakeErrors(comErrors, handles.size(), errors);
  else CoTaskMemFree(comErrors);
  if (comStates != nullptr) {
    if (SUCCEEDED(hr)) states.resize(handles.size());
    for (size_t i = 0; i < handles.size(); ++i) {
      if (SUCCEEDED(hr)) {
        states[i].clientHandle = comStates[i].hClient;
        states[i].quality = comStates[i].wQuality;
        // A value FromComVariant cannot carry is left default. An item whose own result was
        // success is then given OPC_E_BADTYPE, while an item that already failed keeps its own
        // error. The bounds check covers a server that returned no error array.
        if (std::optional<Variant> value = FromComVariant(comStates[i].vDataValue)) {
          states[i].value = std::move(*value);
        } else if (i < errors.size() && Succeeded(errors[i])) {
          errors[i] = OPC_E_BADTYPE;
        }
      }
      // Each returned VARIANT is cleared whether or not the call succeeded.
      VariantClear(&comStates[i].vDataValue);
    }
  }
  CoTaskMemFree(comStates);
  return FromComResult(hr);
}

HRESULT ComOpcGroup::Write(std::span<const uint32_t> serverHandles, std::span<const Variant> values,
                           std::vector<HRESULT>& errors) {
  errors.clear();
  // Mismatched lengths are rejected before anything is converted or sent.
  if (serverHandles.size() != values.size()) return E_INVALIDARG;
  std::vector<OPCHANDLE> handles(serverHandles.begin(), serverHandles.end());
  std::vector<VARIANT> comValues(values.size());
  bool converted = true;
  // Putting converted last keeps every value converted even after a failure. The vector starts
  // zeroed (VT_EMPTY), so clearing an unconverted entry below does nothing.
  for (size_t i = 0; i < values.size(); ++i) converted = ToComVariant(values[i], comValues[i]) && converted;
  ::HRESULT hr = E_OUTOFMEMORY;
  if (converted) {
    ::HRESULT* comErrors = nullptr;
    hr = syncIo_->Write(static_cast<DWORD>(handles.size()), handles.data(), comValues.data(), &comErrors);
    if (SUCCEEDED(hr)) TakeErrors(comErrors, handles.size(), errors);
    else CoTaskMemFree(comErrors);
  }
  for (VARIANT& value : comValues) VariantClear(&value);
  return FromComResult(hr);
}

HRESULT ComOpcGroup::DAdvise(uint32_t format, uint32_t advf, std::shared_ptr<AdviseSink> sink, uint32_t& connection) {
  connection = 0;
  if (!sink) return E_INVALIDARG;
  // lindex -1 asks for all data, and TYMED_HGLOBAL is the only medium ComAdviseSink reads.
  FORMATETC formatEtc{formats_.ToClipboard(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  // A format with no clipboard mapping fails here, before any sink is made.
  if (formatEtc.cfFormat == 0) return DV_E_FORMATETC;
  // This reference is released when the method returns. If DAdvise succeeded, the data object
  // holds its own reference to the sink.
  const ComPtr<IAdviseSink> comSink = ComAdviseSink::Create(std::move(sink), formats_);
  DWORD comConnection = 0;
  const ::HRESULT hr = dataObject_->DAdvise(&formatEtc, advf, comSink.get(), &comConnection);
  // connection stays 0 on failure.
  if (SUCCEEDED(hr)) connection = comConnection;
  return FromComResult(hr);
}

HRESULT ComOpcGroup::DUnadvise(uint32_t connection) { return FromComResult(dataObject_->DUnadvise(connection)); }

}  // namespace velkaro::opc::com
