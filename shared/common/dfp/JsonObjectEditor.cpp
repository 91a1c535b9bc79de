/*
 * Parses JSON text strictly, rewrites it without blanks, and sets properties on its top-level
 * object. CompactWriter reads recursively and turns each nested value straight back into compact
 * text. It holds the top-level object as a member list in input order, keyed by decoded key.
 * setMember replaces a member in place or appends one, and writeMembers joins the list back into
 * an object. Numbers keep their spelling, strings are re-quoted in one canonical form, and lone
 * surrogate escapes survive. Malformed text raises JsonSyntaxError with an offset, and valid text
 * that is not an object raises JsonNotAnObject.
 */
#include "vornik/shared/common/dfp/JsonObjectEditor.h"

#include <cstdint>

namespace vornik::sdk::dfp::detail {
namespace {

// One member of an object; a list of these keeps input order.
struct Member {
  std::string key;        // decoded, for comparison
  std::string quotedKey;  // as written out
  std::string value;      // compact JSON text
};
using Members = std::vector<Member>;

// An existing key keeps its position and takes the new value; a new key is appended.
void setMember(Members& members, std::string key, std::string quotedKey, std::string value) {
  // Linear search by decoded key. A key repeated in the input keeps its first position and takes
  // the last value: {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
  for (auto& member : members) {
    if (member.key == key) {
      member.value = std::move(value);
      return;
    }
  }
  members.push_back({std::move(key), std::move(quotedKey), std::move(value)});
}

// Encodes a code point as 1 to 4 bytes; for example, 0xE9 gives C3 A9. A surrogate from 0xD800 to
// 0xDFFF takes the three-byte branch, and readString relies on that length when it skips such a
// form.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Writes no blanks; an empty list gives {}.
std::string writeMembers(const Members& members) {
  std::string out = "{";
  bool first = true;
  for (const auto& member : members) {
    if (!first) out += ',';
    first = false;
    out += member.quotedKey;
    out += ':';
    out += member.value;
  }
  out += '}';
  return out;
}

// Recursive-descent reader of strict JSON that writes each value back compactly.
class CompactWriter {
 public:
  // Holds only a view, so the text must outlive the reader.
  explicit CompactWriter(std::string_view text) : text_(text) {}

  Members readTopLevelObject() {
    skipBlanks();
    // Text that is valid JSON but not an object, such as [1,2], ends in JsonNotAnObject. Empty
    // text fails in readNumber as a syntax error.
    if (peek() != '{') {
      // Read the value anyway so that malformed text is reported as such.
      readValue(0);
      expectEnd();
      throw JsonNotAnObject("the JSON body is not an object");
    }
    // The top-level object is read at depth 0.
    Members members = readMembers(0);
    expectEnd();
    return members;
  }

 private:
  // The offset is the reader's position at the moment the fault is found.
  [[noreturn]] void fail(const char* what) const {
    throw JsonSyntaxError(std::string("malformed JSON at offset ") + std::to_string(pos_) + ": " + what);
  }

  // Yields '\0' at the end, which no branch accepts, so running out of text fails like a wrong
  // character.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool atEnd() const { return pos_ >= text_.size(); }

  // Only JSON's four blank characters are skipped.
  void skipBlanks() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  void expect(char c) {
    if (atEnd() || text_[pos_] != c) fail("unexpected character");
    ++pos_;
  }

  void expectEnd() {
    skipBlanks();
    if (!atEnd()) fail("text after the JSON value");
  }

  // depth counts the containers already open around this value.
  std::string readValue(int depth) {
    skipBlanks();
    switch (peek()) {
      case '{': return writeMembers(readMembers(depth));
      case '[': return readArray(depth);
      case '"': return readString().quoted;
      case 't': return readLiteral("true");
      case 'f': return readLiteral("false");
      case 'n': return readLiteral("null");
      default: return readNumber();
    }
  }

  Members readMembers(int depth) {
    // Checked before reading, so at most kMaxJsonDepth containers can nest and the recursion stays
    // bounded.
    if (depth >= kMaxJsonDepth) fail("nesting too deep");
    expect('{');
    Members members;
    skipBlanks();
    if (peek() == '}') {
      ++pos_;
      return members;
    }
    while (true) {
      skipBlanks();
      // A trailing comma fails here, because a brace follows instead of a quote.
      if (peek() != '"') fail("expected a key");
      JsonString key = readString();
      skipBlanks();
      expect(':');
      std::string value = readValue(depth + 1);
      // Nested objects pass through setMember too, so repeated keys collapse at every level.
      setMember(members, std::move(key.decoded), std::move(key.quoted), std::move(value));
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      expect('}');
      return members;
    }
  }

  std::string readArray(int depth) {
    if (depth >= kMaxJsonDepth) fail("nesting too deep");
    expect('[');
    std::string out = "[";
    skipBlanks();
    if (peek() == ']') {
      ++pos_;
      return "[]";
    }
    while (true) {
      // A missing element after a comma, as in [1,], fails inside readNumber.
      out += readValue(depth + 1);
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        out += ',';
        continue;
      }
      expect(']');
      out += ']';
      return out;
    }
  }

