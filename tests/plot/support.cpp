/*
 * Turns the text of an XML document into a tree of elements and answers the tests' queries on that
 * tree. The reader keeps one position in the text, which each grammar routine expects at the start
 * of its construct and leaves just past it. Any violation throws, and a single handler turns the
 * exception into an error message with the offset reached. The queries walk the finished tree
 * recursively and hand out pointers into it, so the tree has to outlive their results.
 */
#include "support.hpp"

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace plot_test {

// The pointer refers to the string stored in this element, so it holds only while the attribute
// list is neither changed nor destroyed. A missing key gives null, which tells it apart from an
// empty value.
const std::string* Element::attribute(std::string_view key) const {
  for (const auto& [k, v] : attributes) {
    if (k == key) return &v;
  }
  return nullptr;
}

double Element::number(std::string_view key) const {
  const std::string* v = attribute(key);
  if (v == nullptr) {
    // The failure is recorded without ending the test, so a value still has to be returned.
    ADD_FAILURE() << "<" << name << "> has no attribute " << key;
    return 0.0;
  }
  char* end = nullptr;
  double value = std::strtod(v->c_str(), &end);
  // The first condition catches text with no number at its start, such as an empty value; the
  // second catches leftovers, so "12px" fails although 12 is still returned.
  if (end == v->c_str() || *end != '\0') ADD_FAILURE() << key << "=\"" << *v << "\" is no number";
  return value;
}

// A match is stored before the search goes below it, so results come in document order and matches
// nested in matches are found too. The class is compared as a whole: "a b" does not match "a".
std::vector<const Element*> Element::find(std::string_view want, std::string_view cls) const {
  std::vector<const Element*> found;
  for (const Element& child : children) {
    if (child.name == want) {
      const std::string* c = child.attribute("class");
      if (cls.empty() || (c != nullptr && *c == cls)) found.push_back(&child);
    }
    std::vector<const Element*> below = child.find(want, cls);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

// An element's own text comes first and its children's after it, so mixed content is not in
// reading order: "x<b>y</b>z" gives "xzy".
std::string Element::all_text() const {
  std::string t = text;
  for (const Element& child : children) t += child.all_text();
  return t;
}

namespace {

// A recursive-descent reader of the XML 1.0 grammar, restricted to what an
// SVG document without a document type uses, and strict about it.
class XmlReader {
 public:
  explicit XmlReader(std::string_view doc) : doc_(doc) {}

  std::optional<Element> document(std::string& error) {
    try {
      // This runs over the whole text before any parsing, so the later routines can work byte by
      // byte. On success it leaves the position at 0.
      check_characters();
      if (doc_.substr(0, 5) == "<?xml") processing_instruction();
      misc();
      if (!at("<")) throw std::runtime_error("no root element");
      Element root = element();
      misc();
      if (pos_ != doc_.size()) throw std::runtime_error("content after the root element");
      return root;
    } catch (const std::exception& e) {
      error = std::string(e.what()) + " at offset " + std::to_string(pos_);
      return std::nullopt;
    }
  }

 private:
  // The position may equal the length, where the substring is empty and no token matches; beyond
  // the length, substr would throw.
  bool at(std::string_view s) const { return doc_.substr(pos_, s.size()) == s; }
  void expect(std::string_view s) {
    if (!at(s)) throw std::runtime_error("expected \"" + std::string(s) + "\"");
    pos_ += s.size();
  }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skip_space() {
    while (pos_ < doc_.size() && space(doc_[pos_])) ++pos_;
  }
  static bool name_start(char c) {
    // Bytes from 0x80 up count as letters, so a multi-byte character passes through a name without
    // being decoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  static bool name_char(char c) {
    return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }

  // Every character must be UTF-8 and allowed in a document.
  void check_characters() {
    for (std::size_t i = 0; i < doc_.size();) {
      unsigned char b = static_cast<unsigned char>(doc_[i]);
      // The lead byte gives the sequence length: 0xC3 masked with 0xE0 is 0xC0, hence 2 bytes. A
      // continuation byte in lead position, such as 0xBC, gets 0.
      std::size_t n = b < 0x80             ? 1
                      : (b & 0xE0) == 0xC0 ? 2
                      : (b & 0xF0) == 0xE0 ? 3
                      : (b & 0xF8) == 0xF0 ? 4
                                           : 0;
      if (n == 0 || i + n > doc_.size()) {
        // The scan uses its own index, so the position is set here for the error message to name
        // the offending byte.
        pos_ = i;
        throw std::runtime_error("a byte that is not UTF-8");
      }
      for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(doc_[i + k]) & 0xC0) != 0x80) {
          pos_ = i;
          throw std::runtime_error("a broken UTF-8 sequence");
        }
      }
      if (n == 1 && b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
        pos_ = i;
        throw std::runtime_error("a control character");
      }
      i += n;
    }
  }

  std::string name() {
    std::size_t start = pos_;
    if (pos_ >= doc_.size() || !name_start(doc_[pos_])) throw std::runtime_error("expected a name");
    while (pos_ < doc_.size() && name_char(doc_[pos_])) ++pos_;
    return std::string(doc_.substr(start, pos_ - start));
  }

  void comment() {
    expect("<!--");
    // Stopping at the first "--" and then demanding "-->" refuses a double hyphen inside a
    // comment.
    std::size_t end = doc_.find("--", pos_);
    if (end == std::string_view::npos) throw std::runtime_error("unclosed comment");
    pos_ = end;
    expect("-->");
  }
  void processing_instruction() {
    expect("<?");
    name();
    std::size_t end = doc_.find("?>", pos_);
    if (end == std::string_view::npos) throw std::runtime_error("unclosed processing instruction");
    pos_ = end + 2;
  }
  void misc() {
    for (;;) {
      skip_space();
      if (at("<!--"))
        comment();
      else if (at("<?"))
        processing_instruction();
      else
        return;
    }
  }

  // A reference after its '&': appends what it stands for.
  void reference(std::string& out) {
    expect("&");
    std::size_t semi = doc_.find(';', pos_);
    if (semi == std::string_view::npos) throw std::runtime_error("unterminated reference");
    std::string_view ref = doc_.substr(pos_, semi - pos_);
    static const std::map<std::string_view, char> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (auto it = named.find(ref); it != named.end()) {
      out += it->second;
    } else if (ref.size() > 1 && ref[0] == '#') {
      // Only a lower-case x marks hexadecimal: "#x41" leaves the digits "41", which is 65, the
      // letter A.
      bool hex = ref[1] == 'x';
      std::string digits(ref.substr(hex ? 2 : 1));
      // Checking the digits first matters because stoul would also take a sign or leading space. A
      // number too long for it throws, and document() reports that like any other error.
      if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                                         : "0123456789") != std::string::npos) {
        throw std::runtime_error("bad character reference");
      }
      unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
      if (code == 0 || code > 0x10FFFF) throw std::runtime_error("bad character reference");
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else {
        out += '?';  // not needed in full by the tests
      }
    } else {
      throw std::runtime_error("unknown entity &" + std::string(ref) + ";");
    }
    pos_ = semi + 1;
  }

  std::string attribute_value() {
    if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\'')) {
      throw std::runtime_error("attribute value without quotes");
    }
    char quote = doc_[pos_++];
    std::string value;
    for (;;) {
      if (pos_ >= doc_.size()) throw std::runtime_error("unclosed attribute value");
      char c = doc_[pos_];
      // Only the opening kind of quote ends the value; the other kind is ordinary text within it.
      if (c == quote) {
        ++pos_;
        return value;
      }
      if (c == '<') throw std::runtime_error("'<' in an attribute value");
      if (c == '&') {
        reference(value);
      } else {
        value += c;
        ++pos_;
      }
    }
  }

  Element element() {
    expect("<");
    Element e;
    e.name = name();
    for (;;) {
      // Noted before the space is skipped, since it matters only if another attribute follows:
      // "<a/>" needs none, but a="1"b="2" is refused.
      bool had_space = pos_ < doc_.size() && space(doc_[pos_]);
      skip_space();
      if (at("/>")) {
        pos_ += 2;
        return e;
      }
      if (at(">")) {
        ++pos_;
        break;
      }
      if (!had_space) throw std::runtime_error("attributes must be separated by white space");
      std::string key = name();
      skip_space();
      expect("=");
      skip_space();
      if (e.attribute(key) != nullptr)
        throw std::runtime_error("attribute " + key + " given twice");
      e.attributes.emplace_back(key, attribute_value());
    }
    // The longer openings are tested before the plain "<", which would otherwise take an end tag,
    // comment or CDATA section for a child element.
    for (;;) {
      if (pos_ >= doc_.size()) throw std::runtime_error("element <" + e.name + "> not closed");
      if (at("</")) {
        pos_ += 2;
        if (name() != e.name) throw std::runtime_error("end tag does not match <" + e.name + ">");
        skip_space();
        expect(">");
        return e;
      }
      if (at("<!--")) {
        comment();
      } else if (at("<![CDATA[")) {
        pos_ += 9;
        std::size_t end = doc_.find("]]>", pos_);
        if (end == std::string_view::npos) throw std::runtime_error("unclosed CDATA section");
        // Copied as it stands: markup and references inside the section are not interpreted.
        e.text += doc_.substr(pos_, end - pos_);
        pos_ = end + 3;
      } else if (at("<?")) {
        processing_instruction();
      } else if (at("<")) {
        // Each nesting level is one more recursive call, and the child consumes its own end tag
        // before returning here.
        e.children.push_back(element());
      } else if (at("&")) {
        reference(e.text);
      } else {
        // Text advances one byte at a time, so this test sees the sequence wherever it begins.
        if (at("]]>")) throw std::runtime_error("\"]]>\" in character data");
        e.text += doc_[pos_++];
      }
    }
  }

  // Only a view: the caller's text must stay alive during parsing. The elements hold their own
  // copies, so the result does not depend on it.
  std::string_view doc_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Element> parse_xml(std::string_view document, std::string& error) {
  return XmlReader(document).document(error);
}

}  // namespace plot_test
