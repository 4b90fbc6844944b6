// An OPC group of a COM OPC DA server, as the gateway's opc::OpcGroup.
//
// Holds the group's IOPCItemMgt, IOPCSyncIO and IDataObject. Item IDs and access paths go to the
// server as UTF-16 from Windows-1251; values are converted by com_variant.h, and a value of a kind
// the gateway does not carry reads as VT_EMPTY with the item error OPC_E_BADTYPE. Every array the
// server returns is freed (CoTaskMemFree, blobs included) and every VARIANT cleared before a call
// returns. Results pass through FromComResult (com_result.h), so a lost server reads as
// RPC_E_DISCONNECTED. Must be used, and released, on the thread of the apartment that made it.
#pragma once

#include <memory>

#include "opc/com/com_ptr.h"
#include "opc/com/opc_da.h"
#include "opc/com/stream_formats.h"
#include "opc/opc_server.h"

namespace velkaro::opc::com {

class ComOpcGroup final : public OpcGroup {
 public:
  ComOpcGroup(ComPtr<IOPCItemMgt> itemMgt, ComPtr<IOPCSyncIO> syncIo, ComPtr<IDataObject> dataObject,
              const StreamFormats& formats);

  HRESULT AddItems(std::span<const ItemDef> items, std::vector<ItemResult>& results,
                   std::vector<HRESULT>& errors) override;
  HRESULT Read(DataSource source, std::span<const uint32_t> serverHandles, std::vector<ItemState>& states,
               std::vector<HRESULT>& errors) override;
  HRESULT Write(std::span<const uint32_t> serverHandles, std::span<const Variant> values,
                std::vector<HRESULT>& errors) override;
  HRESULT DAdvise(uint32_t format, uint32_t advf, std::shared_ptr<AdviseSink> sink, uint32_t& connection) override;
  HRESULT DUnadvise(uint32_t connection) override;

 private:
  const ComPtr<IOPCItemMgt> itemMgt_;
  const ComPtr<IOPCSyncIO> syncIo_;
  const ComPtr<IDataObject> dataObject_;
  const StreamFormats formats_;
};

}  // namespace velkaro::opc::com
