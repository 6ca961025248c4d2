// Message formatting and output of the stand-in base library. Lines go to
// standard error, prefixed by their level for warnings and errors.
#include "vkbase/messages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "vkbase/calltable.h"
#include "vkbase/text.h"

namespace {
// Values for %N% in the order they were pushed, the first being %1%. The next issued message or
// MESSUB uses and clears them all.
std::vector<std::string> pushed;
// Applies to one message: issue adds it in brackets after the level prefix and then clears it.
std::string routine;
// Text of the latest message after substitution, without level prefix or routine name. It is set
// even when the message is held back or switched off.
std::string last;
// When set, it takes the lines in place of standard error. The watch file gets its copy from issue
// either way.
MessageSink sink;
std::FILE* watch = nullptr;

// One message as one line: a text that ends in its own line feed gets no
// second one.
void put_line(std::FILE* f, const std::string& line) {
  std::fputs(line.c_str(), f);
  if (line.empty() || line.back() != '\n') std::fputc('\n', f);
  std::fflush(f);
}

void to_watch(const std::string& line) {
  if (watch) put_line(watch, line);
}

// A positive length limits the scan, so the text needs no terminator within it. Zero or less means
// the text is terminated and is taken whole.
std::string cut(const char* text, int length) {
  if (!text) return {};
  if (length <= 0) return std::string(text);
  return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

// Replace "%N%" and "%N,W%" with the N-th pushed value: a positive W pads
// it with blanks on the right to W characters, a negative W right-justifies
// it in |W| characters; 0 leaves it as it is.
std::string substitute(const std::string& text) {
  // With "ab" pushed, "[%1,4%]" becomes "[ab  ]" and "[%1,-4%]" becomes "[  ab]". Inserted values
  // are not scanned again, so a percent sign inside a value stays as it is.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      size_t j = i + 1;
      int n = 0, w = 0;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') n = n * 10 + (text[j++] - '0');
      if (j > i + 1 && j < text.size() && text[j] == ',') {
        size_t k = j + 1;
        bool neg = k < text.size() && text[k] == '-';
        if (neg) ++k;
        size_t digits = k;
        int width = 0;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') width = width * 10 + (text[k++] - '0');
        // j moves past the width only when digits were found. In "%1,%" it stays on the comma, the
        // test for the closing percent sign fails, and the text is copied unchanged.
        if (k > digits) { w = neg ? -width : width; j = k; }
      }
      if (j > i + 1 && j < text.size() && text[j] == '%' && n >= 1) {
        // A number beyond the pushed values gives an empty string, which is still padded to the
        // width.
        std::string v = n <= static_cast<int>(pushed.size()) ? pushed[static_cast<size_t>(n - 1)] : std::string();
        if (w > static_cast<int>(v.size())) v.append(static_cast<size_t>(w) - v.size(), ' ');
        if (-w > static_cast<int>(v.size())) v.insert(0, static_cast<size_t>(-w) - v.size(), ' ');
        out += v;
        // j is at the closing percent sign; the loop's own increment then steps past it.
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// True when a message's own words begin with the word of its level prefix
// ("Warning", "WARNING", "Error" ... followed by a colon, a blank or the
// end), so that the level is not shown twice.
bool carries_level(const std::string& body, const std::string& prefix) {
  // n is the length of the level word, 7 for "Warning: ". The text "warning: low" matches, but
  // "Warnings off" does not, because its character at index 7 is an "s". An empty prefix has no
  // colon and gives false.
  const size_t n = prefix.find(':');
  if (n == std::string::npos || body.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(body[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return body.size() == n || body[n] == ':' || body[n] == ' ';
}

// Messages held back while MESOFF is in force (see MESLST).
int off_level = 0;
// Each entry is a level and a finished line, already substituted and prefixed, so values pushed
// later cannot alter it.
std::vector<std::pair<int, std::string>> held;

void issue(int level, const std::string& text) {
  MessageSettings& s = message_settings();
  std::string body = substitute(text);
  // Cleared before any of the returns below, so the values of a held or hidden message cannot end
  // up in the next one.
  pushed.clear();
  std::string prefix;
  switch (level) {
    case MES_WARN: prefix = "Warning: "; break;
    case MES_NONFATAL: prefix = "Error: "; break;
    case MES_ERROR: prefix = "ERROR: "; break;
    case MES_FATAL: prefix = "FATAL: "; break;
    default: break;
  }
  if (carries_level(body, prefix)) prefix.clear();
  if (!routine.empty()) {
    prefix += "(" + routine + ") ";
    routine.clear();
  }
  last = body;
  // Holds levels up to one above off_level: with off_level 1, levels 1 and 2 are held. Fatal
  // messages always go out. The return comes before the counters, the watch file and the sink.
  if (off_level > 0 && level != MES_FATAL && level <= off_level + 1) {
    held.emplace_back(level, prefix + body);
    return;
  }
  // Counting comes before the test of the switches, so a message that is switched off is still
  // counted.
  if (level == MES_NONFATAL) ++s.nonfatal_count;
  if (level == MES_ERROR) ++s.error_count;
  // Fatal messages cannot be switched off; nonfatal ones and errors share the error switch.
  bool shown = level == MES_INFORM ? s.inform_on : level == MES_WARN ? s.warn_on
               : level == MES_FATAL ? 1 : s.error_on;
  if (!shown) return;
  to_watch(prefix + body);
  if (sink) {
    sink(level, prefix + body);
  } else {
    put_line(stderr, prefix + body);
  }
}

// The handler behind AEXEND runs first. If it returns, EXIT ends the process, so only a throw from
// the handler can leave this function.
[[noreturn]] void end_run(int status) {
  AEXEND(status);
  EXIT(status);
}
}  // namespace

MessageSettings& message_settings() {
  static MessageSettings s;
  return s;
}

void mes_set_sink(MessageSink s) { sink = std::move(s); }
const std::string& mes_last() { return last; }

void MESIAM(const char* name, int length) { message_settings().command = f772c(name, length); }
void MESRTN(const char* name, int length) { routine = f772c(name, length); }
// option is a minimum width: "ab" with 5 gets three blanks, while a longer value is not cut.
void MESCHR(const char* text, int length, int option) {
  std::string v = f772c(text, length);
  if (option > static_cast<int>(v.size())) v.append(static_cast<size_t>(option) - v.size(), ' ');
  pushed.push_back(v);
}
void MESINT(int value) { pushed.push_back(std::to_string(value)); }
void MESDBL(double value, int decimals) {
  char buf[64];
  // A negative decimals asks for 6 places. snprintf keeps the text within the buffer, cutting a
  // very long number.
  std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 6 : decimals, value);
  pushed.push_back(buf);
}
void INFORM(const char* text, int length, int) { issue(MES_INFORM, f772c(text, length)); }
void WARN(const char* text, int length, int) { issue(MES_WARN, f772c(text, length)); }
void NONFTL(const char* text, int length, int) { issue(MES_NONFATAL, f772c(text, length)); }
void ERROR(const char* text, int length, int) { issue(MES_ERROR, f772c(text, length)); }
void FATAL(const char* text, int length, int) {
  issue(MES_FATAL, f772c(text, length));
  end_run(3);
}

void informC(const char* text, int length) { issue(MES_INFORM, cut(text, length)); }
void warnC(const char* text, int length) { issue(MES_WARN, cut(text, length)); }
void nonftlC(const char* text, int length) { issue(MES_NONFATAL, cut(text, length)); }
void errorC(const char* text, int length) { issue(MES_ERROR, cut(text, length)); }
void fatalC(const char* text, int length) {
  issue(MES_FATAL, cut(text, length));
  end_run(3);
}
void meschrC(const char* text, int length) { pushed.push_back(cut(text, length)); }
void mesintC(int value) { MESINT(value); }
void mesdblC(double value, int decimals) { MESDBL(value, decimals); }
void mesrtnC(const char* name) { routine = name ? name : ""; }
void prmstrC(const char* text, int) {
  std::string t = text ? text : "";
  // Recorded before the inform switch is tested. A prompt is shown at once even while MESOFF holds
  // other lines back, and takes no pushed values.
  last = t;
  if (!message_settings().inform_on) return;
  if (sink) sink(MES_INFORM, t);
  else put_line(stderr, t);
}

void AEXEND(int status) {
  using Handler = void (*)(int&);
  static bool ending = false;  // a fatal message inside the handler must not recurse
  // Looks for an end handler in the base call table. Without one, or when called again from inside
  // the handler, status 1 returns to the caller and any other status ends the process.
  Handler h = call_slot<Handler>(CallTable::Base, 65);
  if (!h || ending) {
    if (status != 1) EXIT(status);
    return;
  }
  // Cleared however the handler leaves (a handler may throw back to its
  // caller), so the next fatal message reaches it again.
  struct Ending {
    Ending() { ending = true; }
    ~Ending() { ending = false; }
  } guard;
  int s = status;
  h(s);
}

void EXIT(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

void TRACEBACK() {
  const std::string& cmd = message_settings().command;
  std::fprintf(stderr, "Traceback: fatal end%s%s\n", cmd.empty() ? "" : " in ", cmd.c_str());
}

// Formats like a message but issues nothing. It uses up the pushed values, so they must be pushed
// again for a following message.
void MESSUB(const char* templ, int length, char* out, int outlen) {
  std::string t = substitute(f772c(templ, length));
  pushed.clear();
  c2f77(t, out, outlen);
}

void MESLIN(const char* text, int length) {
  // The clamp to 0 keeps a negative length from becoming a huge size_t. The line is taken
  // literally: no %N% is replaced, and pushed values stay for the next message.
  std::string t(text, static_cast<size_t>(std::max(0, LENCHR(text, length))));
  if (!message_settings().inform_on) return;
  // Any level above 0 holds plain lines, in order with the held messages. Lines dropped by the
  // inform switch above are not held.
  if (off_level > 0) { held.emplace_back(MES_INFORM, t); return; }
  if (sink) sink(MES_INFORM, t);
  else put_line(stderr, t);
}

void MESSTR(const char* text, int length, int) { MESLIN(text, length); }

// Changing the level neither issues nor drops lines already held; MESLST issues them and MESCLR
// drops them.
void MESOFF(int level) { off_level = level < 0 ? 0 : level; }

int VALMES(int code) {
  const MessageSettings& s = message_settings();
  switch (code) {
    case 1: return s.inform_on;
    case 2: return s.warn_on;
    case 3: return s.error_on;
    case 4: return off_level;
    case 9: return s.watch_unit;
    default: return 0;
  }
}

void MESCLR() { held.clear(); }

void MESLST() {
  std::vector<std::pair<int, std::string>> list;
  // The list is taken out and holding is turned off before the loop, so a message issued by the
  // sink goes straight out instead of changing the list being walked. The old level is put back
  // afterwards.
  list.swap(held);
  const int saved = off_level;
  off_level = 0;
  for (const auto& [level, line] : list) {
    // issue returned before its counters when it held this message, so the count is made up here.
    if (level == MES_NONFATAL) ++message_settings().nonfatal_count;
    if (sink) sink(level, line);
    else put_line(stderr, line);
  }
  off_level = saved;
}

void VALMESCHR(const int& code, char* text, int length) {
  c2f77(code == 1 ? message_settings().watch_name : std::string(), text, length);
}

void MESONF(const int& inform, const int& warn, const int& error) {
  MessageSettings& s = message_settings();
  s.inform_on = inform != 0;
  s.warn_on = warn != 0;
  s.error_on = error != 0;
}

void MESWAT(const int& mode, const char* name, int length) {
  MessageSettings& s = message_settings();
  std::string n = name ? f772c(name, length) : std::string();
  // Any open watch file is closed first, whatever the mode. Mode 0 also forgets the name; mode 1
  // keeps it, so a later call with an empty name opens the same file again.
  if (watch) std::fclose(watch);
  watch = nullptr;
  s.watch_unit = -1;
  if (mode == 0) {
    s.watch_name.clear();
    return;
  }
  if (mode == 1) return;
  if (!n.empty()) s.watch_name = n;
  if (s.watch_name.empty()) return;
  // Mode 2 starts the file afresh and other modes append. If opening fails, watch stays null and
  // watch_unit stays -1, but the name is kept.
  watch = std::fopen(s.watch_name.c_str(), mode == 2 ? "w" : "a");
  if (watch) s.watch_unit = 1;
}
