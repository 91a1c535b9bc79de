#include "vornik/platform/foundation/PropertyListSerialization.h"

#include <plist/plist.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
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

// libplist reads, copies, writes and frees trees recursively, and a file nested deeply enough
// overflows the stack. Files are checked against this bound before libplist sees them.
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

std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A binary property list cannot nest deeper than it has arrays, sets and dictionaries (libplist
// refuses cycles), so counting them bounds the depth. Answers false for a file whose trailer or
// offset table is out of bounds; libplist refuses those as well.
bool binaryNestingWithinBound(std::string_view binary) {
  constexpr std::size_t kHeader = 8;
  constexpr std::size_t kTrailer = 32;
  if (binary.size() < kHeader + kTrailer) return false;
  const std::size_t trailer = binary.size() - kTrailer;
  const std::size_t offsetSize = static_cast<unsigned char>(binary[trailer + 6]);
  const std::uint64_t objects = readBigEndian(binary, trailer + 8, 8);
  const std::uint64_t table = readBigEndian(binary, trailer + 24, 8);
  if (offsetSize < 1 || offsetSize > 8 || table < kHeader || table > trailer ||
      objects > (trailer - table) / offsetSize) {
    return false;
  }
  std::size_t containers = 0;
  for (std::uint64_t i = 0; i < objects; ++i) {
    const std::uint64_t offset = readBigEndian(binary, static_cast<std::size_t>(table + i * offsetSize), offsetSize);
    if (offset < kHeader || offset >= table) return false;
    const auto kind = static_cast<unsigned char>(binary[static_cast<std::size_t>(offset)]) >> 4;
    if ((kind == 0xA || kind == 0xC || kind == 0xD) && ++containers > kMaximumNesting) return false;
  }
  return true;
}

// Number of dictionary entries in the whole tree, walked without recursion.
std::size_t countEntries(plist_t root) {
  std::size_t count = 0;
  std::vector<plist_t> pending{root};
  while (!pending.empty()) {
    plist_t node = pending.back();
    pending.pop_back();
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_DICT) {
      count += plist_dict_get_size(node);
      forEachPlistEntry(node, [&](const std::string&, void* child) { pending.push_back(child); });
    } else if (type == PLIST_ARRAY) {
      const std::uint32_t size = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < size; ++i) pending.push_back(plist_array_get_item(node, i));
    }
  }
  return count;
}

// libplist keeps integers as 64 bits and marks, invisibly to its API, those above the signed
// range; its XML writer prints them unsigned. A node whose signed reading is negative is thus
// either a real negative number or one of those.
bool isNegativeInteger(plist_t node) {
  PlistTree single(plist_copy(node));
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(single.get(), &xml, &length);
  if (xml == nullptr) return false;
  const bool negative = std::string_view(xml, length).find("<integer>-") != std::string_view::npos;
  plist_to_xml_free(xml);
  return negative;
}

}  // namespace

void PlistDeleter::operator()(void* node) const { plist_free(node); }

PlistTree newPlistDictionary() { return PlistTree(plist_new_dict()); }

PlistTree copyPlistTree(void* node) { return PlistTree(plist_copy(node)); }

