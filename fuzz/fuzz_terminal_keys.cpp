// SPDX-License-Identifier: MIT
// The terminal's key parser, fed the same bytes in one piece and cut into reads at fuzzed places:
// the keys do not depend on where the reads split (an unfinished sequence longer than the parser
// holds excepted), and no key puts a tab, a carriage return, a line feed or a zero byte into the
// line.
//
// Input: the first byte seeds the read lengths (1 to 16 bytes each); the rest are the bytes the
// terminal sends.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/terminal/key_parser.h"

namespace kryvon::fuzz {
namespace {

// Longer than the parser holds an unfinished sequence: such a run is cut where the reads split.
bool HasOverlongSequence(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '\x1b') continue;
    std::size_t run = 0;
    for (std::size_t next = at + 2;
         next < bytes.size() && bytes[next] >= 0x20 && bytes[next] <= 0x3f; ++next) {
      ++run;
    }
    if (run >= 60) return true;
  }
  return false;
}

std::vector<Key> KeysOf(TerminalKeyParser& parser) {
  std::vector<Key> keys;
  while (parser.HasKey()) keys.push_back(parser.TakeKey());
  return keys;
}

}  // namespace
}  // namespace kryvon::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kryvon;
  using namespace kryvon::fuzz;
  if (size < 1) return 0;
  unsigned seed = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TerminalKeyParser whole;
  whole.Feed(bytes);
  whole.Flush();
  const std::vector<Key> expected = KeysOf(whole);
  for (const Key& key : expected) CheckKeepsTheLineSafe(key);

  TerminalKeyParser split;
  std::vector<Key> got;
  for (std::size_t at = 0; at < bytes.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = 1 + (seed >> 16) % 16;
    split.Feed(bytes.substr(at, length));
    at += length;
    for (const Key& key : KeysOf(split)) got.push_back(key);
  }
  split.Flush();
  for (const Key& key : KeysOf(split)) got.push_back(key);
  for (const Key& key : got) CheckKeepsTheLineSafe(key);
  if (!HasOverlongSequence(bytes)) Check(got == expected, "the keys depend on where reads split");
  return 0;
}
