#include "vornik/platform/foundation/PropertyListSerialization.h"

#include <plist/plist.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <variant>
#include <locale.h>
#include <vector>

#include "vornik/platform/foundation/PropertyListTree.h"
#include "vornik/platform/foundation/Throwable.h"

namespace vornik::platform {
namespace detail {
namespace {

// libplist formats and parses reals with the C library, which follows the thread's locale: a
// locale whose decimal separator is a comma would write "1,5" and read "1.5" as 1. Every libplist
// call that reads or writes numbers runs under this guard.
class CNumericLocale {
 public:
  CNumericLocale() : previous_(::uselocale(cLocale())) {}
  ~CNumericLocale() { ::uselocale(previous_); }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  static locale_t cLocale() {
    // Created once and kept for the life of the process.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
  }
  locale_t previous_;
};

std::size_t countOccurrences(std::string_view text, std::string_view pattern) {
  std::size_t count = 0;
  for (auto at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + pattern.size())) {
    ++count;
  }
  return count;
}

// libplist and the code here read, copy, write and free trees recursively, and a file nested deeply
// enough would overflow the stack: files nesting deeper than this are refused (XML before libplist
// sees it).
constexpr std::size_t kMaximumNesting = 512;

// Whether the XML's arrays and dictionaries nest at most kMaximumNesting deep. Tags inside comments
// count as well, which only errs towards refusing a file.
bool xmlNestingWithinBound(std::string_view xml) {
  std::size_t depth = 0;
  for (auto at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    const std::string_view tag = xml.substr(at + 1);
    if (tag.starts_with("/array") || tag.starts_with("/dict")) {
      if (depth > 0) --depth;
    } else if (tag.starts_with("array") || tag.starts_with("dict")) {
      const auto end = xml.find('>', at);
      if (end == std::string_view::npos) return true;  // unterminated: the parser refuses it
      if (xml[end - 1] != '/' && ++depth > kMaximumNesting) return false;
    }
  }
  return true;
}

// ---- XML, read through libplist.

// libplist keeps integers as 64 bits and marks, invisibly to its API, those above the signed
// range; its XML writer prints them unsigned. A node whose signed reading is negative is thus
// either a real negative number or one of those.
bool isNegativeInteger(plist_t node) {
  plist_t single = plist_copy(node);
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(single, &xml, &length);
  plist_free(single);
  if (xml == nullptr) return false;
  const bool negative = std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
  plist_to_xml_free(xml);
  return negative;
}

std::string takeText(char* text) {
  std::string value(text == nullptr ? "" : text);
  std::free(text);
  return value;
}

// Converts a libplist tree (nesting already bounded) into ours; nothing for texts that are not
// UTF-8 or kinds a file cannot hold. `entries` counts the dictionary entries seen.
std::optional<PlistNode> fromLibplist(plist_t node, std::size_t& entries) {
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return PlistNode{value != 0};
    }
    case PLIST_UINT: {
      std::uint64_t raw = 0;
      plist_get_uint_val(node, &raw);
      if (static_cast<std::int64_t>(raw) < 0 && !isNegativeInteger(node)) return PlistNode{PlistUnsigned{raw}};
      return PlistNode{static_cast<std::int64_t>(raw)};
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return PlistNode{value};
    }
    case PLIST_STRING: {
      char* text = nullptr;
      plist_get_string_val(node, &text);
      std::string value = takeText(text);
      if (!isValidUtf8(value)) return std::nullopt;
      return PlistNode{std::move(value)};
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      Data value(bytes, bytes == nullptr ? 0 : static_cast<std::size_t>(length));
      std::free(bytes);
      return PlistNode{std::move(value)};
    }
    case PLIST_DATE: {
      std::int32_t seconds = 0;
      std::int32_t microseconds = 0;
      plist_get_date_val(node, &seconds, &microseconds);
      return PlistNode{PlistDate{seconds + microseconds / 1e6}};
    }
    case PLIST_UID: {
      std::uint64_t value = 0;
      plist_get_uid_val(node, &value);
      return PlistNode{PlistUid{value}};
    }
    case PLIST_ARRAY: {
      PlistArray array;
      const std::uint32_t size = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < size; ++i) {
        auto item = fromLibplist(plist_array_get_item(node, i), entries);
        if (!item) return std::nullopt;
        array.push_back(std::move(*item));
      }
      return PlistNode{std::move(array)};
    }
    case PLIST_DICT: {
      PlistDictionary dictionary;
      plist_dict_iter iterator = nullptr;
      plist_dict_new_iter(node, &iterator);
      for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &rawKey, &value);
        if (value == nullptr) {
          std::free(rawKey);
          break;
        }
        std::string key = takeText(rawKey);
        auto child = fromLibplist(value, entries);
        if (!child || !isValidUtf8(key)) {
          std::free(iterator);
          return std::nullopt;
        }
        ++entries;
        dictionary.insert_or_assign(std::move(key), std::move(*child));
      }
      std::free(iterator);
      return PlistNode{std::move(dictionary)};
    }
    default:
      return std::nullopt;
  }
}

