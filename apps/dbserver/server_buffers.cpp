// Result layout, declared types and statement rewrites shared by the
// database server programs.
#include "dbserver/server_buffers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/random.h>
#include <unistd.h>
#include <sys/stat.h>

#include "dbaccess/cursors.h"

namespace dbserver {

namespace {

// A declared size; digits beyond what any width holds keep it at the limit.
long long parse_size(const std::string& s, size_t& at) {
  constexpr long long kLimit = 1LL << 40;
  while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
  long long v = 0;
  while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])))
    v = std::min(kLimit, v * 10 + (s[at++] - '0'));
  return v;
}

}  // namespace

bool identifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@'))
      return false;
  return true;
}

// Words of a text, split at blanks.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string::npos) {
    size_t end = text.find_first_of(" \t\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}


// An open cursor of one table channel.


// Type code and width from a declared type.
void type_of(const char* decl, Column& c) {
  if (!decl) {
    c.type = csa::kDouble;
    c.width = 8;
    return;
  }
  std::string d = lower(decl);
  size_t paren = d.find('(');
  std::string base = trim(d.substr(0, paren));
  long long a = -1, b = 0;
  if (paren != std::string::npos) {
    size_t at = paren + 1;
    a = parse_size(d, at);
    while (at < d.size() && (d[at] == ' ' || d[at] == ',')) ++at;
    b = parse_size(d, at);
  }
  struct Fixed {
    const char* name;
    int type, width;
  } fixed[] = {
      {"date", csa::kDate, 8},           {"smallfloat", csa::kSmallFloat, 8}, {"real", csa::kSmallFloat, 8},
      {"double", csa::kDouble, 8},       {"double precision", csa::kDouble, 8}, {"float", csa::kDouble, 8},
      {"smallint", csa::kSmallInt, 4},   {"integer", csa::kInteger, 4},       {"int", csa::kInteger, 4},
      {"tinyint", csa::kTinyInt, 4},     {"text", csa::kTextBlob, 132},       {"textblob", csa::kTextBlob, 132},
      {"blob", csa::kByteBlob, 132},     {"byteblob", csa::kByteBlob, 132},   {"isodate", csa::kIsoDate, 11},
      {"isotime", csa::kIsoTime, 9},     {"isodatetime", csa::kIsoDateTime, 27},
  };
  for (const Fixed& f : fixed)
    if (base == f.name) {
      c.type = f.type;
      c.width = f.width;
      return;
    }
  if (base == "money") {
    c.type = csa::kMoney;
    c.width = decimal_width(a > 0 ? a : 16, a > 0 ? b : 2);
  } else if (base == "decimal" || base == "numeric" || base == "zoned") {
    c.type = base == "zoned" ? csa::kZoned : csa::kDecimal;
    c.width = decimal_width(a > 0 ? a : 18, a > 0 ? b : 0);
  } else if (base == "char" || base == "character") {
    c.type = csa::kChar;
    c.width = text_width(a > 0 ? a : 1);
  } else if (base == "varchar" || base == "character varying") {
    c.type = csa::kVarchar;
    c.width = text_width(a > 0 ? a : 255);
  } else {
    c.type = csa::kUnusable;
    c.width = 8;
  }
}

int decimal_width(long long precision, long long scale) {
  const long long p = std::clamp<long long>(precision, 1, 127);
  return static_cast<int>(p * 256 + std::clamp<long long>(scale, 0, p));
}

int text_width(long long length) { return static_cast<int>(std::min<long long>(length, 4095) + 1); }

// Date numbers (year x 10000 + month x 100 + day) and 'YYYY-MM-DD' texts.
double date_number(const char* text) {
  int y = 0, m = 0, d = 0;
  if (!text || std::sscanf(text, "%d-%d-%d", &y, &m, &d) < 1) return 0;
  return y * 10000.0 + m * 100 + d;
}
std::string date_text(double n) {
  long v = static_cast<long>(n);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", v / 10000, v / 100 % 100, v % 100);
  return buf;
}

// A SELECT that reads one table's rows directly can be changed through
// its row ids: its select list gets the row id in front.
bool simple_select(const std::string& q) {
  if (q.rfind("select ", 0) != 0) return false;
  for (const char* word : {" group by", " having", "distinct", " union", " intersect", " except", " join"})
    if (q.find(word) != std::string::npos) return false;
  size_t from = q.find(" from ");
  if (from == std::string::npos) return false;
  const std::string rest = q.substr(from + 6);
  return rest.substr(0, rest.find(" where ")).find(',') == std::string::npos;
}

// The statement without a trailing "for update of ..." (rows of a simple
// SELECT can be changed anyway).
std::string without_for_update(const std::string& sql) {
  const std::string l = lower(sql);
  const size_t at = l.rfind(" for update");
  return at == std::string::npos ? sql : trim(sql.substr(0, at));
}

// A CREATE TABLE may end in a quoted storage literal after its column
// list; SQLite has no storage clauses, so it is left out.
std::string without_storage(const std::string& sql) {
  const std::string t = trim(sql);
  if (lower(t).rfind("create table", 0) != 0 || t.empty() || t.back() != '\'') return sql;
  size_t at = t.size() - 1;  // the closing quote; walk back over doubled quotes
  while (at > 0) {
    const size_t q = t.rfind('\'', at - 1);
    if (q == std::string::npos) return sql;
    if (q > 0 && t[q - 1] == '\'') {
      at = q - 1;
      continue;
    }
    const std::string head = trim(t.substr(0, q));
    return !head.empty() && head.back() == ')' ? head : sql;
  }
  return sql;
}

bool column_sent(const csa::Segment& seg, const ResultBuffers& c, size_t i, int r) {
  const Column& col = c.columns[i];
  if (col.type == csa::kUnusable) return false;
  if (col.type != csa::kTextBlob && col.type != csa::kByteBlob) return true;
  const char* base = reinterpret_cast<const char*>(&seg);
  int16_t ind = 0;
  if (col.nullable) std::memcpy(&ind, base + c.indicators[i] + 2 * static_cast<size_t>(r), 2);
  return ind < 0 || base[c.data[i] + static_cast<size_t>(col.width) * static_cast<size_t>(r)] != '\0';
}

// Lay out the descriptor area, the large-object area and the row data
// behind the statement text, as many rows as fit the channel.
Answer layout(csa::Segment& seg, int t, ResultBuffers& c) {
  csa::TableChannel& tc = seg.tables[t];
  const size_t channel = offsetof(csa::Segment, tables) + static_cast<size_t>(t) * csa::kTableChannelSize;
  auto align = [](size_t v) { return (v + 7) & ~size_t(7); };
  size_t at = align(csa::kStatementOffset + std::strlen(tc.statement) + 1);
  c.descriptors = channel + at;
  at = align(at + sizeof(csa::DescriptorHeader) + c.columns.size() * sizeof(csa::ColumnDescriptor));
  size_t nblobs = 0;
  for (const Column& col : c.columns) nblobs += col.type == csa::kTextBlob || col.type == csa::kByteBlob;
  c.blobs = channel + at;
  at = align(at + sizeof(csa::BlobAreaHeader) + nblobs * sizeof(csa::BlobEntry));
  // Parameter area: descriptors, then the values (and indicators) of
  // one row, or of as many rows as fit for a statement without result.
  if (!c.params.empty()) {
    c.param_area = channel + at;
    at = align(at + sizeof(csa::DescriptorHeader) + c.params.size() * sizeof(csa::ColumnDescriptor));
    size_t per_row = 0;
    for (const Column& p : c.params) per_row += align(static_cast<size_t>(csa::column_stride(p.type, p.width))) + 8;
    if (at >= csa::kTableChannelSize || (csa::kTableChannelSize - at) / (per_row + 16) < 1)
      return {-1, "The parameters of this statement do not fit a table channel"};
    c.param_rows = c.dml ? static_cast<int>(std::min<size_t>((csa::kTableChannelSize - at) / (per_row + 16), 32767)) : 1;
    for (const Column& p : c.params) {
      c.param_data.push_back(channel + at);
      at = align(at + static_cast<size_t>(csa::column_stride(p.type, p.width)) * static_cast<size_t>(c.param_rows));
      c.param_indicators.push_back(channel + at);
      at = align(at + 2 * static_cast<size_t>(c.param_rows));
    }
  }
  size_t per_row = 0;
  for (const Column& col : c.columns)
    per_row += align(static_cast<size_t>(csa::column_stride(col.type, col.width))) + (col.nullable ? 2 : 0);
  if (c.dml) per_row = 1;
  if (at >= csa::kTableChannelSize || per_row == 0 ||
      (csa::kTableChannelSize - at) / (per_row + 8) < 1)
    return {-1, "A row of this result does not fit a table channel"};
  c.capacity = static_cast<int>(std::min<size_t>((csa::kTableChannelSize - at) / (per_row + 8), 32767));
  char* base = reinterpret_cast<char*>(&seg);
  csa::DescriptorHeader head{};
  head.descriptors = head.columns = static_cast<int16_t>(c.columns.size());
  std::memcpy(base + c.descriptors, &head, sizeof head);
  csa::BlobAreaHeader bhead{};
  bhead.entries = static_cast<int16_t>(nblobs);
  std::memcpy(base + c.blobs, &bhead, sizeof bhead);
  size_t blob_at = c.blobs + sizeof bhead;
  for (size_t i = 0; i < c.columns.size(); ++i) {
    const Column& col = c.columns[i];
    const size_t stride = static_cast<size_t>(csa::column_stride(col.type, col.width));
    csa::ColumnDescriptor d{};
    std::snprintf(d.name, sizeof d.name, "%s", col.name.c_str());
    d.type = static_cast<int16_t>(col.nullable ? -col.type : col.type);
    d.width = static_cast<int16_t>(col.width);
    c.data.push_back(channel + at);
    d.data = static_cast<uint32_t>(channel + at);
    at = align(at + stride * static_cast<size_t>(c.capacity));
    c.indicators.push_back(col.nullable ? channel + at : 0);
    if (col.nullable) {
      d.indicators = static_cast<uint32_t>(channel + at);
      at = align(at + 2 * static_cast<size_t>(c.capacity));
    }
    std::memcpy(base + c.descriptors + sizeof head + i * sizeof d, &d, sizeof d);
    if (col.type == csa::kTextBlob || col.type == csa::kByteBlob) {
      csa::BlobEntry e{};
      e.column = static_cast<int16_t>(i);
      std::memcpy(base + blob_at, &e, sizeof e);
      blob_at += sizeof e;
    }
  }
  if (!c.params.empty()) {
    csa::DescriptorHeader ph{};
    ph.descriptors = ph.columns = static_cast<int16_t>(c.params.size());
    std::memcpy(base + c.param_area, &ph, sizeof ph);
    for (size_t i = 0; i < c.params.size(); ++i) {
      csa::ColumnDescriptor d{};
      std::snprintf(d.name, sizeof d.name, "%s", c.params[i].name.c_str());
      d.type = static_cast<int16_t>(-c.params[i].type);
      d.width = static_cast<int16_t>(c.params[i].width);
      d.data = static_cast<uint32_t>(c.param_data[i]);
      d.indicators = static_cast<uint32_t>(c.param_indicators[i]);
      std::memset(base + c.param_data[i], 0,
                  static_cast<size_t>(csa::column_stride(d.type, d.width)) * static_cast<size_t>(c.param_rows));
      const int16_t null = -1;
      for (int r = 0; r < c.param_rows; ++r) std::memcpy(base + c.param_indicators[i] + 2 * static_cast<size_t>(r), &null, 2);
      std::memcpy(base + c.param_area + sizeof ph + i * sizeof d, &d, sizeof d);
    }
    tc.parameters = static_cast<uint32_t>(c.param_area);
  }
  tc.columns = static_cast<uint32_t>(c.descriptors);
  tc.insert_columns = static_cast<uint32_t>(c.descriptors);
  tc.blobs = static_cast<uint32_t>(c.blobs);
  tc.insert_capacity = static_cast<int16_t>(c.read_write ? c.capacity : 0);
  if (c.dml) {
    tc.insert_columns = static_cast<uint32_t>(c.param_area);
    tc.insert_capacity = static_cast<int16_t>(c.param_rows);
  }
  // Holders for large objects only where there are any: a heap block a
  // row would cost every statement far more than its rows.
  if (nblobs > 0)
    c.blob_values.assign(static_cast<size_t>(c.capacity), std::vector<std::optional<std::string>>(c.columns.size()));
  else
    c.blob_values.clear();
  return {0, ""};
}

Answer BlobDirectory::open(const std::vector<std::string>& lines) {
  close();
  path_.clear();
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].rfind("blobdir=", 0) == 0) path_ = trim(lines[i].substr(8));
  if (!path_.empty()) return {0, ""};
  // A name nobody can guess: the directory is made later with mkdir, which
  // refuses a name that exists, so nothing placed there beforehand is used.
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[12];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
    return {-1, "Cannot name a large-object directory: no random bytes"};
  const char* tmp = std::getenv("TMPDIR");
  path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/dbserver-";
  for (unsigned char b : random) path_ += kLetters[b % (sizeof kLetters - 1)];
  owned_ = true;
  return {0, ""};
}

