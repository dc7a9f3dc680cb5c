// SPDX-License-Identifier: MIT
#include "platform/text/codepage.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kryvon {
namespace {

// Code page 437 as the PC shows it: 1..31 and 127 are the graphic symbols, not controls.
constexpr std::array<char32_t, 256> kUnicodeFromCp437 = {
    // 0x00
    U'\u0020',
    U'\u263A',
    U'\u263B',
    U'\u2665',
    U'\u2666',
    U'\u2663',
    U'\u2660',
    U'\u2022',
    U'\u25D8',
    U'\u25CB',
    U'\u25D9',
    U'\u2642',
    U'\u2640',
    U'\u266A',
    U'\u266B',
    U'\u263C',
    // 0x10
    U'\u25BA',
    U'\u25C4',
    U'\u2195',
    U'\u203C',
    U'\u00B6',
    U'\u00A7',
    U'\u25AC',
    U'\u21A8',
    U'\u2191',
    U'\u2193',
    U'\u2192',
    U'\u2190',
    U'\u221F',
    U'\u2194',
    U'\u25B2',
    U'\u25BC',
    // 0x20..0x7F: ASCII, with the house at 0x7F
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'\u2302',
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

using Entry = std::pair<char32_t, std::uint8_t>;

// Every code except 0 (which shows as a blank and so shares U+0020 with 32), sorted by character.
constexpr std::array<Entry, 255> MakeReverseTable() {
  // Code 0 is left out because it shares U+0020 with code 32, so each character in the table has
  // one code and a space can never come back as 0. Indexes are shifted down by one: code 1 goes to
  // slot 0 and code 255 to slot 254.
  std::array<Entry, 255> table{};
  for (std::size_t code = 1; code < 256; ++code) {
    table[code - 1] = {kUnicodeFromCp437[code], static_cast<std::uint8_t>(code)};
  }
  // Pairs compare by character first, which gives the order the binary search in Cp437FromUnicode
  // depends on.
  std::sort(table.begin(), table.end());
  return table;
}

// Built at compile time from the forward table, so a change there carries over here without a
// second list to keep in step.
constexpr std::array<Entry, 255> kCp437FromUnicode = MakeReverseTable();

}  // namespace

char32_t UnicodeFromCp437(std::uint8_t byte) {
  // A byte can't exceed 255 and the table has 256 entries, so no range check is needed.
  return kUnicodeFromCp437[byte];
}

std::optional<std::uint8_t> Cp437FromUnicode(char32_t character) {
  // These characters equal their codes and skip the search. The range stops at 0x7E because code
  // 127 shows as U+2302: U+007F goes on to the search and finds nothing.
  if (character >= U'\u0020' && character <= U'\u007E') {
    return static_cast<std::uint8_t>(character);
  }
  // The search compares characters alone; the code is just carried along. U+00E9, for example,
  // finds the entry holding 0x82.
  const auto* found =
      std::lower_bound(kCp437FromUnicode.begin(), kCp437FromUnicode.end(), character,
                       [](const Entry& entry, char32_t key) { return entry.first < key; });
  // lower_bound stops at the first entry not below the key, which may be a larger neighbour:
  // U+20AC lands on U+2190 and gives nothing. The end test must come first, since a key above the
  // whole table leaves no entry to read.
  if (found == kCp437FromUnicode.end() || found->first != character) return std::nullopt;
  return found->second;
}

std::optional<std::uint8_t> TypedCharacterCode(char32_t character) {
  if (character < 0x20 || (character >= 0x7F && character < 0xA0)) return std::nullopt;
  const auto code = Cp437FromUnicode(character);
  // U+2022 is found as code 7 and is refused here, while U+2302 passes as 127.
  if (!code || *code < 32) return std::nullopt;
  return code;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Below 0x800 the shift leaves at most five bits, so the lead needs no mask: U+00E9 becomes C3
    // A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2588 becomes E2 96 88: the top four bits go in the lead, then six in each following byte.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Utf8Decoded DecodeUtf8(std::string_view bytes) {
  using Status = Utf8Decoded::Status;
  // Read without a size check, hence the rule that the text isn't empty. The cast keeps bytes from
  // 0x80 up from comparing as negative where char is signed.
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length = 0;
  char32_t character = 0;
  if (lead < 0x80) {
    return Utf8Decoded{Status::Character, lead, 1};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads C0 and C1 are left out because they could only spell characters below 0x80, so the
    // overlong test further down needs no two-byte case.
    length = 2;
    character = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07u;
  } else {
    // A length of 1 lets a caller step past the stray byte and try again at the next.
    return Utf8Decoded{Status::Invalid, 0, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Tested before the byte is read. The bytes up to here have all fitted, so the length is what
    // is present of the unfinished character.
    if (i >= bytes.size()) return Utf8Decoded{Status::Incomplete, 0, i};
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    // The length leaves out the byte that didn't fit, as it may start a character itself: for E2
    // 41 one byte is skipped and 'A' is decoded next.
    if ((byte & 0xC0) != 0x80) return Utf8Decoded{Status::Invalid, 0, i};
    character = (character << 6) | (byte & 0x3Fu);
  }
  // E0 80 AF, for example, adds up to 0x2F, which belongs in a single byte.
  const bool overlong = (length == 3 && character < 0x800) || (length == 4 && character < 0x10000);
  // Lead F4 can still pass the limit: F4 90 80 80 gives 0x110000. The sequence is complete by now,
  // so its whole length is skipped.
  if (overlong || character > 0x10FFFF) return Utf8Decoded{Status::Invalid, 0, length};
  return Utf8Decoded{Status::Character, character, length};
}

}  // namespace kryvon
