// The command tables of kestrel, rundle and tollan.
#include "qor/commands.h"

#include <algorithm>
#include <cctype>

namespace {
// Holds the commands qor can start and answers questions about them. The short helpers build
// argument specs, command_table strings them into one row per command, and find_command hands out
// pointers into that table. qor's main walks a row's arguments to check the command line and to
// write the argument file, so their order in a row is the order in the file. usage_line renders
// the same row as help text, and image_option_refused checks GRIDIMAGE's last two values before
// anything is written.
ArgSpec T(const std::string& name) { return {ArgKind::Text, name, false, "", {}}; }
ArgSpec Topt(const std::string& name) { return {ArgKind::Text, name, true, "", {}}; }
ArgSpec I(const std::string& name) { return {ArgKind::Integer, name, false, "", {}}; }
// The fallback passes through the same integer check in qor as a typed value, so it must be a
// number or one of the keywords.
ArgSpec Iopt(const std::string& name, const std::string& fallback) {
  return {ArgKind::Integer, name, true, fallback, {}};
}
ArgSpec D(const std::string& name) { return {ArgKind::Double, name, false, "", {}}; }
// Takes no value from the command line: it makes qor accept --mask, --cellsize and --window, and
// marks where the grid environment goes in the argument file.
ArgSpec G() { return {ArgKind::GridEnv, "", false, "", {}}; }
ArgSpec R() { return {ArgKind::Relates, "", false, "", {}}; }

ArgSpec image_type() {
  ArgSpec a = I("image_type");
  // Keywords are in upper case because qor raises the typed word before comparing. A plain number
  // is accepted too, which is how user-defined types are given.
  a.keywords = {{"RLC", 1},   {"SUN", 2},      {"ERDAS", 3}, {"GRASS", 4}, {"TIFF", 7},
                {"BIL", 8},   {"BIP", 9},      {"BSQ", 11},  {"IMAGINE", 12},
                {"ADRG", 13}, {"BMP", 14},     {"JFIF", 15}};
  return a;
}
ArgSpec cell_type() {
  ArgSpec a = I("cell_type");
  a.keywords = {{"INT", 1}, {"INTEGER", 1}, {"FLOAT", 2}};
  return a;
}

std::string upper(std::string s) {
  // Through unsigned char, because toupper is undefined for a negative char, which a byte above
  // 127 can be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

const std::vector<CommandSpec>& command_table() {
  // Built on the first call and never changed, so pointers to its rows stay good. GRIDIMAGE's
  // image_type and option must stay its fourth and fifth arguments, since qor reads them by
  // position. rundle and tollan may be called without a command name only while each has a single
  // row.
  static const std::vector<CommandSpec> table = {
      {"kestrel", "GRIDIMAGE", 1,
       {T("input_grid_or_stack"), T("colormap"), T("output_image"), image_type(), Iopt("option", "0")},
       "grid or stack to image"},
      {"kestrel", "IMAGEGRID", 2,
       {T("input_image"), T("output_grid"), T("colour_file"), I("band"), Iopt("tile_option", "1")},
       "image to grid or stack"},
      {"kestrel", "GRIDMOSS", 3, {T("input_grid"), T("output_moss"), G()}, "grid to MOSS export"},
      {"kestrel", "MOSSGRID", 4, {T("input_moss"), T("output_grid")}, "MOSS export to grid"},
      {"kestrel", "ASCIIGRID", 5, {T("input_ascii"), T("output_grid"), cell_type(), G()},
       "ASCII grid file to grid"},
      {"kestrel", "GRIDASCII", 6, {R(), T("input_grid"), T("output_ascii"), G()},
       "grid to ASCII grid file"},
      {"kestrel", "FLOATGRID", 7, {T("input_float"), T("output_grid"), G()},
       "binary float file to grid"},
      {"kestrel", "GRIDFLOAT", 8, {R(), T("input_grid"), T("output_float"), G()},
       "grid to binary float file"},
      {"kestrel", "DTEDGRID", 9, {T("input_dted"), T("output_grid")}, "DTED file to grid"},
      {"kestrel", "ADRGGRID", 10,
       {T("input_adrg"), T("output_grid_or_stack"), I("band"), D("xmin"), D("ymin"), D("xmax"),
        D("ymax")},
       "ADRG image to grid or stack"},
      {"rundle", "RUNDLE", 0,
       {T("output_base"), T("line_cover"), Topt("polygon_cover"), Topt("landmark_cover")},
       "census line files from coverages"},
      {"tollan", "TOLLAN", 0,
       {T("polygon_cover"), T("type_p_file"), T("type_i_file"), T("type_a_file"), T("type_r_file"),
        T("type_9_file"), T("type_c_file"), T("type_s_file"), T("landmark_cover"), T("type_7_file"),
        T("type_8_file")},
       "coverages from census line files"},
  };
  return table;
}

bool known_program(const std::string& program) {
  std::string p = lower(program);
  // A program added to the table must be added here too, or qor refuses it before looking for its
  // command.
  return p == "kestrel" || p == "rundle" || p == "tollan";
}

const CommandSpec* find_command(const std::string& program, const std::string& name) {
  // Only what was typed is folded, so rows must spell programs in lower case and commands in upper
  // case.
  std::string p = lower(program), n = upper(name);
  for (const CommandSpec& c : command_table())
    if (c.program == p && c.name == n) return &c;
  return nullptr;
}

std::string usage_line(const CommandSpec& c) {
  std::string s = "Usage: qor " + c.program + " " + c.name;
  bool grid = false;
  int optional = 0;
  for (const ArgSpec& a : c.args) {
    // Noted before the skip below, as the grid environment shows up as options and not as an
    // argument.
    if (a.kind == ArgKind::GridEnv) grid = true;
    if (a.kind == ArgKind::GridEnv || a.kind == ArgKind::Relates) continue;
    std::string shown = "<" + a.name;
    if (!a.keywords.empty()) {
      shown += ":";
      for (size_t i = 0; i < a.keywords.size(); ++i) shown += (i ? "|" : "") + a.keywords[i].first;
      shown += "|number";
    }
    shown += ">";
    if (a.optional) {
      s += " [" + shown;
      ++optional;
    } else {
      s += " " + shown;
    }
  }
  // The brackets opened for optional arguments are closed together here, giving [<polygon_cover>
  // [<landmark_cover>]] for RUNDLE. This holds only while optional arguments come last.
  s += std::string(static_cast<size_t>(optional), ']');
  if (grid) s += " [--mask NAME] [--cellsize X] [--window XMIN YMIN XMAX YMAX]";
  s += " [--keep] [--base PATH]";
  return s;
}

std::string image_option_refused(int type, int option) {
  struct Options {
    int type;
    const char* name;
    std::vector<int> defined;
    const char* listed;
  };
  // TIFF: 0 uncompressed, 1 the writer's default, or a compression code
  // the writer has (2 CCITT modified Huffman, 4 CCITT Group 4, 5 LZW,
  // 32773 PackBits); JFIF 0 or 1 (the JPEG writer's default quality);
  // Sun raster 0 or above (above 0: run-length encoded). GRASS, IMAGINE
  // (any value but 0: compressed) and user-defined types take any value.
  // The types without compression, and BMP, are refused by the program
  // itself for an option they cannot take.
  static const std::vector<Options> table = {
      {7, "TIFF", {0, 1, 2, 4, 5, 32773}, "0, 1, 2, 4, 5 or 32773"},
      {15, "JFIF", {0, 1}, "0 or 1"},
  };
  // Type 0 ("not specified") is the program's to report; 1000 and above
  // are user-defined types.
  static const std::vector<int> types = {0, 1, 2, 3, 4, 7, 8, 9, 11, 12, 13, 14, 15};
  if (type < 1000 && std::find(types.begin(), types.end(), type) == types.end())
    return "image_type " + std::to_string(type) +
           " is not an image type (RLC 1, SUN 2, ERDAS 3, GRASS 4, TIFF 7, BIL 8, BIP 9, BSQ 11, IMAGINE 12, ADRG 13, "
           "BMP 14, JFIF 15, or a user-defined type from 1000)";
  // A range rather than a list, so SUN has no row in the table.
  if (type == 2 && option < 0) return "option " + std::to_string(option) + " is not an option of SUN images (0 or above)";
  // A type without a row passes with any option. Type 7 with option 3 is refused; type 12 with
  // option 3 falls through to the empty string, which means accepted.
  for (const Options& o : table)
    if (o.type == type && std::find(o.defined.begin(), o.defined.end(), option) == o.defined.end())
      return "option " + std::to_string(option) + " is not an option of " + o.name + " images (" + o.listed + ")";
  return "";
}
