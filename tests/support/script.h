// Reader of the test drivers' script language, shared by every driver:
// one call a line (a name, then its arguments), `#` starts a comment line.
// Arguments are numbers (12, -3, 0.5), "texts" (\" and \\ inside), bare
// words, [a, b] arrays (kind[a, b] with a kind word) and {a, b} records of arguments, `?` for an output and `$name` for a
// kept handle; a line may end with `=> $name` to keep its first output.
#pragma once
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace script {

struct Value {
  enum Kind { Number, Text, Word, Array, Output, Handle };
  Kind kind = Number;
  double number = 0;
  bool integral = false;  // a number written without fraction or exponent
  std::string text;       // Text, Word, the handle's name, an array's kind (c[...])
  std::vector<Value> items;
  bool record = false;    // an Array written {a, b}
};

struct Call {
  int line = 0;
  std::string name;
  std::vector<Value> args;
  std::string keep;  // handle name after "=>", without the "$"
};

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parse one line; a blank or comment line gives a call with an empty name.
// Throws Error ("line N: ...") on a malformed line.
Call parse_line(const std::string& text, int line);
// The same into `call`, reusing the storage of what it held.
void parse_line(const std::string& text, int line, Call& call);
// Parse a whole script file; throws Error ("FILE:N: ...").
std::vector<Call> read_script(const std::string& path);

// A script file read a call at a time, keeping nothing of the calls given
// beyond the last few distinct lines.
class CallReader {
 public:
  // Throws Error when the file cannot be opened.
  explicit CallReader(const std::string& path);
  ~CallReader();
  // The next call; false at the end. Throws Error ("FILE:N: ...") on a
  // malformed line.
  bool next(Call& c);
  // The same without a copy: the call stays valid until the next read. A
  // line that repeats one of the last few lines word for word is not parsed
  // again: `repeated` tells so (a driver checks such a line once).
  const Call* next();
  bool repeated() const { return repeated_; }
  // Which of the kRecent lines kept the call given last lies in: a call
  // given again from the same place is the same line until a new line
  // takes the place (given with repeated() false).
  static constexpr size_t kRecent = 8;
  size_t slot() const { return slot_; }
  // The next call whose line is not one of the last few lines word for
  // word, for a pass that looks at each distinct line once: lines that
  // repeat are passed over, runs of them at the speed of a comparison.
  const Call* next_new();

 private:
  struct File;
  const Call* next_compared();  // next() for a line not known to be due
  const Call* next_read();      // next() past the line due next
  bool repeated_ = false;
  size_t slot_ = 0;
  std::unique_ptr<File> file_;
  std::string path_;
  int line_ = 0;
};

// Kept handles of a running script.
class Handles {
 public:
  Handles() = default;
  Handles(const Handles& o) : values_(o.values_) {}
  Handles& operator=(const Handles& o) {
    values_ = o.values_;
    ++keeps_;
    last_ = nullptr;
    return *this;
  }
  void keep(const std::string& name, const Value& v) {
    values_[name] = v;
    ++keeps_;
  }
  // How many times a value was kept: while it stays the same, every
  // handle holds the value it held.
  size_t keeps() const { return keeps_; }
  // The value of `v`, with a handle looked up; throws Error when unknown.
  // A handle's value stays where it is while the handles live, also when
  // the handle is kept again (it then holds the new value).
  const Value& resolve(const Value& v) const;

 private:
  std::map<std::string, Value> values_;
  size_t keeps_ = 0;
  // The handle found last (entries of the map stay where they are).
  mutable const std::pair<const std::string, Value>* last_ = nullptr;
};

// Printing outputs the common way: texts quoted with trailing blanks cut,
// integral numbers without a fraction.
std::string show(const Value& v);
// The same appended to `out`; a number, and a text with its trailing
// blanks cut, appended as show prints them.
void append(std::string& out, const Value& v);
void append_number(std::string& out, double n);
// The number as append_number prints it, written at `at` (kNumberRoom
// characters at the most); gives where it ends.
constexpr size_t kNumberRoom = 32;
char* put_number(char* at, double n);
// `text` without its trailing blanks.
std::string_view without_trailing_blanks(std::string_view text);
// append_text gives the length of the text it appended (what was left
// before the trailing blanks).
size_t append_text(std::string& out, std::string_view text);
Value number(double n);
Value text(const std::string& s);

}  // namespace script
