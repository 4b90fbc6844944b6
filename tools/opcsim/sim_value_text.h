// Values and items as the simulator's command line reads and prints them.
//
// Text on the command line and in the output is UTF-8. Item IDs travel as Windows-1251 and text
// values as UTF-16, as the gateway holds them (base/text_encoding.h); characters without a
// Windows-1251 form become '?'.
//
// Type names: r8 r4 i1 i2 i4 i8 ui1 ui2 ui4 ui8 bool str for values that can be set; empty, null,
// cy, date and error are only printed. Plain functions; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/variant.h"
#include "opc/hresult.h"

namespace velkaro::opcsim {

// The value written as text, as the given type (nullopt: a decimal number is r8, anything else
// str). Integers are decimal or 0x hexadecimal and must fit the type; bool is true, false, 1 or 0.
// On failure error says why (English) and the result is empty.
[[nodiscard]] std::optional<Variant> ParseValue(std::string_view utf8, std::optional<std::string_view> typeName,
                                  std::string& error);

bool IsSettableTypeName(std::string_view typeName);
std::string_view TypeName(VarType type);

// The value as it is printed: numbers in shortest round-trip form, bool as true/false, text in
// double quotes, error codes in hex.
std::string ValueText(const Variant& value);

// One item as get, dump and watch print it: `ITEM = VALUE (TYPE, quality 0xQQ)`, with the item
// ID (Windows-1251) printed as UTF-8.
std::string ItemLine(const std::string& itemId1251, uint16_t quality, const Variant& value);

// An unsigned integer, decimal or 0x hexadecimal, whole text, at most max.
std::optional<uint64_t> ParseUnsigned(std::string_view text, uint64_t max);

// A result as the control commands report it: 0xHHHHHHHH, with its meaning in parentheses when
// it is one of the common refusals.
std::string HresultText(opc::HRESULT hr);

}  // namespace velkaro::opcsim