std::optional<PlistDictionary> parseXml(std::string_view bytes) {
  // XML cannot carry NUL; libplist would keep it inside a text.
  if (bytes.find('\0') != std::string_view::npos || !xmlNestingWithinBound(bytes)) return std::nullopt;
  plist_t parsed = nullptr;
  {
    CNumericLocale locale;
    plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
  }
  // A failed parse answers no tree; there is no error code to read.
  if (parsed == nullptr) return std::nullopt;
  std::size_t entries = 0;
  auto root = plist_get_node_type(parsed) == PLIST_DICT ? fromLibplist(parsed, entries) : std::nullopt;
  plist_free(parsed);
  if (!root) return std::nullopt;
  // The XML reader drops a key without a value, and the first of two equal keys, silently: a file
  // that lost entries that way is not taken as valid.
  const std::size_t keyTags = countOccurrences(bytes, "<key>") + countOccurrences(bytes, "<key/>");
  if (entries != keyTags) return std::nullopt;
  return std::get<PlistDictionary>(std::move(root->value));
}

// ---- UTF-8 and UTF-16.

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// Decodes the code points of valid UTF-8; false at the first invalid sequence.
template <typename Visit>
bool forEachCodePoint(std::string_view text, Visit&& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    std::uint32_t code;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
      code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - at < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    visit(code);
    at += length;
  }
  return true;
}

// ---- The binary format ("bplist00").

constexpr std::size_t kHeader = 8;
constexpr std::size_t kTrailer = 32;

std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

double readDouble(std::string_view bytes, std::size_t at, std::size_t size) {
  const std::uint64_t raw = readBigEndian(bytes, at, size);
  if (size == 4) {
    float value;
    const auto narrow = static_cast<std::uint32_t>(raw);
    std::memcpy(&value, &narrow, sizeof value);
    return value;
  }
  double value;
  std::memcpy(&value, &raw, sizeof value);
  return value;
}

// Reads a binary property list object by object. Every offset, length and reference is checked
// against the file before it is used; nesting and the total number of nodes are bounded, so that
// neither a deep file nor objects shared many times over can exhaust the stack or memory.
class BinaryReader {
 public:
  explicit BinaryReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<PlistDictionary> read() {
    if (bytes_.size() < kHeader + kTrailer || bytes_.substr(0, kHeader) != "bplist00") return std::nullopt;
    const std::size_t trailer = bytes_.size() - kTrailer;
    offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
    referenceSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
    const std::uint64_t objects = readBigEndian(bytes_, trailer + 8, 8);
    const std::uint64_t top = readBigEndian(bytes_, trailer + 16, 8);
    table_ = readBigEndian(bytes_, trailer + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8 || table_ < kHeader ||
        table_ > trailer || objects == 0 || objects > (trailer - table_) / offsetSize_ || top >= objects) {
      return std::nullopt;
    }
    objectCount_ = objects;
    // A tree without shared objects has fewer nodes than the file has bytes.
    nodeBudget_ = bytes_.size();
    visiting_.assign(static_cast<std::size_t>(objects), false);
    auto root = object(top, 0);
    if (!root) return std::nullopt;
    auto* dictionary = std::get_if<PlistDictionary>(&root->value);
    if (dictionary == nullptr) return std::nullopt;
    return std::move(*dictionary);
  }

