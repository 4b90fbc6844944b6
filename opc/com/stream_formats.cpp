/*
 * Register stores the three numbers Windows gives this session; the two translations only compare
 * against them, and every value they do not recognise maps to 0.
 */
#include "opc/com/stream_formats.h"

#include "opc/opc_server.h"

namespace velkaro::opc::com {

std::optional<StreamFormats> StreamFormats::Register() {
  StreamFormats formats;
  formats.data_ = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"OPCSTMFORMATDATA"));
  formats.dataTime_ = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"OPCSTMFORMATDATATIME"));
  formats.writeComplete_ = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"OPCSTMFORMATWRITECOMPLETE"));
  // RegisterClipboardFormatW returns 0 on failure; one failed name discards the whole set.
  if (formats.data_ == 0 || formats.dataTime_ == 0 || formats.writeComplete_ == 0) return std::nullopt;
  return formats;
}

CLIPFORMAT StreamFormats::ToClipboard(uint32_t opcFormat) const {
  switch (opcFormat) {
    case cfOpcStmFormatData: return data_;
    case cfOpcStmFormatDataTime: return dataTime_;
    case cfOpcStmFormatWriteComplete: return writeComplete_;
    default: return 0;
  }
}

uint32_t StreamFormats::FromClipboard(CLIPFORMAT format) const {
  // 0 is checked first so it never matches a field left 0 in an object not made by Register.
  if (format == 0) return 0;
  if (format == data_) return cfOpcStmFormatData;
  if (format == dataTime_) return cfOpcStmFormatDataTime;
  if (format == writeComplete_) return cfOpcStmFormatWriteComplete;
  return 0;
}

}  // namespace velkaro::opc::com
