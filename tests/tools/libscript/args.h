// Argument readers shared by libscript's command files: a bad argument
// throws Bad, which the command's runner turns into the line's error.
#pragma once
#include <string>

#include "support/script.h"

namespace libscript {

struct Bad {
  std::string what;
};

inline void need(const script::Call& c, size_t n) {
  if (c.args.size() != n) throw Bad{c.name + " takes " + std::to_string(n) + " arguments"};
}

// A name or text; "-" stands for a blank one.
inline std::string word(const script::Call& c, size_t i) {
  if (i >= c.args.size()) throw Bad{c.name + " takes more arguments"};
  const script::Value& v = c.args[i];
  if (v.kind != script::Value::Word && v.kind != script::Value::Text) throw Bad{"a name expected"};
  return v.text == "-" ? std::string() : v.text;
}

inline int number(const script::Call& c, size_t i) {
  if (i >= c.args.size()) throw Bad{c.name + " takes more arguments"};
  const script::Value& v = c.args[i];
  if (v.kind != script::Value::Number || !v.integral || v.number < -2147483648.0 || v.number > 2147483647.0)
    throw Bad{"an integer expected"};
  return static_cast<int>(v.number);
}

// Run a command: its result, or "" with `error` set for a bad line or an
// operation `run` does not know (it answers "").
template <class Run>
std::string run_command(Run run, const script::Call& c, std::string& error) {
  try {
    std::string r = run(c);
    if (r.empty()) error = "no such operation " + c.name;
    return r;
  } catch (const Bad& b) {
    error = b.what;
    return "";
  }
}

}  // namespace libscript
