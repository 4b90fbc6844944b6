// The clipboard formats of the OPC data streams as this Windows session numbers them.
//
// Windows gives each format name ("OPCSTMFORMATDATA", "OPCSTMFORMATDATATIME",
// "OPCSTMFORMATWRITECOMPLETE") its number when it is first registered, so the number differs from
// session to session; the OPC server interface of opc/opc_server.h names the formats with fixed
// constants (opc::StreamFormat). Register() registers the three names once, at program start, and
// the object translates between the two numberings. Plain value; any thread may use it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace velkaro::opc::com {

class StreamFormats {
 public:
  // Registers the three names; empty when Windows refused one of them.
  static std::optional<StreamFormats> Register();

  // The session's format for an opc::StreamFormat constant; 0 for any other value.
  CLIPFORMAT ToClipboard(uint32_t opcFormat) const;
  // The opc::StreamFormat constant of a session format; 0 for a format other than the three.
  uint32_t FromClipboard(CLIPFORMAT format) const;

 private:
  CLIPFORMAT data_ = 0;
  CLIPFORMAT dataTime_ = 0;
  CLIPFORMAT writeComplete_ = 0;
};

}  // namespace velkaro::opc::com