 private:
  // Start of the object `index`, or nothing when it lies outside the object area.
  std::optional<std::size_t> offsetOf(std::uint64_t index) const {
    const std::uint64_t offset = readBigEndian(bytes_, static_cast<std::size_t>(table_ + index * offsetSize_), offsetSize_);
    if (offset < kHeader || offset >= table_) return std::nullopt;
    return static_cast<std::size_t>(offset);
  }

  // Whether `size` bytes from `at` lie before the offset table.
  bool fits(std::size_t at, std::uint64_t size) const { return at <= table_ && size <= table_ - at; }

  // The element count of a marker whose low nibble is a count, or 15 followed by an integer.
  // Advances `at` past the count.
  std::optional<std::uint64_t> count(std::size_t& at, unsigned nibble) const {
    if (nibble != 0xf) return nibble;
    if (!fits(at, 1)) return std::nullopt;
    const auto marker = static_cast<unsigned char>(bytes_[at]);
    if ((marker >> 4) != 0x1 || (marker & 0xf) > 3) return std::nullopt;
    const std::size_t size = std::size_t{1} << (marker & 0xf);
    if (!fits(at + 1, size)) return std::nullopt;
    const std::uint64_t value = readBigEndian(bytes_, at + 1, size);
    at += 1 + size;
    return value;
  }

  std::optional<std::uint64_t> reference(std::size_t at) const {
    const std::uint64_t index = readBigEndian(bytes_, at, referenceSize_);
    if (index >= objectCount_) return std::nullopt;
    return index;
  }

