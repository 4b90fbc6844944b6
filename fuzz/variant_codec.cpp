// Fuzz target: a VARIANT in a block of outside bytes. The first two input bytes give the offset
// (little-endian, bits 0-14) and the VARIANT layout (bit 15: 24-byte VARIANTs), the rest is the
// block. Properties: a decoded VARIANT lies inside the block, and it encodes to EncodedVariantSize
// bytes that decode again to the same encoding.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "opc/variant_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkaro::opc;
  using velkaro::fuzz::FuzzCheck;
  if (size < 2) return 0;
  const size_t offset = data[0] | (size_t{data[1] & 0x7Fu} << 8);
  const VariantLayout layout = data[1] & 0x80 ? VariantLayout::Bits64 : VariantLayout::Bits32;
  const std::span<const uint8_t> block(data + 2, size - 2);
  const DecodedVariant decoded = DecodeVariant(block, offset, layout);
  if (!decoded.ok()) {
    FuzzCheck(decoded.value.isEmpty(), "a refused VARIANT reads as VT_EMPTY");
    return 0;
  }
  FuzzCheck(offset + VariantSize(layout) <= block.size(), "a decoded VARIANT lies inside the block");
  std::vector<uint8_t> encoded;
  AppendVariant(decoded.value, encoded, layout);
  FuzzCheck(encoded.size() == EncodedVariantSize(decoded.value, layout), "EncodedVariantSize tells the encoded length");
  const DecodedVariant again = DecodeVariant(encoded, 0, layout);
  FuzzCheck(again.ok(), "an encoded VARIANT decodes");
  std::vector<uint8_t> encodedAgain;
  AppendVariant(again.value, encodedAgain, layout);
  FuzzCheck(encodedAgain == encoded, "a VARIANT survives encoding and decoding");
  return 0;
}