PlistTree parsePlistDictionary(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (plist_is_binary(bytes.data(), length)) {
    if (!binaryNestingWithinBound(bytes)) return nullptr;
    plist_t parsed = nullptr;
    plist_from_bin(bytes.data(), length, &parsed);
    PlistTree tree(parsed);
    if (!tree || plist_get_node_type(tree.get()) != PLIST_DICT) return nullptr;
    // A binary text may hold NUL characters, on which libplist's text getters abort the process.
    // Its XML writer stops each text at the first NUL, and the XML reader below checks the rest.
    char* xml = nullptr;
    std::uint32_t xmlLength = 0;
    {
      CNumericLocale locale;
      plist_to_xml(tree.get(), &xml, &xmlLength);
    }
    if (xml == nullptr) return nullptr;
    const std::string text(xml, xmlLength);
    plist_to_xml_free(xml);
    return parsePlistDictionary(text);
  }
  // XML cannot carry NUL; libplist would keep it inside a text and abort when the text is read.
  if (bytes.find('\0') != std::string_view::npos || !xmlNestingWithinBound(bytes)) return nullptr;
  plist_t parsed = nullptr;
  {
    CNumericLocale locale;
    plist_from_xml(bytes.data(), length, &parsed);
  }
  // A failed parse answers no tree; there is no error code to read.
  PlistTree tree(parsed);
  if (!tree || plist_get_node_type(tree.get()) != PLIST_DICT) return nullptr;
  // The XML reader drops a key without a value, and the first of two equal keys, silently: a file
  // that lost entries that way is not taken as valid.
  const std::size_t keyTags = countOccurrences(bytes, "<key>") + countOccurrences(bytes, "<key/>");
  if (countEntries(tree.get()) != keyTags) return nullptr;
  return tree;
}

std::string serializePlist(void* tree) {
  char* xml = nullptr;
  std::uint32_t length = 0;
  {
    CNumericLocale locale;
    plist_to_xml(tree, &xml, &length);
  }
  if (xml == nullptr) throw IllegalStateException("cannot write the property list");
  std::string text(xml, length);
  plist_to_xml_free(xml);
  return text;
}

std::optional<PropertyListValue> plistValue(void* node) {
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      char* text = nullptr;
      plist_get_string_val(node, &text);
      if (text == nullptr) return std::string();
      std::string value(text);
      std::free(text);
      return value;
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      Data value(bytes, bytes == nullptr ? 0 : static_cast<std::size_t>(length));
      std::free(bytes);
      return value;
    }
    case PLIST_UINT: {
      std::uint64_t raw = 0;
      plist_get_uint_val(node, &raw);
      const auto value = static_cast<std::int64_t>(raw);
      if (value < 0 && !isNegativeInteger(node)) return std::nullopt;
      return value;
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    case PLIST_BOOLEAN: {
      std::uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    default:
      return std::nullopt;
  }
}

PlistTree newPlistNode(const PropertyListValue& value) {
  struct Make {
    plist_t operator()(const std::string& text) const {
      if (text.find('\0') != std::string::npos) {
        throw InvalidArgumentException("a property-list text cannot hold a NUL character");
      }
      return plist_new_string(text.c_str());
    }
    plist_t operator()(const Data& data) const {
      return plist_new_data(reinterpret_cast<const char*>(data.bytes()), data.length());
    }
    plist_t operator()(std::int64_t number) const { return plist_new_uint(static_cast<std::uint64_t>(number)); }
    plist_t operator()(double number) const { return plist_new_real(number); }
    plist_t operator()(bool flag) const { return plist_new_bool(flag ? 1 : 0); }
  };
  return PlistTree(std::visit(Make{}, value));
}

PlistIteration::PlistIteration(void* dictionary) : dictionary_(dictionary) {
  plist_dict_new_iter(dictionary_, &iterator_);
}

PlistIteration::~PlistIteration() { std::free(iterator_); }

bool PlistIteration::next(std::string& key, void*& node) {
  if (iterator_ == nullptr) return false;
  char* rawKey = nullptr;
  plist_t value = nullptr;
  plist_dict_next_item(dictionary_, iterator_, &rawKey, &value);
  if (value == nullptr) {
    std::free(rawKey);
    return false;
  }
  key.assign(rawKey == nullptr ? "" : rawKey);
  std::free(rawKey);
  node = value;
  return true;
}

}  // namespace detail

std::optional<PropertyListDictionary> PropertyListSerialization::dictionaryWithData(std::string_view bytes) {
  detail::PlistTree tree = detail::parsePlistDictionary(bytes);
  if (!tree) return std::nullopt;
  PropertyListDictionary dictionary;
  detail::forEachPlistEntry(tree.get(), [&](const std::string& key, void* node) {
    if (auto value = detail::plistValue(node)) dictionary.insert_or_assign(key, std::move(*value));
  });
  return dictionary;
}

}  // namespace vornik::platform
