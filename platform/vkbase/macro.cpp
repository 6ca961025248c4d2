// The host's macro-language services: prompt name, file reader, projection
// command side and keyword usage messages.
#include "vkbase/macro.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {
std::string prompt_name;  // the host keeps prompt labels of any length
std::map<int, std::unique_ptr<std::ifstream>> macro_files;
// Unit numbers only count up and are not reused after VRXCCL, so reading with a closed unit gives
// -1 instead of lines from another file.
int next_unit = 1;
int command_side = 1;
std::string usage_keyword;
}  // namespace

void VRXPRM(const char* text, int length) { prompt_name = f772c(text, length); }

void VRXGPR(char* text, int length) { c2f77(prompt_name, text, length); }

void VRXCHS(const int& code, char* text, int length) {
  if (code == 5003) VRXGPR(text, length);
  else c2f77("", text, length);
}

void VRXCOP(const char* name, int length, int& unit, int& status) {
  auto f = std::make_unique<std::ifstream>(f772c(name, length));
  if (!*f) {
    status = -1;
    return;
  }
  // A unit number is used up only after the file has opened; on failure the caller's unit is
  // unchanged.
  unit = next_unit++;
  macro_files[unit] = std::move(f);
  status = 0;
}

void VRXCRD(const int& unit, char* line, int length, int& status) {
  auto it = macro_files.find(unit);
  if (it == macro_files.end()) {
    status = -1;
    return;
  }
  std::string l;
  if (!std::getline(*it->second, l)) {
    // The unit stays in the table at the end of the file; VRXCCL is still needed to close it.
    status = 1;
    return;
  }
  // getline removes only the line feed, so a file with CR LF line ends would otherwise leave a
  // carriage return in the field.
  if (!l.empty() && l.back() == '\r') l.pop_back();
  c2f77(l, line, length);
  status = 0;
}

void VRXCCL(const int& unit) { macro_files.erase(unit); }

int PRJ_GET_CMD1() { return command_side; }
void PRJ_SET_CMD1(int side) { command_side = side; }

void MESCMD(const char* keyword, int length) { usage_keyword = f772c(keyword, length); }

void USAGE(const char* text, int length) {
  const std::string line = "Usage: " + usage_keyword + " " + f772c(text, length);
  MESLIN(line.c_str(), static_cast<int>(line.size()));
}

void USAGEC(const char* text, int length) {
  // The 8 is the seven characters of "Usage: " plus the blank after the keyword. For COPY both
  // lines start their text after 12 characters.
  const std::string line = std::string(8 + usage_keyword.size(), ' ') + f772c(text, length);
  MESLIN(line.c_str(), static_cast<int>(line.size()));
}