  std::optional<PlistNode> object(std::uint64_t index, std::size_t depth) {
    if (nodeBudget_ == 0) return std::nullopt;
    --nodeBudget_;
    const auto start = offsetOf(index);
    if (!start) return std::nullopt;
    std::size_t at = *start;
    const auto marker = static_cast<unsigned char>(bytes_[at++]);
    const unsigned kind = marker >> 4;
    const unsigned nibble = marker & 0xf;
    switch (kind) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) return PlistNode{marker == 0x09};
        return std::nullopt;
      case 0x1: {
        if (nibble > 4) return std::nullopt;
        const std::size_t size = std::size_t{1} << nibble;
        if (!fits(at, size)) return std::nullopt;
        if (size == 16) {
          // 128 bits: only the 64-bit values that other writers spell this way.
          const std::uint64_t high = readBigEndian(bytes_, at, 8);
          const std::uint64_t low = readBigEndian(bytes_, at + 8, 8);
          if (high == 0) {
            if (static_cast<std::int64_t>(low) < 0) return PlistNode{PlistUnsigned{low}};
            return PlistNode{static_cast<std::int64_t>(low)};
          }
          if (high == ~std::uint64_t{0} && static_cast<std::int64_t>(low) < 0) {
            return PlistNode{static_cast<std::int64_t>(low)};
          }
          return std::nullopt;
        }
        // 1, 2 and 4 bytes are unsigned; 8 bytes are signed.
        return PlistNode{static_cast<std::int64_t>(readBigEndian(bytes_, at, size))};
      }
      case 0x2: {
        if (nibble != 2 && nibble != 3) return std::nullopt;
        const std::size_t size = std::size_t{1} << nibble;
        if (!fits(at, size)) return std::nullopt;
        return PlistNode{readDouble(bytes_, at, size)};
      }
      case 0x3:
        if (marker != 0x33 || !fits(at, 8)) return std::nullopt;
        return PlistNode{PlistDate{readDouble(bytes_, at, 8)}};
      case 0x4: {
        const auto length = count(at, nibble);
        if (!length || !fits(at, *length)) return std::nullopt;
        return PlistNode{Data(bytes_.data() + at, static_cast<std::size_t>(*length))};
      }
      case 0x5: {
        const auto length = count(at, nibble);
        if (!length || !fits(at, *length)) return std::nullopt;
        const auto text = bytes_.substr(at, static_cast<std::size_t>(*length));
        for (const char c : text) {
          if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        }
        return PlistNode{std::string(text)};
      }
      case 0x6: {
        const auto units = count(at, nibble);
        if (!units || *units > table_ || !fits(at, *units * 2)) return std::nullopt;
        auto text = utf16(at, static_cast<std::size_t>(*units));
        if (!text) return std::nullopt;
        return PlistNode{std::move(*text)};
      }
      case 0x8:
        if (!fits(at, nibble + 1u) || nibble > 7) return std::nullopt;
        return PlistNode{PlistUid{readBigEndian(bytes_, at, nibble + 1u)}};
      case 0xA:
      case 0xD:
        return container(index, kind == 0xD, at, nibble, depth);
      default:
        return std::nullopt;
    }
  }

  std::optional<std::string> utf16(std::size_t at, std::size_t units) const {
    std::string text;
    for (std::size_t i = 0; i < units; ++i) {
      std::uint32_t code = static_cast<std::uint32_t>(readBigEndian(bytes_, at + 2 * i, 2));
      if (code >= 0xdc00 && code <= 0xdfff) return std::nullopt;
      if (code >= 0xd800 && code <= 0xdbff) {
        if (++i == units) return std::nullopt;
        const auto low = static_cast<std::uint32_t>(readBigEndian(bytes_, at + 2 * i, 2));
        if (low < 0xdc00 || low > 0xdfff) return std::nullopt;
        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
      }
      appendUtf8(text, code);
    }
    return text;
  }

  std::optional<PlistNode> container(std::uint64_t index, bool isDictionary, std::size_t at, unsigned nibble,
                                     std::size_t depth) {
    if (depth >= kMaximumNesting || visiting_[static_cast<std::size_t>(index)]) return std::nullopt;
    const auto size = count(at, nibble);
    const std::uint64_t references = isDictionary && size ? *size * 2 : size.value_or(0);
    if (!size || *size > table_ || !fits(at, references * referenceSize_)) return std::nullopt;
    visiting_[static_cast<std::size_t>(index)] = true;
    std::optional<PlistNode> result;
    if (isDictionary) {
      PlistDictionary dictionary;
      bool ok = true;
      for (std::uint64_t i = 0; ok && i < *size; ++i) {
        const auto keyIndex = reference(at + static_cast<std::size_t>(i) * referenceSize_);
        const auto valueIndex = reference(at + static_cast<std::size_t>(*size + i) * referenceSize_);
        std::optional<PlistNode> key = keyIndex ? object(*keyIndex, depth + 1) : std::nullopt;
        std::optional<PlistNode> value = valueIndex && key ? object(*valueIndex, depth + 1) : std::nullopt;
        auto* text = key ? std::get_if<std::string>(&key->value) : nullptr;
        // Keys are texts, each once.
        ok = text != nullptr && value && dictionary.emplace(std::move(*text), std::move(*value)).second;
      }
      if (ok) result = PlistNode{std::move(dictionary)};
    } else {
      PlistArray array;
      bool ok = true;
      for (std::uint64_t i = 0; ok && i < *size; ++i) {
        const auto itemIndex = reference(at + static_cast<std::size_t>(i) * referenceSize_);
        auto item = itemIndex ? object(*itemIndex, depth + 1) : std::nullopt;
        ok = item.has_value();
        if (ok) array.push_back(std::move(*item));
      }
      if (ok) result = PlistNode{std::move(array)};
    }
    visiting_[static_cast<std::size_t>(index)] = false;
    return result;
  }

  std::string_view bytes_;
  std::size_t offsetSize_ = 0;
  std::size_t referenceSize_ = 0;
  std::uint64_t objectCount_ = 0;
  std::uint64_t table_ = 0;
  std::size_t nodeBudget_ = 0;
  std::vector<bool> visiting_;
};

