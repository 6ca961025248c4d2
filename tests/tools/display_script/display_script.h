// display_script FILE: runs display-library calls from a script, one call a
// line, and prints each call's name, a colon, its result and its outputs.
// Every file of this driver registers its commands with a Commands object
// at start; a command gets its arguments (handles resolved) and answers its
// result followed by its outputs (an in/out argument is printed as an
// output with its new value).
#pragma once
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/script.h"

namespace display_script {

using script::Value;

// The arguments of one call.
class Args {
 public:
  Args(const std::string& name, std::vector<Value> values) : name_(name), v_(std::move(values)) {}
  size_t size() const { return v_.size(); }
  bool has(size_t i) const { return i < v_.size() && v_[i].kind != Value::Output; }
  // A number, a hexadecimal word or a named constant (SRCCOPY, IDNO ...).
  long long num(size_t i) const;
  long long num(size_t i, long long fallback) const { return has(i) ? num(i) : fallback; }
  double real(size_t i) const;
  std::string text(size_t i) const;
  std::vector<long long> nums(size_t i) const;  // an array of numbers
  template <class T>
  T handle(size_t i) const {
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(num(i)));
  }
  [[noreturn]] void fail(const std::string& what) const {
    throw script::Error(name_ + ": " + what);
  }

 private:
  const Value& at(size_t i) const;
  std::string name_;
  std::vector<Value> v_;
};

using Command = std::function<std::vector<Value>(const Args&)>;

// Registers commands at program start: static Commands c({{"name", fn}, ...});
struct Commands {
  explicit Commands(std::initializer_list<std::pair<const std::string, Command>> list);
};

std::map<std::string, Command>& table();

inline Value num(long long n) { return script::number(static_cast<double>(n)); }
template <class T>
Value handle(T h) {
  return num(static_cast<long long>(reinterpret_cast<std::uintptr_t>(h)));
}
inline Value text(const std::string& s) { return script::text(s); }

}  // namespace display_script
