// glyph_dump: the font engine's test driver.
//   glyph_dump index FILE [--select NAME ...]
//   glyph_dump codes CODESET HEX ...     the codes of the bytes
//   glyph_dump bytes CODESET CODE ...    the bytes of the codes
// Results go to standard output, messages to standard error; a failure
// exits with 1 (2 for a usage error).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fonts/code_set.h"
#include "fonts/font_index.h"

namespace {

const char* type_word(int type) {
  static constexpr const char* kWords[] = {"INTELLIFONT", "POSTSCRIPT", "TRUETYPE", "IGL"};
  return type >= 0 && type < 4 ? kWords[type] : "?";
}

// Names as written: the line's name first, then its aliases in order.
std::string name_list(const std::vector<std::string>& newest_first) {
  std::string s;
  for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) s += (s.empty() ? "" : ",") + *it;
  return s;
}

int usage() {
  std::fprintf(stderr,
               "usage: glyph_dump index FILE [--select NAME ...]\n"
               "       glyph_dump codes CODESET HEX ...\n"
               "       glyph_dump bytes CODESET CODE ...\n");
  return 2;
}

bool hex_value(const std::string& s, unsigned long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtoul(s.c_str(), &end, 16);
  return end && *end == '\0' && v <= 0xFFFFFFFFul;
}

int dump_index(int argc, char** argv) {
  const std::string file = argv[2];
  if (fontindex_read(file) != 0) {
    std::fprintf(stderr, "glyph_dump: Cannot open VKFONTINDEX file %s\n", file.c_str());
    return 1;
  }
  for (const auto& f : fontindex_fonts()) {
    std::printf("%s %s %s %d\n", type_word(f->type), name_list(f->names).c_str(), f->path.c_str(),
                fontindex_number(*f));
    for (const auto& v : f->variables) std::printf("  %s = %s\n", v.name.c_str(), v.value.c_str());
  }
  for (const auto& s : fontindex_sets()) {
    std::printf("FONTSET %s", name_list(s->names).c_str());
    for (const auto& m : s->member_names) std::printf(" %s", m.c_str());
    std::printf("\n");
  }
  std::vector<std::string> select;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--select") continue;
    select.push_back(argv[i]);
  }
  if (argc > 3) {
    const int status = fontindex_select(static_cast<int>(select.size()), select);
    std::printf("select %d\n", status);
    const FontSelection& sel = fontindex_selection();
    for (size_t m = 0; m < sel.members.size(); ++m)
      std::printf("member %zu %s %s\n", m + 1, type_word(sel.members[m]->type), sel.member_names[m].c_str());
    if (status != 0) {
      std::fprintf(stderr, "glyph_dump: selection failed with status %d\n", status);
      return 1;
    }
  }
  return 0;
}

bool read_codeset(const std::string& path) {
  const int status = codeset_read(path);
  if (status == 0) return true;
  std::fprintf(stderr, "glyph_dump: Cannot open VKCODESET file %s (status %d)\n", path.c_str(), status);
  return false;
}

// The hexadecimal arguments from argv[3] on, each at most `max`.
bool hex_args(int argc, char** argv, unsigned long max, const char* what, std::vector<uint32_t>& out) {
  for (int i = 3; i < argc; ++i) {
    unsigned long v = 0;
    if (!hex_value(argv[i], v) || v > max) {
      std::fprintf(stderr, "glyph_dump: not a hexadecimal %s: %s\n", what, argv[i]);
      return false;
    }
    out.push_back(static_cast<uint32_t>(v));
  }
  return true;
}

int dump_codes(int argc, char** argv) {
  std::vector<uint32_t> args;
  if (!hex_args(argc, argv, 0xFF, "byte", args)) return 2;
  const std::vector<uint8_t> bytes(args.begin(), args.end());
  if (!read_codeset(argv[2])) return 1;
  const auto codes = codeset_text_codes(static_cast<int>(bytes.size()), bytes.data());
  for (size_t i = 0; i < codes.size(); ++i) std::printf("%s0x%X", i ? " " : "", codes[i]);
  std::printf("\n");
  return 0;
}

int dump_bytes(int argc, char** argv) {
  std::vector<uint32_t> codes;
  if (!hex_args(argc, argv, 0xFFFFFFFFul, "code", codes)) return 2;
  if (!read_codeset(argv[2])) return 1;
  const auto bytes = codeset_codes_text(static_cast<int>(codes.size()), codes.data());
  for (size_t i = 0; i < bytes.size(); ++i) std::printf("%s%02X", i ? " " : "", bytes[i]);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  if (cmd == "index") return dump_index(argc, argv);
  if (cmd == "codes") return dump_codes(argc, argv);
  if (cmd == "bytes") return dump_bytes(argc, argv);
  return usage();
}
