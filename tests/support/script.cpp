// The shared script reader of the test drivers.
#include "support/script.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace script {

namespace {

struct Cursor {
  const std::string& s;
  size_t at = 0;
  int line;
  [[noreturn]] void fail(const std::string& what) const {
    throw Error("line " + std::to_string(line) + ": " + what);
  }
  void blanks() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r')) ++at;
  }
  bool end() {
    blanks();
    return at >= s.size();
  }
  char peek() { return at < s.size() ? s[at] : '\0'; }
};

bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '/' ||
         c == ':';
}

std::string word(Cursor& c) {
  size_t from = c.at;
  while (c.at < c.s.size() && word_char(c.s[c.at])) ++c.at;
  return c.s.substr(from, c.at - from);
}

Value value(Cursor& c) {
  c.blanks();
  Value v;
  const char ch = c.peek();
  if (ch == '"') {
    v.kind = Value::Text;
    for (++c.at;; ++c.at) {
      if (c.at >= c.s.size()) c.fail("text without its closing quote");
      char t = c.s[c.at];
      if (t == '"') break;
      if (t == '\\' && c.at + 1 < c.s.size()) t = c.s[++c.at];
      v.text += t;
    }
    ++c.at;
  } else if (ch == '[' || ch == '{') {
    // [a, b] is an array, {a, b} a record of fields; both hold their items.
    v.kind = Value::Array;
    v.record = ch == '{';
    const char close = v.record ? '}' : ']';
    ++c.at;
    if (c.end()) c.fail("array without its closing bracket");
    if (c.peek() == close) {
      ++c.at;
      return v;
    }
    for (;;) {
      v.items.push_back(value(c));
      if (c.end()) c.fail("array without its closing bracket");
      if (c.peek() == close) {
        ++c.at;
        break;
      }
      if (c.peek() != ',') c.fail(std::string("',' or '") + close + "' expected in an array");
      ++c.at;
    }
  } else if (ch == '?') {
    v.kind = Value::Output;
    ++c.at;
  } else if (ch == '$') {
    ++c.at;
    v.kind = Value::Handle;
    v.text = word(c);
    if (v.text.empty()) c.fail("handle name expected after '$'");
  } else {
    std::string w = word(c);
    if (w.empty()) c.fail(std::string("unexpected character '") + ch + "'");
    // A word joined to an array names the kind of record it is: c[1, 2].
    if (c.peek() == '[') {
      v = value(c);
      v.text = w;
      return v;
    }
    // Whole numbers of up to 15 digits are read directly (exactly what
    // strtod gives them); anything else goes through strtod.
    const size_t sign = w[0] == '-' ? 1 : 0;
    if (w.size() > sign && w.size() - sign <= 15 &&
        w.find_first_not_of("0123456789", sign) == std::string::npos) {
      long long whole = 0;
      for (size_t i = sign; i < w.size(); ++i) whole = whole * 10 + (w[i] - '0');
      v.kind = Value::Number;
      v.number = sign ? -static_cast<double>(whole) : static_cast<double>(whole);
      v.integral = true;
      return v;
    }
    char* stop = nullptr;
    double n = std::strtod(w.c_str(), &stop);
    if (*stop == '\0' && (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-' || w[0] == '.')) {
      v.kind = Value::Number;
      v.number = n;
      v.integral = w.find_first_of(".eE") == std::string::npos;
    } else {
      v.kind = Value::Word;
      v.text = w;
    }
  }
  return v;
}

}  // namespace

Call parse_line(const std::string& text, int line) {
  Call call;
  call.line = line;
  Cursor c{text, 0, line};
  if (c.end() || c.peek() == '#') return call;
  call.name = word(c);
  if (call.name.empty()) c.fail("a call name expected");
  while (!c.end()) {
    if (c.s.compare(c.at, 2, "=>") == 0) {
      c.at += 2;
      c.blanks();
      if (c.peek() != '$') c.fail("'$name' expected after '=>'");
      ++c.at;
      call.keep = word(c);
      if (call.keep.empty()) c.fail("handle name expected after '=>'");
      if (!c.end()) c.fail("nothing may follow '=> $" + call.keep + "'");
      break;
    }
    call.args.push_back(value(c));
  }
  return call;
}

struct CallReader::File {
  std::ifstream in;
};

CallReader::CallReader(const std::string& path) : file_(std::make_unique<File>()), path_(path) {
  file_->in.open(path);
  if (!file_->in) throw Error(path + ": cannot open the script");
}

CallReader::~CallReader() = default;

bool CallReader::next(Call& c) {
  std::string text;
  while (std::getline(file_->in, text)) {
    try {
      c = parse_line(text, ++line_);
    } catch (const Error& e) {
      throw Error(path_ + ":" + std::string(e.what()).substr(5));
    }
    if (!c.name.empty()) return true;
  }
  return false;
}

std::vector<Call> read_script(const std::string& path) {
  CallReader reader(path);
  std::vector<Call> calls;
  for (Call c; reader.next(c);) calls.push_back(std::move(c));
  return calls;
}

const Value& Handles::resolve(const Value& v) const {
  if (v.kind != Value::Handle) return v;
  auto it = values_.find(v.text);
  if (it == values_.end()) throw Error("unknown handle $" + v.text);
  return it->second;
}

std::string show(const Value& v) {
  switch (v.kind) {
    case Value::Number: {
      char buf[64];
      if (std::floor(v.number) == v.number && std::fabs(v.number) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v.number);
      else
        std::snprintf(buf, sizeof buf, "%.10g", v.number);
      return buf;
    }
    case Value::Text: {
      std::string t = v.text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      return "\"" + t + "\"";
    }
    case Value::Array: {
      std::string out = v.text + (v.record ? "{" : "[");
      for (size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + show(v.items[i]);
      return out + (v.record ? "}" : "]");
    }
    case Value::Output: return "?";
    case Value::Handle: return "$" + v.text;
    case Value::Word: return v.text;
  }
  return "";
}

Value number(double n) {
  Value v;
  v.kind = Value::Number;
  v.number = n;
  v.integral = std::floor(n) == n;
  return v;
}

Value text(const std::string& s) {
  Value v;
  v.kind = Value::Text;
  v.text = s;
  return v;
}

}  // namespace script
