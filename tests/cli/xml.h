// A small, strict XML reader for checking the files the program writes: one
// root element, properly nested and closed tags, quoted attributes without
// duplicates or "<", only the predefined and numeric entity references, no
// stray "&" or "<" in text, nothing but comments, processing instructions and
// blanks outside the root. It does not read DTDs (the program writes none).
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Turns a whole XML text into a tree of elements that tests can search, or throws at the first
// fault. Parse sets a reader on the text, and Document takes the declaration, the root and what
// may stand around it; Element calls itself for each child, so nesting in the text becomes
// recursion. The reading methods share one offset, p_, and move it past what they accept, which is
// how a fault gets its position. The finished tree holds its own strings and does not need the
// text any more.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;  // values with references resolved
  std::vector<XmlElement> children;
  std::string text;  // the character data directly inside, references resolved

  // Throws rather than giving an empty string, so a missing attribute cannot pass for an empty
  // one.
  const std::string& Attr(const std::string& key) const {
    auto it = attributes.find(key);
    if (it == attributes.end()) throw std::runtime_error("<" + name + "> has no attribute " + key);
    return it->second;
  }
  // The first descendant (depth first) whose attribute `key` is `value`.
  const XmlElement* Find(const std::string& key, const std::string& value) const {
    // The element itself is not tested. A child comes before its own descendants, and these before
    // the next sibling, so the match is the first in document order. The pointer leads into this
    // tree and must not outlive it.
    for (const XmlElement& c : children) {
      auto it = c.attributes.find(key);
      if (it != c.attributes.end() && it->second == value) return &c;
      if (const XmlElement* d = c.Find(key, value)) return d;
    }
    return nullptr;
  }
};

// A reader serves for one pass over one text: p_ starts at 0 and is not set back. The private
// constructor leaves Parse as the way in.
class XmlReader {
 public:
  // Raises std::runtime_error with the offset of the first fault.
  static XmlElement Parse(const std::string& text) {
    XmlReader r(text);
    return r.Document();
  }