void appendBigEndian(std::string& out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = size; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::size_t bytesFor(std::uint64_t value) {
  if (value <= 0xff) return 1;
  if (value <= 0xffff) return 2;
  if (value <= 0xffffffff) return 4;
  return 8;
}

// Writes every node as its own object, in depth-first order; the root is object 0.
class BinaryWriter {
 public:
  std::string write(const PlistDictionary& root) {
    const std::size_t objects = countObjects(root) + 1;
    referenceSize_ = bytesFor(objects - 1);
    out_ = "bplist00";
    offsets_.reserve(objects);
    writeDictionary(root);
    const std::uint64_t table = out_.size();
    const std::size_t offsetSize = bytesFor(offsets_.empty() ? 0 : offsets_.back());
    for (const auto offset : offsets_) appendBigEndian(out_, offset, offsetSize);
    out_.append(6, '\0');
    out_ += static_cast<char>(offsetSize);
    out_ += static_cast<char>(referenceSize_);
    appendBigEndian(out_, offsets_.size(), 8);
    appendBigEndian(out_, 0, 8);
    appendBigEndian(out_, table, 8);
    return std::move(out_);
  }

 private:
  static std::size_t countObjects(const PlistDictionary& dictionary) {
    std::size_t count = 0;
    for (const auto& [key, node] : dictionary) count += 1 + countObjects(node);
    return count;
  }
  static std::size_t countObjects(const PlistNode& node) {
    std::size_t count = 1;
    if (const auto* array = std::get_if<PlistArray>(&node.value)) {
      for (const auto& item : *array) count += countObjects(item);
    } else if (const auto* dictionary = std::get_if<PlistDictionary>(&node.value)) {
      count += countObjects(*dictionary);
    }
    return count;
  }

  void marker(unsigned kind, std::uint64_t length) {
    if (length < 15) {
      out_ += static_cast<char>((kind << 4) | length);
      return;
    }
    out_ += static_cast<char>((kind << 4) | 0xf);
    const std::size_t size = bytesFor(length);
    out_ += static_cast<char>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3));
    appendBigEndian(out_, length, size);
  }

  void writeText(const std::string& text) {
    offsets_.push_back(out_.size());
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      marker(0x5, text.size());
      out_ += text;
      return;
    }
    std::string units;
    forEachCodePoint(text, [&](std::uint32_t code) {
      if (code >= 0x10000) {
        code -= 0x10000;
        appendBigEndian(units, 0xd800 + (code >> 10), 2);
        appendBigEndian(units, 0xdc00 + (code & 0x3ff), 2);
      } else {
        appendBigEndian(units, code, 2);
      }
    });
    marker(0x6, units.size() / 2);
    out_ += units;
  }

  void writeInteger(std::uint64_t value, std::size_t size) {
    out_ += static_cast<char>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : 4));
    appendBigEndian(out_, value, size);
  }

  void writeDouble(unsigned marker, double value) {
    std::uint64_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    out_ += static_cast<char>(marker);
    appendBigEndian(out_, raw, 8);
  }

  // Writes the node's object and the objects below it.
  void writeNode(const PlistNode& node) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            writeText(value);
          } else if constexpr (std::is_same_v<T, PlistDictionary>) {
            writeDictionary(value);
          } else if constexpr (std::is_same_v<T, PlistArray>) {
            offsets_.push_back(out_.size());
            const std::size_t at = reserveReferences(0xA, value.size());
            for (std::size_t i = 0; i < value.size(); ++i) {
              setReference(at, i, offsets_.size());
              writeNode(value[i]);
            }
          } else {
            offsets_.push_back(out_.size());
            if constexpr (std::is_same_v<T, Data>) {
              marker(0x4, value.length());
              out_.append(reinterpret_cast<const char*>(value.bytes()), value.length());
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
              if (value < 0) {
                writeInteger(static_cast<std::uint64_t>(value), 8);
              } else {
                const std::size_t size = bytesFor(static_cast<std::uint64_t>(value));
                writeInteger(static_cast<std::uint64_t>(value), size);
              }
            } else if constexpr (std::is_same_v<T, PlistUnsigned>) {
              out_ += '\x14';
              appendBigEndian(out_, 0, 8);
              appendBigEndian(out_, value.value, 8);
            } else if constexpr (std::is_same_v<T, double>) {
              writeDouble(0x23, value);
            } else if constexpr (std::is_same_v<T, bool>) {
              out_ += value ? '\x09' : '\x08';
            } else if constexpr (std::is_same_v<T, PlistDate>) {
              writeDouble(0x33, value.seconds);
            } else if constexpr (std::is_same_v<T, PlistUid>) {
              const std::size_t size = bytesFor(value.value);
              out_ += static_cast<char>(0x80 | (size - 1));
              appendBigEndian(out_, value.value, size);
            }
          }
        },
        node.value);
  }

  void writeDictionary(const PlistDictionary& dictionary) {
    offsets_.push_back(out_.size());
    const std::size_t at = reserveReferences(0xD, dictionary.size() * 2);
    std::size_t i = 0;
    for (const auto& [key, node] : dictionary) {
      setReference(at, i, offsets_.size());
      writeText(key);
      setReference(at, dictionary.size() + i, offsets_.size());
      writeNode(node);
      ++i;
    }
  }

  // Writes a container's marker (with its element count) and room for `references` references;
  // answers where the references start.
  std::size_t reserveReferences(unsigned kind, std::size_t references) {
    marker(kind, kind == 0xD ? references / 2 : references);
    const std::size_t at = out_.size();
    out_.append(references * referenceSize_, '\0');
    return at;
  }

  void setReference(std::size_t at, std::size_t slot, std::size_t object) {
    for (std::size_t i = 0; i < referenceSize_; ++i) {
      out_[at + slot * referenceSize_ + i] = static_cast<char>((object >> (8 * (referenceSize_ - 1 - i))) & 0xff);
    }
  }

  std::string out_;
  std::vector<std::uint64_t> offsets_;
  std::size_t referenceSize_ = 1;
};

}  // namespace