  std::string readLiteral(std::string_view literal) {
    // Compares a prefix only: "tru" fails here, while "trueX" is read as true and then fails in
    // the caller on the X.
    if (text_.substr(pos_, literal.size()) != literal) fail("unknown literal");
    pos_ += literal.size();
    return std::string(literal);
  }

  bool digitAt(std::size_t i) const { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; }

  // Numbers keep their spelling: 1.10 stays 1.10 and 1e400 stays 1e400.
  std::string readNumber() {
    // Grammar: an optional minus, then a lone 0 or a run of digits, then an optional fraction and
    // exponent. For 01, only 0 is read and the caller rejects the 1; +1, 1. and 1e fail here.
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (peek() == '0') {
      ++pos_;
    } else if (digitAt(pos_)) {
      while (digitAt(pos_)) ++pos_;
    } else {
      fail("expected a value");
    }
    if (peek() == '.') {
      ++pos_;
      if (!digitAt(pos_)) fail("expected a digit after the point");
      while (digitAt(pos_)) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digitAt(pos_)) fail("expected an exponent");
      while (digitAt(pos_)) ++pos_;
    }
    // The spelling is copied, never converted, so no precision or range is lost.
    return std::string(text_.substr(start, pos_ - start));
  }

  std::uint32_t readHex4() {
    // Four characters must remain, and each must be a hex digit of either case.
    if (pos_ + 4 > text_.size()) fail("short unicode escape");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
      else fail("bad unicode escape");
    }
    return value;
  }

  struct JsonString {
    std::string decoded;  // for comparing keys
    std::string quoted;   // canonical output form
  };

  // Reads a string. A lone surrogate escape has no UTF-8 form: it is compared in its WTF-8 form
  // and written back as the same escape.
  JsonString readString() {
    static constexpr char kHex[] = "0123456789abcdef";
    expect('"');
    std::string decoded;
    while (true) {
      if (atEnd()) fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') break;
      // Bytes from 0x80 up are copied without any UTF-8 check; only bytes below 0x20 are refused.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        decoded += c;
        continue;
      }
      if (atEnd()) fail("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"': decoded += '"'; break;
        case '\\': decoded += '\\'; break;
        case '/': decoded += '/'; break;
        case 'b': decoded += '\b'; break;
        case 'f': decoded += '\f'; break;
        case 'n': decoded += '\n'; break;
        case 'r': decoded += '\r'; break;
        case 't': decoded += '\t'; break;
        case 'u': {
          const std::uint32_t unit = readHex4();
          if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            const std::size_t mark = pos_;
            pos_ += 2;
            const std::uint32_t low = readHex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              appendUtf8(decoded, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
              break;
            }
            // The next escape is not a low surrogate: rewind so that the loop reads it again as
            // its own escape, and treat the high one as lone.
            pos_ = mark;
          }
          if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Remember where it starts: it is written back as the same escape.
            loneSurrogates_.emplace_back(decoded.size(), unit);
          }
          appendUtf8(decoded, unit);
          break;
        }
        default: fail("unknown escape");
      }
    }
    JsonString result{decoded, {}};
    if (loneSurrogates_.empty()) {
      result.quoted = quoteJsonString(decoded);
      return result;
    }
    // Quote the pieces between lone surrogates and write each surrogate as its escape.
    std::string quoted = "\"";
    std::size_t from = 0;
    for (const auto& [at, unit] : loneSurrogates_) {
      const std::string piece = quoteJsonString(std::string_view(decoded).substr(from, at - from));
      quoted.append(piece, 1, piece.size() - 2);
      quoted += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) quoted += kHex[(unit >> shift) & 0xF];
      from = at + 3;  // the WTF-8 form of a surrogate is three bytes
    }
    const std::string tail = quoteJsonString(std::string_view(decoded).substr(from));
    quoted.append(tail, 1, tail.size() - 2);
    quoted += '"';
    // Cleared so that the next string starts with no recorded surrogates.
    loneSurrogates_.clear();
    result.quoted = std::move(quoted);
    return result;
  }

  // pos_ only moves forward except during the surrogate rewind. loneSurrogates_ pairs offsets into
  // the current string's decoded text with the surrogate units found there.
  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<std::pair<std::size_t, std::uint32_t>> loneSurrogates_;
};

}  // namespace

std::string quoteJsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Validates and compacts the whole text before setting anything, so a bad body raises with no
// property applied. Properties are set in order: a present value becomes a JSON string and an
// absent one null, an existing key keeps its place, and a new key is appended.
std::string addJsonProperties(std::string_view text, const std::vector<JsonProperty>& properties) {
  CompactWriter reader(text);
  Members members = reader.readTopLevelObject();
  for (const auto& [key, value] : properties) {
    setMember(members, key, quoteJsonString(key), value ? quoteJsonString(*value) : std::string("null"));
  }
  return writeMembers(members);
}

}  // namespace vornik::sdk::dfp::detail
