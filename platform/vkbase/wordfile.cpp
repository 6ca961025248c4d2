// Word file of the base library: select, open, read, create, write, close.
#include "vkbase/wordfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vkbase/text.h"

namespace {
std::string selected;
std::FILE* file = nullptr;
bool writing = false;

uint32_t to_le(uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  uint32_t out;
  std::memcpy(&out, b, 4);
  return out;
}
uint32_t from_le(uint32_t raw) {
  unsigned char b[4];
  std::memcpy(b, &raw, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}
}  // namespace

void SSETFIL(const char* name, int length) { selected = f772c(name, length); }

const std::string& word_file_selected() { return selected; }

void SOPEN(int& status) {
  SCLOSE();
  file = selected.empty() ? nullptr : std::fopen(selected.c_str(), "rb");
  writing = false;
  status = file ? 0 : -1;
}

void SREAD(const int& count, int32_t* words, int& status) {
  status = -1;
  if (!file || writing || count < 0) return;
  for (int i = 0; i < count; ++i) {
    uint32_t raw;
    if (std::fread(&raw, 4, 1, file) != 1) return;
    words[i] = static_cast<int32_t>(from_le(raw));
  }
  status = 0;
}

void SCREAT(int& status) {
  // The file may still be open for reading (the argument file carried the
  // arguments): close it before it is created anew.
  SCLOSE();
  // The words are written over the old contents from the start and the
  // file is cut after the last one when it closes, not truncated to empty
  // first: a filesystem writes a file emptied and written again out to disk
  // at once (to keep its contents across a crash), and the host's removal
  // of the argument file would then wait for that write.
  const int fd = selected.empty() ? -1 : open(selected.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (fd >= 0 && !file) close(fd);
  writing = file != nullptr;
  status = file ? 0 : -1;
}

void SWRITE(const int& count, const int32_t* words, int& status) {
  status = -1;
  if (!file || !writing || count < 0) return;
  for (int i = 0; i < count; ++i) {
    uint32_t raw = to_le(static_cast<uint32_t>(words[i]));
    if (std::fwrite(&raw, 4, 1, file) != 1) return;
  }
  status = 0;
}

void SCLOSE() {
  int status = 0;
  SCLOSE(status);
}

void SCLOSE(int& status) {
  status = 0;
  // A file written is cut after its last word (see SCREAT). Should the cut
  // fail, the old words left after the new ones are never read: every part
  // is read by its own word count.
  if (file && writing) {
    if (std::fflush(file) == 0) {
      const long end = std::ftell(file);
      if (end >= 0) (void)ftruncate(fileno(file), end);
    } else {
      status = -1;
    }
  }
  if (file && std::fclose(file) != 0 && writing) status = -1;
  file = nullptr;
  writing = false;
}

void words_put_double(std::vector<int32_t>& words, double value) {
  int32_t w[2];
  std::memcpy(w, &value, sizeof value);
  words.push_back(w[0]);
  words.push_back(w[1]);
}

double words_get_double(const int32_t* words) {
  double v;
  std::memcpy(&v, words, sizeof v);
  return v;
}

void words_put_field(std::vector<int32_t>& words, std::string_view text, int fieldwords) {
  std::string field(static_cast<size_t>(fieldwords) * 4, ' ');
  field.replace(0, std::min(text.size(), field.size()), text.substr(0, field.size()));
  for (int w = 0; w < fieldwords; ++w) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b)
      v |= static_cast<uint32_t>(static_cast<unsigned char>(field[static_cast<size_t>(w * 4 + b)])) << (8 * b);
    words.push_back(static_cast<int32_t>(v));
  }
}

std::string words_get_field(const int32_t* words, int fieldwords) {
  std::string field(static_cast<size_t>(fieldwords) * 4, ' ');
  STRCH(words, fieldwords * 4, field.data(), fieldwords * 4);
  return f772c(field.data(), fieldwords * 4);
}

void word_part_send(const std::vector<int32_t>& words, int& status) {
  int32_t n = static_cast<int32_t>(words.size());
  SWRITE(1, &n, status);
  if (status == 0 && n > 0) SWRITE(n, words.data(), status);
}

void word_part_receive(std::vector<int32_t>& words, int min_words, int max_words, int& status) {
  int32_t n = 0;
  words.clear();
  SREAD(1, &n, status);
  if (status != 0) return;
  if (n < min_words || n > max_words) {
    status = -1;
    return;
  }
  words.resize(static_cast<size_t>(n));
  if (n > 0) SREAD(n, words.data(), status);
}
