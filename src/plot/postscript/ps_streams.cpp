// PostScript output streams and line assembly.
#include "plot/postscript/ps_streams.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "vkbase/base_queries.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkbase/text.h"

namespace {

// A null file marks a free entry. Standard output is flagged because it must be neither closed nor
// positioned.
struct Stream {
  std::FILE* file = nullptr;
  bool standard_output = false;
};
std::array<Stream, kPsStreams> g_streams;
// Counted from 0, unlike the driver's slots: element 0 is slot 1. Entries of -1 are ignored by the
// writers.
int g_image_streams[kPsSlots] = {-1, -1, -1, -1};
// One line under construction for the whole program, so a line has to be finished before another
// is begun.
std::string g_line;
std::string g_data;

// Yields null for a number out of range and for a free entry, which is why the functions taking a
// stream number simply do nothing when given -1.
Stream* stream_at(int stream) {
  if (stream < 0 || stream >= kPsStreams) return nullptr;
  Stream& s = g_streams[static_cast<size_t>(stream)];
  return s.file != nullptr ? &s : nullptr;
}

// One line with its line feed to every slot chosen.
void to_slots(int slot, const char* text, std::size_t n) {
  PsSlots& p = ps_slots();
  // A positive slot makes the loop run once, anything else runs it from 1 to count. The bound in
  // the loop keeps a larger number inside the arrays.
  int first = slot > 0 ? slot : 1, last = slot > 0 ? slot : p.count;
  for (int i = first; i <= last && i <= kPsSlots; ++i) {
    if (!p.active[i]) continue;
    Stream* s = stream_at(p.stream[i]);
    if (s == nullptr) continue;
    std::fwrite(text, 1, n, s->file);
    std::fputc('\n', s->file);
  }
}

void message_with(const char* text, const std::string& name) {
  MESCHR(name.data(), static_cast<int>(name.size()), 0);
  NONFTL(text, static_cast<int>(std::strlen(text)), 0);
}

}  // namespace

// Takes the first free entry and returns its index, 0 to 15. Leading blanks of the name are
// dropped before it is judged empty.
int ps_open_stream(const char* name, int length) {
  size_t slot = 0;
  while (slot < g_streams.size() && g_streams[slot].file != nullptr) ++slot;
  if (slot == g_streams.size()) return -1;
  std::string n = f772c(name, length);
  size_t lead = n.find_first_not_of(' ');
  n = lead == std::string::npos ? std::string() : n.substr(lead);
  Stream& s = g_streams[slot];
  if (n.empty() || n[0] == '\0') {
    s.file = stdout;
    s.standard_output = true;
  } else {
    // An existing file is emptied. On failure the null pointer leaves the entry free for the next
    // call.
    s.file = std::fopen(n.c_str(), "w+");
    s.standard_output = false;
    if (s.file == nullptr) return -1;
  }
  return static_cast<int>(slot);
}

void ps_close_stream(int stream) {
  Stream* s = stream_at(stream);
  if (s == nullptr) return;
  // Standard output is just flushed, since the rest of the program may still write to it. Either
  // way the entry becomes free again.
  if (s->standard_output)
    std::fflush(s->file);
  else
    std::fclose(s->file);
  *s = Stream{};
}

// The 0 for standard output or an unused stream looks the same as the start of a file.
long ps_tell_stream(int stream) {
  Stream* s = stream_at(stream);
  if (s == nullptr || s->standard_output) return 0;
  return std::ftell(s->file);
}

// Standard output may be a pipe, so no positioning is tried on it.
void ps_seek_stream(int stream, long position, int origin) {
  Stream* s = stream_at(stream);
  if (s == nullptr || s->standard_output) return;
  std::fflush(s->file);
  std::fseek(s->file, position, origin);
}

int ps_write_line(int stream, const char* text, int length, int width) {
  std::string t = f772c(text, length);
  // The fixed width is what lets PSTCLS write over a line in place: "AB" with a width of 4 becomes
  // "AB" and two blanks, and 4 is returned.
  t.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  t += '\n';
  ps_write_bytes(stream, t.data(), t.size());
  return static_cast<int>(t.size()) - 1;
}

void ps_write_bytes(int stream, const char* bytes, std::size_t count) {
  Stream* s = stream_at(stream);
  if (s == nullptr || count == 0) return;
  std::fwrite(bytes, 1, count, s->file);
}

PsSlots& ps_slots() {
  static PsSlots slots;
  return slots;
}

void ps_set_streams(const int* streams, int count) {
  for (int i = 0; i < kPsSlots; ++i) g_image_streams[i] = i < count ? streams[i] : -1;
}

void PSTOUT(const int& slot, const char* text, int length) {
  int n = std::min(std::max(length, 0), kPsLine);
  n = LENCHR(text, n);
  to_slots(slot, text, static_cast<size_t>(n));
}

void ps_put_line(int slot, const char* text) {
  size_t n = std::strlen(text);
  // Text of several lines bypasses PSTOUT, and with it the cut at 512 characters, which would
  // apply to the whole block.
  if (std::memchr(text, '\n', n) != nullptr) {
    to_slots(slot, text, n);
    return;
  }
  PSTOUT(slot, text, static_cast<int>(n));
}

void ps_put_line(int slot, const std::string& text) { ps_put_line(slot, text.c_str()); }

void ps_put_whole_line(int slot, const std::string& text) {
  // A line of blanks alone still comes out, as an empty line.
  size_t n = text.find_last_not_of(' ');
  to_slots(slot, text.data(), n == std::string::npos ? 0 : n + 1);
}

