// Line input with a stack of sources, prompts, the quote scanner and paged
// listing lines.
#include "vkbase/lines.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "vkbase/macro.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {
struct Source {
  std::unique_ptr<std::istream> in;
};
// The last element is the current input; an empty stack means standard input.
std::vector<Source> sources;
// Used for one prompt only: the next read from standard input clears it, terminal or not. Reads
// from a stacked source leave it waiting.
std::string continuation_prompt;

bool read_line(std::string& line) {
  if (!sources.empty()) {
    std::istream& in = *sources.back().in;
    // A source at its end is not popped here, so reading never slips through to the input
    // underneath; the caller has to call RDVRX.
    if (!std::getline(in, line)) return false;
    return true;
  }
  if (isatty(0)) {
    std::string prompt = continuation_prompt;
    if (prompt.empty()) {
      char name[32];
      VRXGPR(name, 32);
      prompt = f772c(name, 32);
      if (!prompt.empty()) prompt += ": ";
    }
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
  }
  continuation_prompt.clear();
  char buf[4096];
  line.clear();
  while (true) {
    // A line longer than the buffer arrives in pieces that are joined until the newline shows up.
    // Text at the end of input without a newline still counts as a line; only an empty result
    // means the end.
    if (!std::fgets(buf, sizeof buf, stdin)) return !line.empty();
    line += buf;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      return true;
    }
  }
}
}  // namespace

void RDLINE(char* buffer, int length, int& status) {
  std::string line;
  // At the end of input the caller's buffer is left unchanged.
  if (!read_line(line)) {
    status = 1;
    return;
  }
  c2f77(line, buffer, length);
  status = 0;
}

void RDLINE2(char* buffer, int length, int& status) { RDLINE(buffer, length, status); }

void RDFILE(const char* name, int length, int& status) {
  auto in = std::make_unique<std::ifstream>(f772c(name, length));
  if (!*in) {
    status = -1;
    return;
  }
  sources.push_back(Source{std::move(in)});
  status = 0;
}

void RDVRX() {
  if (!sources.empty()) sources.pop_back();
}

void rdline_push_text(const std::string& text) {
  sources.push_back(Source{std::make_unique<std::istringstream>(text)});
}

void rdline_reset() { sources.clear(); }

void PRMSTR(const char* prompt, int length, int) { continuation_prompt = f772c(prompt, length); }

// state[0] holds the quote that opened the string, or a blank outside one, so the other kind of
// quote inside is ordinary text. Feeding "it's" with its double quotes gives 2, 1, 1, 1, 1, 0.
int AQUOTE(int mode, char character, int, char* state, int statelen) {
  if (statelen < 1) return 0;
  if (mode == 0) {
    for (int i = 0; i < statelen; ++i) state[i] = ' ';
    return 0;
  }
  if (mode == 9) return state[0] != ' ' ? 1 : 0;
  if (state[0] == ' ') {
    if (character == '"' || character == '\'') {
      state[0] = character;
      return 2;
    }
    return 0;
  }
  if (character == state[0]) {
    state[0] = ' ';
    return 0;
  }
  return 1;
}

void P23INI() {}

int P23WRT(const char* text, int length) {
  MESLIN(text, length);
  return 0;
}

void P23END() {}

void SRCFNS(const char* name, int length, int& status) {
  const std::string n = f772c(name, length);
  status = -1;
  // Without this test an empty name would go on to look for a file called ".mac".
  if (n.empty()) return;
  for (const std::string& candidate : {n, n + ".mac"}) {
    std::ifstream f(candidate);
    if (f) {
      status = 0;
      return;
    }
  }
}
