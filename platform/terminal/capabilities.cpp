// SPDX-License-Identifier: MIT
#include "platform/terminal/capabilities.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/stream_kind.h"

namespace kryvon {
namespace {

// The standard capabilities read, by their place in the compiled description.
constexpr int kGenericFlag = 6;     // gn: a generic type, to be named more precisely
constexpr int kHardCopyFlag = 7;    // hc: a printing terminal
constexpr int kColoursNumber = 13;  // colors
constexpr int kRepeatString = 121;  // rep
constexpr int kLegacyMagic = 0432;  // numbers of 16 bits
constexpr int kWideMagic = 01036;   // numbers of 32 bits
constexpr std::size_t kLargestEntry = 32768;

// What the program asks of a terminal description.
struct Description {
  std::vector<bool> flags;
  std::vector<int> numbers;                   // -1 absent, -2 cancelled
  std::vector<bool> strings;                  // present
  std::vector<std::string> extended_flags;    // the names of those set
  std::vector<std::string> extended_strings;  // the names of those present

  bool Flag(int index) const { return index < static_cast<int>(flags.size()) && flags[index]; }
  int Number(int index) const {
    return index < static_cast<int>(numbers.size()) ? numbers[index] : -1;
  }
  bool String(int index) const {
    return index < static_cast<int>(strings.size()) && strings[index];
  }
  static bool Named(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

// A compiled terminfo description (term(5)), read as the curses libraries read it: the standard
// capabilities by their place, the extended ones (RGB, Ss, BE...) by their names. A description
// cut short describes nothing; a string whose place lies past its table is absent.
class DescriptionReader {
 public:
  explicit DescriptionReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<Description> Read() {
    const int magic = Short();
    if (magic != kLegacyMagic && magic != kWideMagic) return std::nullopt;
    wide_ = magic == kWideMagic;
    const int names_size = Short(), flag_count = Short(), number_count = Short(),
              string_count = Short(), table_size = Short();
    if (names_size < 0 || flag_count < 0 || number_count < 0 || string_count < 0 || table_size < 0)
      return std::nullopt;
    Description description;
    at_ += names_size;
    for (int flag = 0; flag < flag_count; ++flag) description.flags.push_back(Byte() == 1);
    Align();
    for (int number = 0; number < number_count; ++number) description.numbers.push_back(Number());
    const std::vector<int> offsets = Shorts(string_count);
    const std::size_t table = at_;
    at_ += table_size;
    if (at_ > bytes_.size()) return std::nullopt;
    for (const int offset : offsets)
      description.strings.push_back(StringAt(table, table_size, offset).has_value());
    Align();
    // The extended capabilities, when their header is there, are there whole.
    if (at_ + 10 <= bytes_.size() && !ReadExtended(description)) return std::nullopt;
    return description;
  }

 private:
  // The value at the cursor, moved past it; -1 past the end.
  int Byte() { return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : -1; }
  int Short() {
    if (at_ + 2 > bytes_.size()) {
      at_ = bytes_.size() + 1;
      return -1;
    }
    const auto low = static_cast<std::uint8_t>(bytes_[at_]);
    const auto high = static_cast<std::uint8_t>(bytes_[at_ + 1]);
    at_ += 2;
    return static_cast<std::int16_t>(low | high << 8);
  }
  int Number() {
    if (!wide_) return Short();
    if (at_ + 4 > bytes_.size()) {
      at_ = bytes_.size() + 1;
      return -1;
    }
    std::uint32_t value = 0;
    for (int byte = 3; byte >= 0; --byte)
      value = value << 8 | static_cast<std::uint8_t>(bytes_[at_ + byte]);
    at_ += 4;
    return static_cast<std::int32_t>(value);
  }
  std::vector<int> Shorts(int count) {
    std::vector<int> values;
    for (int each = 0; each < count; ++each) values.push_back(Short());
    return values;
  }
  void Align() { at_ += at_ % 2; }

  // The string at `offset` of the table of `size` bytes at `table`; none when absent (-1),
  // cancelled (-2) or not ended inside the table.
  std::optional<std::string_view> StringAt(std::size_t table, std::size_t size, int offset) const {
    if (offset < 0 || static_cast<std::size_t>(offset) >= size || table + size > bytes_.size())
      return std::nullopt;
    const std::string_view in_table = bytes_.substr(table, size);
    const std::size_t end = in_table.find('\0', offset);
    if (end == std::string_view::npos) return std::nullopt;
    return in_table.substr(offset, end - offset);
  }

  // The extended capabilities: their values, then their names in one table after the strings.
  bool ReadExtended(Description& description) {
    const int flag_count = Short(), number_count = Short(), string_count = Short();
    Short();  // the table's count of items
    const int table_size = Short();
    if (flag_count < 0 || number_count < 0 || string_count < 0 || table_size < 0) return false;
    std::vector<bool> flags;
    for (int flag = 0; flag < flag_count; ++flag) flags.push_back(Byte() == 1);
    Align();
    for (int number = 0; number < number_count; ++number) Number();
    const std::vector<int> offsets = Shorts(2 * string_count + flag_count + number_count);
    const std::size_t table = at_;
    if (table + table_size > bytes_.size()) return false;
    // The names follow the values that are there, each with its ending zero.
    std::size_t names = 0;
    std::vector<bool> present;
    for (int string = 0; string < string_count; ++string) {
      const auto value = StringAt(table, table_size, offsets[string]);
      if (value) names += value->size() + 1;
      present.push_back(value.has_value());
    }
    if (names > static_cast<std::size_t>(table_size)) return true;
    auto name = [&](int item) {
      return StringAt(table + names, table_size - names, offsets[string_count + item]);
    };
    for (int flag = 0; flag < flag_count; ++flag) {
      const auto flag_name = name(flag);
      if (flag_name && flags[flag]) description.extended_flags.emplace_back(*flag_name);
    }
    for (int string = 0; string < string_count; ++string) {
      const auto string_name = name(flag_count + number_count + string);
      if (string_name && present[string]) description.extended_strings.emplace_back(*string_name);
    }
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool wide_ = false;
};

// The description of terminal type `name`; none where the curses libraries find none, or one
// they refuse to set up (a generic type, a printing terminal).
std::optional<Description> ReadDescription(const std::string& name) {
  const std::string path = TerminfoEntry(name);
  if (path.empty()) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(kLargestEntry, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  close(fd);
  bytes.resize(filled);
  std::optional<Description> description = DescriptionReader(bytes).Read();
  if (description && (description->Flag(kGenericFlag) || description->Flag(kHardCopyFlag)))
    return std::nullopt;
  return description;
}

}  // namespace

TerminalCapabilities ReadCapabilities(const char* term, std::string_view colour_term) {
  TerminalCapabilities capabilities;
  const std::string name = term != nullptr ? term : "";
  capabilities.linux_console = name.starts_with("linux");
  const std::optional<Description> description = ReadDescription(name);
  if (!description) {
    capabilities.colours = ColourDepth::None;
    capabilities.cursor_shape = capabilities.linux_console;
    capabilities.bracketed_paste = false;
    return capabilities;
  }
  const int colours = description->Number(kColoursNumber);
  const bool rgb = Description::Named(description->extended_flags, "RGB");
  const bool true_colour = colour_term == "truecolor" || colour_term == "24bit";
  if (colours < 8) {
    capabilities.colours = ColourDepth::None;
  } else if (true_colour || rgb) {
    capabilities.colours = ColourDepth::Direct;
  } else if (colours >= 256) {
    capabilities.colours = ColourDepth::Palette256;
  } else if (colours >= 16) {
    capabilities.colours = ColourDepth::Sixteen;
  } else {
    capabilities.colours = ColourDepth::Eight;
  }
  capabilities.cursor_shape =
      capabilities.linux_console || Description::Named(description->extended_strings, "Ss");
  capabilities.bracketed_paste = Description::Named(description->extended_strings, "BE") &&
                                 Description::Named(description->extended_strings, "BD");
  capabilities.repeat = description->String(kRepeatString);
  return capabilities;
}

const TerminalCapabilities& ThisTerminal() {
  static const TerminalCapabilities terminal = [] {
    const char* colour_term = std::getenv("COLORTERM");
    return ReadCapabilities(std::getenv("TERM"), colour_term != nullptr ? colour_term : "");
  }();
  return terminal;
}

}  // namespace kryvon