Answer BlobDirectory::ready() {
  if (!owned_ || made_) return {0, ""};
  if (::mkdir(path_.c_str(), 0700) != 0)
    return {-1, "Cannot make the large-object directory " + path_ + ": " + std::strerror(errno)};
  made_ = true;
  remove_when_terminated(path_);
  return {0, ""};
}

void BlobDirectory::close() {
  // The own directory goes with the files the server wrote into it; one
  // that holds other files is left.
  if (made_) {
    for (const auto& [f, cursor] : files_) ::unlink(f.c_str());
    ::rmdir(path_.c_str());
    remove_when_terminated("");
  }
  files_.clear();
  made_ = false;
  owned_ = false;
}

void BlobDirectory::wrote(const std::string& file, const void* cursor) {
  if (files_.emplace(file, cursor).second) file_removed_when_terminated(file, false);
  else files_[file] = cursor;
}

void BlobDirectory::remove(const std::string& file, const void* cursor) {
  auto it = files_.find(file);
  if (it == files_.end() || it->second != cursor) return;
  ::unlink(file.c_str());
  files_.erase(it);
  file_removed_when_terminated(file, true);
}

// Request 8: each large object of the current row into a file; its name
// goes into the row data.
Answer load_blobs(csa::Segment& seg, csa::TableChannel& tc, ResultBuffers& c, BlobDirectory& blob_dir) {
  const int row = tc.current_row;
  if (row < 0 || row >= tc.row_count) return {-1, "No current row"};
  char* base = reinterpret_cast<char*>(&seg);
  csa::BlobAreaHeader head;
  std::memcpy(&head, base + c.blobs, sizeof head);
  for (int k = 0; k < head.entries; ++k) {
    csa::BlobEntry e;
    std::memcpy(&e, base + c.blobs + sizeof head + static_cast<size_t>(k) * sizeof e, sizeof e);
    e.locator[sizeof e.locator - 1] = '\0';
    if (e.column < 0 || static_cast<size_t>(e.column) >= c.columns.size()) continue;
    const Column& col = c.columns[static_cast<size_t>(e.column)];
    // An entry the client pointed at a column without large objects finds
    // no value there.
    static const std::optional<std::string> kNone;
    const auto& value = static_cast<size_t>(row) < c.blob_values.size()
                            ? c.blob_values[static_cast<size_t>(row)][static_cast<size_t>(e.column)]
                            : kNone;
    char* v = base + c.data[static_cast<size_t>(e.column)] + static_cast<size_t>(col.width) * static_cast<size_t>(row);
    std::memset(v, 0, static_cast<size_t>(col.width));
    if (!value) continue;
    // A caller that manages the files gets each at the very name its
    // locator gives; otherwise a new numbered name keeps earlier files.
    std::string path;
    blob_locator_path(e.locator, path, head.caller_managed == 1 ? 1 : 2);
    const bool in_dir = path.empty();
    if (in_dir) {
      if (!blob_column_name_usable(col.name))
        return {-1, "Large-object column name not usable as a file name: " + col.name};
      if (Answer a = blob_dir.ready(); a.status != 0) return a;
      char locator[132];
      blob_locator_make(locator, blob_dir.path() + "/" + col.name, col.type == csa::kTextBlob ? 0 : 1);
      blob_locator_path(locator, path, 2);
    }
    if (path.size() >= static_cast<size_t>(col.width)) return {-1, "Large-object file name too long: " + path};
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(value->data(), 1, value->size(), f) != value->size() || std::fclose(f) != 0) {
      if (f) std::remove(path.c_str());
      return {-1, "Cannot write large-object file " + path};
    }
    std::memcpy(v, path.c_str(), path.size());
    if (in_dir && blob_dir.owned()) {
      // The row before's value of the column was never asked for as a file.
      c.blob_dir_files.resize(c.columns.size());
      std::string& last = c.blob_dir_files[static_cast<size_t>(e.column)];
      if (!last.empty() && last != path) blob_dir.remove(last, &c);
      last = path;
      blob_dir.wrote(path, &c);
    }
  }
  return {0, ""};
}

Answer blob_file_content(const char* v, size_t stride, std::string& bytes) {
  const std::string file(v, strnlen(v, stride));
  std::ifstream in(file, std::ios::binary);
  if (!in) return {-1, "Cannot read large-object file " + file};
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return {0, ""};
}

}  // namespace dbserver
