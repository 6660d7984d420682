// A small JSON reader for the tests: objects, arrays, strings (with the
// escapes of quote, backslash, slash, newline, tab and \uXXXX outside the surrogates), numbers, true, false
// and null. Throws on anything else, so that a description that is not JSON fails its test.
#pragma once

#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace share_test {

// One JSON value as a tree: kind tells which of the other fields holds the content, and arrays and
// objects own their children in items and members. JsonReader builds the tree by recursive descent
// over one shared position, at_, which each step leaves just past what it consumed. Tests start
// with document() and then walk the result by key or through items.
struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  // Throws for a missing key instead of adding an empty member, so a chain such as
  // json["meta"]["imageBytes"] stops at the first absent name.
  const Json& operator[](const std::string& key) const {
    const auto found = members.find(key);
    if (kind != Object || found == members.end()) throw std::runtime_error("no member " + key);
    return found->second;
  }
  // The cast drops any fraction: 2.9 gives 2.
  int as_int() const {
    if (kind != Number) throw std::runtime_error("not a number");
    return static_cast<int>(number);
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  Json document() {
    Json value = read();
    skip_space();
    // Only white space may follow the value, so "{} x" throws here.
    if (at_ != text_.size()) throw std::runtime_error("text after the document");
    return value;
  }

 private:
  // isspace is undefined for negative values, hence the cast to unsigned char for bytes above
  // 0x7F.
  void skip_space() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  char next() {
    if (at_ >= text_.size()) throw std::runtime_error("the document ends early");
    return text_[at_++];
  }
  void expect(const std::string& word) {
    if (text_.compare(at_, word.size(), word) != 0) throw std::runtime_error("expected " + word);
    at_ += word.size();
  }
  std::string read_string() {
    std::string out;
    if (next() != '"') throw std::runtime_error("expected a string");
    for (char c = next(); c != '"'; c = next()) {
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = next();
      if (e == 'u') {
        const int code = std::stoi(text_.substr(at_, 4), nullptr, 16);
        at_ += 4;
        if (code >= 0xD800 && code <= 0xDFFF) throw std::runtime_error("escape of a surrogate");
        // As UTF-8, from its plain definition.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          // Two bytes: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
          out += static_cast<char>(0xC0 | code >> 6);
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          // Three bytes: U+20AC gives E2, 82, AC.
          out += static_cast<char>(0xE0 | code >> 12);
          out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
      } else if (e == '"' || e == '\\' || e == '/') {
        out += e;
      } else if (e == 'n' || e == 't') {
        out += e == 'n' ? '\n' : '\t';
      } else {
        throw std::runtime_error("unknown escape");
      }
    }
    return out;
  }
  Json read() {
    skip_space();
    Json value;
    // At the end of the text c is '\0', which matches no branch below, so stod gets an empty
    // string and throws std::invalid_argument.
    const char c = at_ < text_.size() ? text_[at_] : '\0';
    if (c == '{') {
      value.kind = Json::Object;
      ++at_;
      skip_space();
      // The empty object is taken here because the loop demands a key; for the same reason a comma
      // before the closing brace throws.
      if (text_[at_] == '}') return ++at_, value;
      for (;;) {
        skip_space();
        const std::string key = read_string();
        skip_space();
        if (next() != ':') throw std::runtime_error("expected :");
        // A repeated key keeps its last value.
        value.members[key] = read();
        skip_space();
        const char after = next();
        if (after == '}') return value;
        if (after != ',') throw std::runtime_error("expected , or }");
      }
    }
    if (c == '[') {
      value.kind = Json::Array;
      ++at_;
      skip_space();
      if (text_[at_] == ']') return ++at_, value;
      for (;;) {
        value.items.push_back(read());
        skip_space();
        const char after = next();
        if (after == ']') return value;
        if (after != ',') throw std::runtime_error("expected , or ]");
      }
    }
    if (c == '"') {
      value.kind = Json::String;
      value.text = read_string();
      return value;
    }
    if (c == 't') return expect("true"), value.kind = Json::Bool, value.boolean = true, value;
    if (c == 'f') return expect("false"), value.kind = Json::Bool, value;
    // kind is Null from the start, so only the word has to be consumed.
    if (c == 'n') return expect("null"), value;
    std::size_t used = 0;
    value.kind = Json::Number;
    value.number = std::stod(text_.substr(at_), &used);
    // stod stops at the first character that is not part of the number; for "12,3" used is 2 and
    // the comma is left for the caller.
    at_ += used;
    return value;
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace share_test