void ps_put_data_line(int stream, const char* bytes, int count) {
  ps_write_line(stream, bytes, count, count);
}

void ps_line_reset() { g_line.clear(); }

namespace {
void append(const std::string& s) {
  if (!g_line.empty()) g_line += ' ';
  g_line += s;
}

// A coordinate or a colour written at the speed of integers: |value| from
// 0.5 to below 1e9 with 0 to 3 decimals, correctly rounded (ties to even)
// as to_chars writes it; nullptr for any other, which to_chars writes.
char* fixed_short(char* out, double value, int decimals) {
  static const double kScale[] = {1, 10, 100, 1000};
  const double a = std::fabs(value);
  // Written as a negation so that a NaN, which fails every comparison, is turned away too.
  if (!(a >= 0.5 && a < 1e9) || decimals < 0 || decimals > 3) return nullptr;
  const double scale = kScale[decimals];
  const double near = std::nearbyint(a * scale);
  // The scaled value's exact distance from those units: representable, as
  // the last bit of a value of 0.5 or more is no finer than 2^-53.
  // An exact tie is an exact product, which nearbyint has rounded to even.
  const double off = std::fma(a, scale, -near);
  // The product itself may have been rounded onto a tie. 12.345 with 2 decimals gives 1234.5 and
  // so 1234, but the double lies slightly above 12.345, off comes out just over 0.5, and the
  // result is corrected to 12.35.
  std::uint64_t u = static_cast<std::uint64_t>(near);
  if (off > 0.5) ++u;
  else if (off < -0.5) --u;
  char digits[24];
  int n = 0;
  // Digits are collected from the last to the first. The decimals are always filled and the loop
  // after them adds at least one digit, so 0.5 with 3 decimals becomes 0.500.
  for (int i = 0; i < decimals; ++i) digits[n++] = static_cast<char>('0' + u % 10), u /= 10;
  do digits[n++] = static_cast<char>('0' + u % 10), u /= 10;
  while (u != 0);
  if (value < 0) *out++ = '-';
  for (int i = n - 1; i >= 0; --i) {
    *out++ = digits[i];
    if (i == decimals && decimals > 0) *out++ = '.';
  }
  return out;
}
}  // namespace

void ps_line_int(int value) { append(std::to_string(value)); }

void ps_line_real(double value, int decimals) {
  // Fixed-point with the given decimals, as "%.Nlf" writes it.
  char out[64];
  if (char* end = fixed_short(out, value, decimals)) {
    if (!g_line.empty()) g_line += ' ';
    g_line.append(out, end);
    return;
  }
  // Takes the values fixed_short declines, among them 0 and everything else below 0.5 in size.
  auto r = std::to_chars(out, out + sizeof out, value, std::chars_format::fixed, std::clamp(decimals, 0, 20));
  if (r.ec != std::errc()) {
    std::snprintf(out, sizeof out, "%.*f", std::clamp(decimals, 0, 20), value);
    append(out);
    return;
  }
  if (!g_line.empty()) g_line += ' ';
  g_line.append(out, r.ptr);
}

void ps_line_text(const char* text, int length) { append(f772c(text, length)); }
void ps_line_text(const std::string& text) { ps_line_text(text.data(), static_cast<int>(text.size())); }

void ps_line_get(char* text, int length) { c2f77(g_line, text, length); }

// The built line is not cleared, so ps_line_reset has to come before the next one.
void ps_line_write() {
  // As ps_line_get and PSTOUT do: cut at 512, trailing blanks cut.
  size_t n = std::min(g_line.size(), static_cast<size_t>(kPsLine));
  while (n > 0 && g_line[n - 1] == ' ') --n;
  to_slots(0, g_line.data(), n);
}

void ps_data_put(const unsigned char* bytes, int count) {
  static const char digits[] = "0123456789ABCDEF";
  if (count == 0) {
    ps_data_line();
    return;
  }
  for (int i = 0; i < count; ++i) {
    g_data += digits[bytes[i] >> 4];
    g_data += digits[bytes[i] & 15];
    // Digits are added in pairs, so a line is full at exactly 78, or 39 bytes, and is sent at
    // once. A shorter rest stays until a call with a count of 0 or ps_data_line.
    if (g_data.size() >= 78) ps_data_line();
  }
}

void ps_data_line() {
  if (g_data.empty()) return;
  // Goes to the stream last given to ps_set_streams, whatever the slot's active flag says.
  ps_put_data_line(g_image_streams[0], g_data.data(), static_cast<int>(g_data.size()));
  g_data.clear();
}

void PSTFIL(const char* name, int length, const int& slot, int& status) {
  char full[256];
  anameC(f772c(name, length).c_str(), full, -17);
  if (!aexistC(full)) {
    message_with("Include file %1% does not exist", full);
    status = -1;
    return;
  }
  std::ifstream in(full, std::ios::binary);
  if (!in) {
    message_with("Cannot open include file %1%", full);
    status = -2;
    return;
  }
  // Lines are copied whole: PostScript code does not survive being cut.
  std::string line;
  while (std::getline(in, line)) {
    // The file is read in binary mode, so the carriage return of a CR LF line end is still there
    // and is removed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ps_put_whole_line(slot, line);
  }
  status = 0;
}

std::string ps_escape(const std::string& text) {
  std::string out;
  // Unsigned, so that bytes from 128 up are compared and printed as positive numbers. Three octal
  // digits are always written, so that a digit following in the text is not read as part of the
  // escape: "(1" becomes \0501.
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\' || c < 32 || c > 126) {
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