bool isValidUtf8(std::string_view text) {
  return forEachCodePoint(text, [](std::uint32_t) {});
}

std::optional<PlistDictionary> parsePlistDictionary(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  if (bytes.starts_with("bplist")) return BinaryReader(bytes).read();
  return parseXml(bytes);
}

std::string serializeBinaryPlist(const PlistDictionary& dictionary) { return BinaryWriter().write(dictionary); }

std::optional<PropertyListValue> plistValue(const PlistNode& node) {
  return std::visit(
      [](const auto& value) -> std::optional<PropertyListValue> {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Data> || std::is_same_v<T, std::int64_t> ||
                      std::is_same_v<T, double> || std::is_same_v<T, bool>) {
          return PropertyListValue(value);
        } else {
          return std::nullopt;
        }
      },
      node.value);
}

PlistNode newPlistNode(const PropertyListValue& value) {
  if (const auto* text = std::get_if<std::string>(&value); text != nullptr && !isValidUtf8(*text)) {
    throw InvalidArgumentException("a property-list text must be valid UTF-8");
  }
  return std::visit([](const auto& v) { return PlistNode{v}; }, value);
}

}  // namespace detail

std::optional<PropertyListDictionary> PropertyListSerialization::dictionaryWithData(std::string_view bytes) {
  const auto tree = detail::parsePlistDictionary(bytes);
  if (!tree) return std::nullopt;
  PropertyListDictionary dictionary;
  for (const auto& [key, node] : *tree) {
    if (auto value = detail::plistValue(node)) dictionary.emplace_hint(dictionary.end(), key, std::move(*value));
  }
  return dictionary;
}

}  // namespace vornik::platform
