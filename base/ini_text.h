// The text of an INI file and the operations on it, without any file access: the line grammar,
// lookups with the Windows profile rules, and the edit that a key write makes.
//
// Grammar, per line (a line ends with LF; a CR before it belongs to the line end):
// - blank: only blanks (space, tab, vertical tab, form feed);
// - comment: first non-blank character ';';
// - section header: first non-blank character '[' and a later ']'; the name lies between '['
//   and the last ']' of the line;
// - key line: any other line holding '='; the key lies before the first '=', the value after it;
// - any other line is kept but means nothing.
// Blanks around section names, keys and values are not part of them. Section names and keys
// are compared without regard to case (ASCII and Windows-1251 Cyrillic, see SameText1251).
// Lines before the first section header belong to no section. When a section name occurs
// twice, the first occurrence is the section; when a key occurs twice in it, the first wins.
// A key line whose key is empty ("=value") is ignored.
//
// No length limits: values of any length and sections of any size are read in full (the
// Windows reader stops a value at 2047 characters and a whole-section read at 16,384 bytes of
// key names; channel sections of hundreds of thousands of entries rely on reading in full).
//
// All functions are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::ini {

// text without the blanks (space, tab, vertical tab, form feed) around it, as names and values
// are read.
std::string_view Trim(std::string_view text);

// The value of key in section; no value when the section or the key is missing. A key that
// stands with nothing after "=" gives the empty text.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key);

// Every key line of the section in file order, as "key=value", where value is what FindValue
// gives for that key (so a repeated key carries the value of its first occurrence). Empty
// when the section is missing.
std::vector<std::string> SectionEntries(std::string_view text, std::string_view section);

// The text after writing value under key in section: the value is replaced where the key
// stands (every other byte of the line kept); else the line "key=value" is added after the
// last non-blank, non-comment line of the section; else the section is added at the end of
// the text, after a blank line. Every other line stays byte for byte, except that a last line
// ended by a lone CR gets its LF before a line is added after it. New lines end like the
// text's first line (CR LF or LF; LF for a text without line ends). Blanks around value are
// not stored, since no reader would see them. The caller ensures that section and key have no
// blanks around them, that section holds no ']' and no line break, key no '=' and no line
// break, value no line break.
std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

// An integer as the profile reader converts it: optional blanks and sign, then decimal digits,
// or hexadecimal digits after "0x", "0X" or "$"; blanks after the number are allowed. Decimal
// numbers must fit a signed 32-bit integer; hexadecimal ones up to FFFFFFFF are taken as
// their 32-bit two's complement ("$FFFFFFFF" is -1). No value for anything else.
std::optional<int32_t> ParseInteger(std::string_view text);

}  // namespace velkaro::ini