 private:
  explicit XmlReader(const std::string& t) : t_(t) {}

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("XML: " + what + " at offset " + std::to_string(p_));
  }
  // Near the end of the text compare sees fewer characters than s has and reports a difference, so
  // no length check is needed. p_ may equal the text's size but must not pass it, or compare
  // throws std::out_of_range.
  bool At(const char* s) const { return t_.compare(p_, std::char_traits<char>::length(s), s) == 0; }
  void Expect(const char* s) {
    if (!At(s)) Fail(std::string("expected \"") + s + "\"");
    p_ += std::char_traits<char>::length(s);
  }
  static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void Blanks() {
    while (p_ < t_.size() && Blank(t_[p_])) ++p_;
  }
  static bool NameStart(char c) {
    // Bytes from 0x80 on are taken as they come, so names in UTF-8 pass without being decoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
  }
  static bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
  std::string Name() {
    if (p_ >= t_.size() || !NameStart(t_[p_])) Fail("expected a name");
    size_t s = p_;
    while (p_ < t_.size() && NameChar(t_[p_])) ++p_;
    return t_.substr(s, p_ - s);
  }
  // c is t_[p_].
  void CheckChar(char c) {
    if (static_cast<unsigned char>(c) < 0x20 && !Blank(c)) Fail("control character");
    // Both are recognised by their three UTF-8 bytes, read from p_ on, so the caller must not step
    // past c before this check.
    if (t_.compare(p_, 3, "\xEF\xBF\xBE") == 0 || t_.compare(p_, 3, "\xEF\xBF\xBF") == 0)
      Fail("U+FFFE or U+FFFF, which XML does not allow");
  }
  // At "&": one reference, appended resolved.
  void Reference(std::string& out) {
    size_t end = t_.find(';', p_);
    // At most 11 characters may stand between "&" and ";", so a stray "&" is not paired with a
    // semicolon far behind it. "&#x10FFFF;" has 8.
    if (end == std::string::npos || end - p_ > 12) Fail("unterminated reference");
    std::string ref = t_.substr(p_ + 1, end - p_ - 1);
    if (ref == "amp") out += '&';
    else if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      // Only a small "x" marks hexadecimal: in "&#X41;" the "X" is taken for a decimal digit and
      // fails the test below.
      bool hex = ref[1] == 'x';
      std::string digits = ref.substr(hex ? 2 : 1);
      if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        Fail("bad character reference");
      unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
      if (code < 0x20 && code != 9 && code != 10 && code != 13) Fail("reference to a control character");
      // Only ASCII codes become their character: "&#65;" adds "A", but "&#233;" adds "?".
      out += code < 0x80 ? static_cast<char>(code) : '?';
    } else {
      Fail("unknown entity &" + ref + ";");
    }
    p_ = end + 1;
  }
  void Misc() {  // blanks, comments and processing instructions
    while (true) {
      Blanks();
      if (At("<!--")) {
        // The search starts behind the opening, whose own dashes could otherwise end the comment,
        // as in "<!-->".
        size_t end = t_.find("-->", p_ + 4);
        if (end == std::string::npos) Fail("unterminated comment");
        if (t_.substr(p_ + 4, end - p_ - 4).find("--") != std::string::npos) Fail("\"--\" inside a comment");
        p_ = end + 3;
      } else if (At("<?")) {
        p_ += 2;
        if (Name() == "xml") Fail("XML declaration not at the start");
        size_t end = t_.find("?>", p_);
        if (end == std::string::npos) Fail("unterminated processing instruction");
        p_ = end + 2;
      } else {
        return;
      }
    }
  }
  XmlElement Document() {
    // Tested before any blanks are skipped: a declaration after a blank line is left to Misc,
    // which rejects it.
    if (At("<?xml")) {
      p_ += 5;
      if (p_ >= t_.size() || !Blank(t_[p_])) Fail("bad XML declaration");
      Blanks();
      if (!At("version=\"1.0\"") && !At("version='1.0'")) Fail("the declaration must start with version 1.0");
      size_t end = t_.find("?>", p_);
      if (end == std::string::npos) Fail("unterminated XML declaration");
      p_ = end + 2;
    }
    Misc();
    // Has to come before the test for "<", which a DOCTYPE would pass, only to fail in Element for
    // want of a name.
    if (At("<!DOCTYPE")) Fail("document type declarations are not read here");
    if (!At("<")) Fail("expected the root element");
    XmlElement root = Element();
    Misc();
    if (p_ != t_.size()) Fail("content after the root element");
    return root;
  }
  // Starts with p_ on "<" and returns with it just behind the element. The first loop reads the
  // start tag, the second the content. Text around children is joined: "a<b/>c" leaves "ac" in
  // text, and where the child stood is lost.
  XmlElement Element() {
    Expect("<");
    XmlElement e;
    e.name = Name();
    while (true) {
      // Shows below whether Blanks moved: a="1"b="2" is refused, while ">" and "/>" are tested
      // first and need no blank before them.
      size_t before = p_;
      Blanks();
      if (At("/>")) {
        p_ += 2;
        return e;
      }
      if (At(">")) {
        ++p_;
        break;
      }
      if (p_ == before) Fail("attributes must be separated by blanks");
      std::string key = Name();
      Blanks();
      Expect("=");
      Blanks();
      if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\'')) Fail("unquoted attribute value");
      const char quote = t_[p_++];
      std::string value;
      while (true) {
        if (p_ >= t_.size()) Fail("unterminated attribute value");
        char c = t_[p_];
        if (c == quote) break;
        if (c == '<') Fail("\"<\" in an attribute value");
        if (c == '&') {
          Reference(value);
          // Back to the top without looking at the appended character, so "&lt;" may put a "<"
          // into the value that would be a fault if written plainly.
          continue;
        }
        CheckChar(c);
        value += c;
        ++p_;
      }
      ++p_;
      // emplace leaves an existing entry alone and returns false, which is how a repeated name
      // shows.
      if (!e.attributes.emplace(key, value).second) Fail("duplicate attribute " + key);
    }
    // Content, up to the matching end tag.
    while (true) {
      if (p_ >= t_.size()) Fail("<" + e.name + "> is not closed");
      if (At("</")) {
        p_ += 2;
        if (Name() != e.name) Fail("end tag does not match <" + e.name + ">");
        Blanks();
        Expect(">");
        return e;
      }
      // The openings that begin with "<" and are not child elements must all be tested before the
      // plain "<" below.
      if (At("<!--") || At("<?")) {
        Misc();
        continue;
      }
      if (At("<![CDATA[")) {
        size_t end = t_.find("]]>", p_);
        if (end == std::string::npos) Fail("unterminated CDATA section");
        // Copied as it stands from behind the 9 characters of the opening: "<![CDATA[a&b]]>" adds
        // "a&b", with no reference looked for.
        e.text += t_.substr(p_ + 9, end - p_ - 9);
        p_ = end + 3;
        continue;
      }
      if (At("<")) {
        e.children.push_back(Element());
        continue;
      }
      if (At("]]>")) Fail("\"]]>\" in text");
      if (t_[p_] == '&') {
        Reference(e.text);
        continue;
      }
      CheckChar(t_[p_]);
      e.text += t_[p_++];
    }
  }

  // Refers to the caller's string, which must outlive the reader; within Parse it does.
  const std::string& t_;
  size_t p_ = 0;
};

}  // namespace testsupport
