// The driver: reads the whole script first (a malformed line or an unknown
// call ends the run before anything is done), then runs it call by call.
#include <cstdio>
#include <cstdlib>

#include "display_script.h"
#include "support/tool_usage.h"
#include "win32/win32.h"

namespace display_script {

// The map lives inside the function so that the first caller builds it. Commands objects in
// several files run before main in no fixed order, and a plain global map might not exist yet when
// the first of them registers.
std::map<std::string, Command>& table() {
  static std::map<std::string, Command> t;
  return t;
}

// Assignment lets a later registration of the same name replace the earlier one without a message,
// so names must be unique across files.
Commands::Commands(std::initializer_list<std::pair<const std::string, Command>> list) {
  for (const auto& [name, fn] : list) table()[name] = fn;
}

namespace {
// Names match exactly, including case. "null" gives 0, which Args::handle turns into a null
// handle.
const std::map<std::string, long long>& constants() {
  static const std::map<std::string, long long> c = {
      {"SRCCOPY", SRCCOPY},       {"SRCPAINT", SRCPAINT},     {"SRCAND", SRCAND},
      {"SRCINVERT", SRCINVERT},   {"NOTSRCCOPY", NOTSRCCOPY}, {"PATCOPY", PATCOPY},
      {"PATINVERT", PATINVERT},   {"DSTINVERT", DSTINVERT},   {"BLACKNESS", BLACKNESS},
      {"WHITENESS", WHITENESS},   {"R2_NOT", R2_NOT},         {"R2_XORPEN", R2_XORPEN},
      {"R2_NOTXORPEN", R2_NOTXORPEN}, {"R2_COPYPEN", R2_COPYPEN},
      {"IDOK", IDOK},             {"IDCANCEL", IDCANCEL},     {"IDYES", IDYES},
      {"IDNO", IDNO},             {"PS_SOLID", PS_SOLID},     {"PS_NULL", PS_NULL},
      {"PS_GEOMETRIC", PS_GEOMETRIC}, {"PS_ENDCAP_FLAT", PS_ENDCAP_FLAT},
      {"PS_ENDCAP_ROUND", PS_ENDCAP_ROUND}, {"PS_ENDCAP_SQUARE", PS_ENDCAP_SQUARE},
      {"PS_JOIN_MITER", PS_JOIN_MITER}, {"PS_JOIN_ROUND", PS_JOIN_ROUND},
      {"PS_JOIN_BEVEL", PS_JOIN_BEVEL}, {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW},
      {"WS_CHILD", WS_CHILD},     {"WS_VISIBLE", WS_VISIBLE}, {"WS_POPUP", WS_POPUP},
      {"WS_BORDER", WS_BORDER},   {"WS_CAPTION", WS_CAPTION}, {"PC_RESERVED", PC_RESERVED},
      {"NULL_BRUSH", NULL_BRUSH}, {"NULL_PEN", NULL_PEN},     {"BLACK_BRUSH", BLACK_BRUSH},
      {"WHITE_BRUSH", WHITE_BRUSH}, {"BLACK_PEN", BLACK_PEN}, {"WHITE_PEN", WHITE_PEN},
      {"MK_CONTROL", MK_CONTROL}, {"MK_SHIFT", MK_SHIFT},     {"SC_CLOSE", SC_CLOSE},
      {"WM_SYSCOMMAND", WM_SYSCOMMAND}, {"WM_CLOSE", WM_CLOSE}, {"WM_COMMAND", WM_COMMAND},
      {"MK_LBUTTON", MK_LBUTTON}, {"WM_MOUSEMOVE", WM_MOUSEMOVE}, {"WM_LBUTTONDOWN", WM_LBUTTONDOWN},
      {"WM_LBUTTONUP", WM_LBUTTONUP}, {"WM_MBUTTONDOWN", WM_MBUTTONDOWN},
      {"WM_RBUTTONDOWN", WM_RBUTTONDOWN},
      {"null", 0}};
  return c;
}
}  // namespace

// The bounds check for the readers below. Indexes start at 0 but messages count from 1, so a
// missing at(0) reports argument 1.
const Value& Args::at(size_t i) const {
  if (i >= v_.size()) fail("argument " + std::to_string(i + 1) + " missing");
  return v_[i];
}

// Numbers lose their fraction. A word is looked up as a constant first and only then parsed as a
// number.
long long Args::num(size_t i) const {
  const Value& v = at(i);
  if (v.kind == Value::Number) return static_cast<long long>(v.number);
  if (v.kind == Value::Word) {
    auto it = constants().find(v.text);
    if (it != constants().end()) return it->second;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: 0x20 is 32 and 010 is 8. The whole word must be used
    // up, so 12ab is refused.
    long long n = std::strtoll(v.text.c_str(), &end, 0);
    if (*end == 0 && end != v.text.c_str()) return n;
  }
  fail("argument " + std::to_string(i + 1) + " must be a number");
}

// Only a Number keeps its fraction; words go through num and give whole values.
double Args::real(size_t i) const {
  const Value& v = at(i);
  if (v.kind == Value::Number) return v.number;
  return static_cast<double>(num(i));
}

std::string Args::text(size_t i) const {
  const Value& v = at(i);
  if (v.kind != Value::Text) fail("argument " + std::to_string(i + 1) + " must be a text");
  return v.text;
}

// The elements are read through an inner Args, so constants and hexadecimal words work inside
// arrays too. Messages then count within the array: a bad third element is reported as argument 3.
std::vector<long long> Args::nums(size_t i) const {
  const Value& v = at(i);
  if (v.kind != Value::Array) fail("argument " + std::to_string(i + 1) + " must be an array");
  std::vector<long long> out;
  Args inner(name_, v.items);
  for (size_t k = 0; k < v.items.size(); ++k) out.push_back(inner.num(k));
  return out;
}

}  // namespace display_script

using namespace display_script;

int main(int argc, char** argv) {
  const char* const usage = "usage: display_script FILE\n";
  tool_usage::help(argc, argv, usage);
  if (argc != 2) tool_usage::bad_line("display_script", "", usage);
  std::vector<script::Call> calls;
  try {
    calls = script::read_script(argv[1]);
  } catch (const script::Error& e) {
    std::fprintf(stderr, "display_script: %s\n", e.what());
    return 2;
  }
  // This check also keeps table()[c.name] below from inserting an empty function for an unknown
  // name.
  for (const script::Call& c : calls)
    if (!table().count(c.name)) {
      std::fprintf(stderr, "display_script: %s:%d: no such call %s\n", argv[1], c.line,
                   c.name.c_str());
      return 2;
    }
  script::Handles handles;
  for (const script::Call& c : calls) {
    std::vector<Value> out;
    try {
      std::vector<Value> args;
      // Resolved just before each call, not in advance, because a handle may come from the call
      // right before it.
      for (const Value& v : c.args) args.push_back(handles.resolve(v));
      out = table()[c.name](Args(c.name, args));
    } catch (const script::Error& e) {
      // A command may have printed text before it failed; flushing puts that text ahead of the
      // error message.
      std::fflush(stdout);
      std::fprintf(stderr, "display_script: %s:%d: %s\n", argv[1], c.line, e.what());
      return 2;
    }
    std::string line = c.name + ":";
    for (const Value& v : out) line += " " + script::show(v);
    std::printf("%s\n", line.c_str());
    // Flushed after each call, so the finished lines are out even if a later call ends the
    // process.
    std::fflush(stdout);
    // Only the first output is kept, and a call without outputs keeps nothing.
    if (!c.keep.empty() && !out.empty()) handles.keep(c.keep, out.front());
  }
  return 0;
}
