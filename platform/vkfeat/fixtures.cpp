// Text loader and dumper of coverages and tables (the fixture format of
// vkfeat/fixtures.h).
#include "vkfeat/fixtures.h"
#include "vkfeat/feature_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "vkbase/text.h"
#include "vkfeat/coverage.h"
#include "vkfeat/internal.h"
#include "vkfeat/table_internal.h"
#include "vkfeat/tables.h"

using namespace vkfeat_detail;

namespace {

// The shortest digits that read back as the same double, so 0.1 is written as "0.1" and reloads
// unchanged.
std::string num(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The float overload picks the shortest digits for a float: 0.1f gives "0.1", where widening it to
// double first would give "0.10000000149011612".
std::string numf(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool to_double(const std::string& s, double& v) {
  std::string t = trim(s);
  if (t.empty()) return false;
  const char* b = t.c_str();
  // from_chars does not accept a leading plus sign, so it is stepped over here.
  if (*b == '+') ++b;
  auto r = std::from_chars(b, t.c_str() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.c_str() + t.size();
}

bool to_int(const std::string& s, int& v) {
  std::string t = trim(s);
  auto r = std::from_chars(t.c_str(), t.c_str() + t.size(), v);
  // The end test refuses text with anything left over, such as "12a" or "3.0".
  return !t.empty() && r.ec == std::errc() && r.ptr == t.c_str() + t.size();
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

// Split a ROW's values at unescaped "|" and undo the escapes.
bool split_row(const std::string& s, std::vector<std::string>& out) {
  // The list starts with one empty value, so an empty row gives one value, and a row with n bars
  // gives n + 1.
  out.assign(1, std::string());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '|') {
      out.emplace_back();
    } else if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      char e = s[++i];
      if (e == '|' || e == '\\') {
        out.back() += e;
      } else if (e == 'x' && i + 2 < s.size()) {
        int v = 0;
        auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
        if (r.ec != std::errc() || r.ptr != s.data() + i + 3) return false;
        out.back() += static_cast<char>(v);
        // Passes the two digits; the loop's own step passes the "x".
        i += 2;
      } else {
        return false;
      }
    } else {
      out.back() += c;
    }
  }
  return true;
}

// The inverse of split_row. Bars and backslashes get a backslash, and bytes outside printable
// ASCII become hex, so a newline turns into "\x0A" and a row stays on one line.
std::string escape(const std::string& s) {
  std::string r;
  // Taking bytes as unsigned keeps values from 0x80 up positive, so they pass the range test below
  // and print as two hex digits.
  for (unsigned char c : s) {
    if (c == '|' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      r += buf;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

// Holds the state of one load. The table fields from table to rows_started describe the table now
// open and are reset by each TABLE line; prefix is set once by COVERAGE.
struct Loader {
  std::string target;
  bool coverage = false;
  std::string prefix;
  int table = 0;
  int next_start = 1;
  int reclen_override = 0;
  bool rows_started = false;
  std::string error;
  int lineno = 0;

  // Returns false so that a caller can record the message and leave in one statement.
  bool fail(const std::string& what) {
    error = "line " + std::to_string(lineno) + ": " + what;
    return false;
  }

  void close_table() {
    if (table) TAVCLS(table);
    // Clearing the handle makes a second call harmless, which feat_load_text needs because it
    // calls this again after run.
    table = 0;
  }

  // Runs its work at the first ROW of a table and fixes the layout: from then on RECLEN and ITEM
  // are refused. It comes before any row is stored because the record length decides the size of
  // the row buffer.
  bool begin_rows() {
    if (rows_started) return true;
    Table* t = table_of(table);
    if (reclen_override > 0) {
      // An override may lengthen the record but not cut into the items: with items ending at byte
      // 10, RECLEN 12 is taken and RECLEN 8 fails. An override of 0 means that none was given.
      if (reclen_override < t->def.reclen || reclen_override > TAV_MAXREC) return fail("bad RECLEN");
      t->def.reclen = reclen_override;
      if (!write_definition(t->dir, t->def)) return fail("cannot write the table definition");
    }
    if (t->def.reclen <= 0) return fail("a table without items has no rows");
    rows_started = true;
    return true;
  }

  bool row(const std::string& rest) {
    if (!begin_rows()) return false;
    Table* t = table_of(table);
    std::vector<std::string> vals;
    if (!split_row(rest, vals)) return fail("bad escape in ROW");
    if (vals.size() > t->def.items.size()) return fail("more values than items");
    // Starts as blanks, so bytes that no value writes, such as gaps between items, stay blank. A
    // row may have fewer values than the table has items, but not more.
    std::vector<char> buf(static_cast<size_t>(t->def.reclen), ' ');
    for (size_t i = 0; i < vals.size(); ++i) {
      const Item& it = t->def.items[i];
      const tavitm& d = it.def;
      // Item starts count from 1, hence the - 1.
      char* p = buf.data() + d.start - 1;
      const std::string& v = vals[i];
      if (d.type == TAV_CHAR) {
        if (static_cast<int>(v.size()) > d.width) return fail("value too long for item " + it.name);
        c2f77(v, p, d.width);
      } else if (d.type == TAV_BIN || d.type == TAV_FLOAT) {
        double x = 0.0;
        // A blank value is stored as 0; other text must be a complete number.
        if (!trim(v).empty() && !to_double(v, x)) return fail("bad number for item " + it.name);
        int s = 0;
        TAVENC(buf.data(), t->def.reclen, d, x, nullptr, 0, s);
        if (s != 0) return fail("value does not fit item " + it.name);
      } else {
        std::string tv = trim(v);
        if (static_cast<int>(tv.size()) > d.width) return fail("value too long for item " + it.name);
        std::memset(p, ' ', static_cast<size_t>(d.width));
        // Other item types are kept as text and right-justified: "42" in a width of 5 goes in at
        // offset 3 after three blanks. The text is not checked to be a number.
        std::memcpy(p + d.width - tv.size(), tv.data(), tv.size());
      }
    }
    int s = 0;
    // Writing at one past the current record count appends the row.
    TAVPUT(table, t->nrec + 1, buf.data(), s);
    return s == 0 || fail("cannot write row");
  }

  // Reads the text line by line. Features are gathered in memory and written together, while
  // tables are built directly on disk as their lines arrive. An open block takes a line before any
  // statement is looked for, and the first error ends the load, leaving what was already written.
  bool run(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::vector<arcrec> arcs;
    std::vector<labrec> labs;
    std::vector<ticrec> tics;
    bool have_bnd = false, have_tic = false;
    double bnd[4] = {0, 0, 0, 0};
    arcrec* open_arc = nullptr;
    FeatureText extras;  // polygons, annotation and links
    bool features_written = false;
    // Called at each TABLE line and again at the end of the text; the flag lets the files be
    // written once. Without a coverage it does nothing and succeeds.
    auto write_features = [&]() -> bool {
      if (!coverage || features_written) return true;
      features_written = true;
      fs::path dir = target;
      // The arc and label files are written even when empty, but the tic and boundary files are
      // written only if the text had such a line.
      if (!arcs_write(dir, arcs) || !labs_write(dir, labs)) return fail("cannot write the coverage files");
      if (std::string e; !extras.write(target, e)) return fail(e);
      if (have_tic && !tics_write(dir, tics)) return fail("cannot write the tic file");
      if (have_bnd && !bnd_write(dir, bnd)) return fail("cannot write the boundary file");
      return true;
    };
    bool first = true;
    while (std::getline(in, line)) {
      ++lineno;
      // Removes the carriage return of a CRLF line end, which would otherwise become part of the
      // last value of a ROW.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string t = trim(line);
      // Applies inside blocks too, so blank lines and comments may stand between points.
      if (t.empty() || t[0] == '#') continue;
      auto w = words(t);
      const std::string& key = w[0];
      // Must come before the statement tests: END and bare numbers have meaning only to the open
      // block.
      if (extras.is_open()) {
        if (std::string e; !extras.entry(words(t), e)) return fail(e);
        continue;
      }
      if (open_arc) {
        if (key == "END") {
          // The point count is set at END from the gathered x y pairs; six numbers give three
          // points.
          open_arc->npts = static_cast<int32_t>(open_arc->xy.size() / 2);
          open_arc = nullptr;
          continue;
        }
        double x, y;
        if (w.size() != 2 || !to_double(w[0], x) || !to_double(w[1], y)) return fail("expected x y or END");
        open_arc->xy.push_back(x);
        open_arc->xy.push_back(y);
        continue;
      }
      // COVERAGE is recognised on the first statement alone; later it ends as an unknown
      // statement. Any other first word makes the target a plain directory, and the same line then
      // goes on to be handled as a statement.
      if (first) {
        first = false;
        if (key == "COVERAGE") {
          coverage = true;
          bool single = w.size() > 1 && upper(w[1]) == "SINGLE";
          // With no precision word the coverage is double.
          if (w.size() > 1 && !single && upper(w[1]) != "DOUBLE") return fail("bad precision");
          if (!coverage_create(target, single)) return fail("cannot create coverage " + target);
          std::string c = target;
          while (c.size() > 1 && c.back() == '/') c.pop_back();
          // The slashes are cut first because filename() of a path ending in one is empty. A
          // target of "/tmp/roads/" gives the prefix "ROADS".
          prefix = upper(fs::path(c).filename().string());
          continue;
        }
        std::error_code ec;
        fs::create_directories(target, ec);
        if (!fs::is_directory(target, ec)) return fail("cannot make directory " + target);
      }
      bool feature = key == "ARC" || key == "LAB" || key == "TIC" || key == "BND" || key == "PAL" || key == "REGION" ||
                     key == "ANN" || key == "LNK";
      // Feature lines after the first TABLE are refused, since the feature files have been written
      // by then and the new data would be lost.
      if (feature && (!coverage || features_written)) return fail(key + " outside a coverage's feature part");
      if (key == "ARC") {
        arcrec a;
        int v[5];
        if (w.size() != 6) return fail("ARC needs five numbers");
        for (int i = 0; i < 5; ++i)
          if (!to_int(w[static_cast<size_t>(i) + 1], v[i])) return fail("bad ARC number");
        a.userid = v[0];
        a.fnode = v[1];
        a.tnode = v[2];
        a.lpoly = v[3];
        a.rpoly = v[4];
        arcs.push_back(a);
        // Points into the vector, which stays valid because no further arc can be added before END
        // clears it.
        open_arc = &arcs.back();
      } else if (key == "LAB") {
        labrec l;
        // Five words give the label point alone; nine add the four box numbers, which the loop
        // below reads.
        if ((w.size() != 5 && w.size() != 9) || !to_int(w[1], l.userid) || !to_int(w[2], l.polyid) ||
            !to_double(w[3], l.x) || !to_double(w[4], l.y))
          return fail("LAB needs userid polyid x y [x1 y1 x2 y2]");
        for (int k = 0; k < 4; ++k)
          if (w.size() == 9 ? !to_double(w[5 + static_cast<size_t>(k)], l.box[k]) : false)
            return fail("LAB needs userid polyid x y [x1 y1 x2 y2]");
        labs.push_back(l);
      } else if (key == "TIC") {
        ticrec tc;
        int id = 0;
        if (w.size() != 4 || !to_int(w[1], id) || !to_double(w[2], tc.x) || !to_double(w[3], tc.y))
          return fail("TIC needs id x y");
        tc.id = id;
        tics.push_back(tc);
        have_tic = true;
      } else if (key == "BND") {
        if (w.size() != 5) return fail("BND needs four numbers");
        for (int i = 0; i < 4; ++i)
          if (!to_double(w[static_cast<size_t>(i) + 1], bnd[i])) return fail("bad BND number");
        // A later BND line replaces the earlier numbers.
        have_bnd = true;
      } else if (key == "TABLE") {
        // Ends the feature part before the first table is defined.
        if (!write_features()) return false;
        close_table();
        if (w.size() != 2) return fail("TABLE needs a name");
        std::string name = w[1];
        if (name[0] == '.') {
          if (!coverage) return fail("a table name beginning with '.' needs a coverage");
          // In a coverage called roads, ".PAT" becomes "ROADS.PAT"; dump_tables does the reverse.
          name = prefix + name;
        }
        int s = 0;
        TAVDEF(name.c_str(), static_cast<int>(name.size()), target.c_str(), static_cast<int>(target.size()),
               "", 0, 0, table, s);
        if (s != 0) return fail("cannot define table " + name);
        next_start = 1;
        reclen_override = 0;
        rows_started = false;
      } else if (key == "RECLEN" || key == "EXTENSION" || key == "ITEM" || key == "ROW") {
        if (!table) return fail(key + " outside a table");
        if (key == "RECLEN") {
          if (w.size() != 2 || !to_int(w[1], reclen_override) || rows_started) return fail("bad RECLEN");
        } else if (key == "EXTENSION") {
          // Skips the nine letters of EXTENSION; t is trimmed, so the word is at its front.
          std::string ext = trim(t.substr(9));
          int s = 0;
          TAVXTN(table, ext.c_str(), static_cast<int>(ext.size()), s);
          if (s != 0) return fail("cannot set the extension");
        } else if (key == "ITEM") {
          if (rows_started) return fail("ITEM after ROW");
          tavitm d;
          int v[5];
          if (w.size() != 6 && w.size() != 7) return fail("ITEM needs name width outwidth type decimals [start]");
          for (int i = 0; i < 4; ++i)
            if (!to_int(w[static_cast<size_t>(i) + 2], v[i])) return fail("bad ITEM number");
          // Without a start the item follows the one before it: after a 4-byte item at 1,
          // next_start is 5. A seventh word overrides this.
          v[4] = next_start;
          if (w.size() == 7 && !to_int(w[6], v[4])) return fail("bad ITEM start");
          d.width = v[0];
          d.outwidth = v[1];
          d.type = v[2];
          d.decimals = v[3];
          d.start = v[4];
          int s = 0;
          TAVADI(table, w[1].c_str(), static_cast<int>(w[1].size()), d, s);
          if (s != 0) return fail("bad item " + w[1]);
          // Counts from the start really used, so an explicit start also moves the items that
          // follow it.
          next_start = d.start + d.width;
        } else {
          // Uses the untrimmed line because blanks at the end may belong to the last value. The
          // first "ROW" found is the key itself, since nothing but white space comes before it.
          size_t bar = line.find("ROW");
          std::string rest = line.substr(bar + 3);
          // Removes just the one separating blank; further blanks are part of the first value.
          if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
          if (!row(rest)) return false;
        }
      } else if (std::string e; extras.statement(w, e)) {
        if (!e.empty()) return fail(e);
      } else {
        return fail("unknown statement " + key);
      }
    }
    if (open_arc) return fail("ARC without END");
    if (extras.is_open()) return fail("PAL or ANN without END");
    // A text with no statements still creates the target directory.
    if (first && !coverage) {
      std::error_code ec;
      fs::create_directories(target, ec);
    }
    if (!write_features()) return false;
    // A table without rows never reached begin_rows, so its RECLEN is applied here.
    if (table && !rows_started) begin_rows_if_items();
    close_table();
    return true;
  }

  void begin_rows_if_items() {
    Table* t = table_of(table);
    // Acts on an override longer than the items need; a smaller or equal one leaves the definition
    // as it is.
    if (t && reclen_override > t->def.reclen && reclen_override <= TAV_MAXREC) {
      t->def.reclen = reclen_override;
      write_definition(t->dir, t->def);
    }
  }
};

void dump_table(std::ostringstream& out, const fs::path& tdir, const std::string& shown) {
  int h = 0;
  if (open_table(tdir, 1, h) != 0) return;
  Table* t = table_of(h);
  out << "TABLE " << shown << "\n";
  int end = 0;
  // Finds the last byte any item covers: items of width 4 at 1 and width 10 at 5 give 14. Taking
  // the maximum allows for items that overlap or are out of order. A RECLEN line is needed only if
  // the record length differs from this.
  for (const auto& it : t->def.items) end = std::max(end, it.def.start - 1 + it.def.width);
  if (t->def.reclen != end) out << "RECLEN " << t->def.reclen << "\n";
  if (!t->def.ext.empty()) out << "EXTENSION " << t->def.ext << "\n";
  for (const auto& it : t->def.items) {
    const tavitm& d = it.def;
    // The start is always written, so gaps and overlaps survive a reload.
    out << "ITEM " << it.name << ' ' << d.width << ' ' << d.outwidth << ' ' << d.type << ' ' << d.decimals << ' '
        << d.start << "\n";
  }
  // At least one byte, so the buffer is not empty for a table without items.
  std::vector<char> row(static_cast<size_t>(std::max(t->def.reclen, 1)));
  for (int r = 1; r <= t->nrec; ++r) {
    if (!table_read(*t, r, row.data())) break;
    out << "ROW ";
    for (size_t i = 0; i < t->def.items.size(); ++i) {
      const tavitm& d = t->def.items[i].def;
      if (i) out << '|';
      std::string raw(row.data() + d.start - 1, static_cast<size_t>(d.width));
      if (d.type == TAV_CHAR) {
        out << escape(raw.substr(0, static_cast<size_t>(LENCHR(raw.data(), d.width))));
      } else if (d.type == TAV_BIN || d.type == TAV_FLOAT) {
        double v = 0.0;
        int s = 0;
        TAVDEC(row.data(), t->def.reclen, d, v, nullptr, 0, s);
        // A 4-byte float is printed with float digits, so the extra digits of its double form do
        // not appear.
        out << (d.type == TAV_FLOAT && d.width == 4 ? numf(static_cast<float>(v)) : num(v));
      } else {
        // Text numbers lose their padding here, and row justifies them again on loading.
        out << escape(trim(raw));
      }
    }
    out << "\n";
  }
  TAVCLS(h);
}

bool is_table(const fs::path& d) {
  std::error_code ec;
  // A directory counts as a table when it holds the definition file items.def.
  return fs::is_regular_file(d / "items.def", ec);
}

void dump_tables(std::ostringstream& out, const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> list;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_directory() && is_table(e.path())) list.push_back(e.path());
  // Sorted because directory order is unspecified, which keeps dumps comparable.
  std::sort(list.begin(), list.end());
  for (const auto& p : list) {
    std::string name = p.filename().string();
    // The prefix is cut only when a dot follows it: with "ROADS", the name "ROADS.PAT" is shown as
    // ".PAT", while "ROADS2.PAT" stays whole. The dot is kept because it tells the loader to put
    // the prefix back, so a dump can be loaded under another coverage name.
    std::string shown = !prefix.empty() && name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                                name[prefix.size()] == '.'
                            ? name.substr(prefix.size())
                            : name;
    dump_table(out, p, shown);
  }
}

}  // namespace

int feat_load_text(const std::string& text, const std::string& target, std::string& error) {
  Loader l;
  l.target = target;
  bool ok = l.run(text);
  // Closes the table that a failed run leaves open.
  l.close_table();
  error = l.error;
  return ok ? 0 : -1;
}

int feat_load_file(const std::string& textfile, const std::string& target, std::string& error) {
  // Binary mode passes the bytes on unchanged; run removes carriage returns itself.
  std::ifstream in(textfile, std::ios::binary);
  if (!in) {
    error = "cannot read " + textfile;
    return -1;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return feat_load_text(s.str(), target, error);
}

std::string feat_dump(const std::string& target, int& status) {
  std::ostringstream out;
  fs::path dir = target;
  std::error_code ec;
  status = 0;
  // The coverage test comes first, then a single table, then a plain directory of tables. A target
  // that is none of these gives status -1 and an empty text.
  if (coverage_exists(dir)) {
    std::vector<unsigned char> info;
    read_all(dir / "covinfo", info);
    bool single = std::string(info.begin(), info.end()).find("single") != std::string::npos;
    out << "COVERAGE " << (single ? "SINGLE" : "DOUBLE") << "\n";
    std::vector<arcrec> arcs;
    if (fs::exists(dir / "arc", ec) && arcs_read(dir, arcs)) {
      for (const auto& a : arcs) {
        out << "ARC " << a.userid << ' ' << a.fnode << ' ' << a.tnode << ' ' << a.lpoly << ' ' << a.rpoly << "\n";
        for (size_t i = 0; i + 1 < a.xy.size(); i += 2) out << num(a.xy[i]) << ' ' << num(a.xy[i + 1]) << "\n";
        out << "END\n";
      }
    }
    std::vector<labrec> labs;
    if (fs::exists(dir / "lab", ec) && labs_read(dir, labs))
      for (const auto& l : labs) {
        out << "LAB " << l.userid << ' ' << l.polyid << ' ' << num(l.x) << ' ' << num(l.y);
        // The box is left out when both corners equal the label point, which gives the five-word
        // form of LAB.
        if (l.box[0] != l.x || l.box[1] != l.y || l.box[2] != l.x || l.box[3] != l.y)
          for (double v : l.box) out << ' ' << num(v);
        out << "\n";
      }
    std::string c = target;
    int s = 0;
    for (const auto& t : tics_read(c.c_str(), static_cast<int>(c.size()), s))
      out << "TIC " << t.id << ' ' << num(t.x) << ' ' << num(t.y) << "\n";
    double box[4];
    BNDGET(c.c_str(), static_cast<int>(c.size()), box, s);
    // A coverage without a boundary gets no BND line, and the status returned to the caller stays
    // 0.
    if (s == 0) out << "BND " << num(box[0]) << ' ' << num(box[1]) << ' ' << num(box[2]) << ' ' << num(box[3]) << "\n";
    while (c.size() > 1 && c.back() == '/') c.pop_back();
    // Features go out before the tables because the loader refuses them after the first TABLE
    // line.
    features_dump(out, target);
    dump_tables(out, dir, upper(fs::path(c).filename().string()));
  } else if (is_table(dir)) {
    dump_table(out, dir, dir.filename().string());
  } else if (fs::is_directory(dir, ec)) {
    // With an empty prefix nothing is cut, so table names appear whole.
    dump_tables(out, dir, "");
  } else {
    status = -1;
  }
  return out.str();
}
