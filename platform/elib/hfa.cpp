// Reading and writing IMAGINE .img files. The reader decodes every node by
// the file's data dictionary, checks every offset and size against the file
// and refuses cycles in the entry tree; the writer lays files out the way
// common GIS tools do (dictionary first, then pixel blocks, then the tree).
#include "elib/hfa.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace hfa {
namespace {

#include "elib/hfa_dictionary.inc"

// Bytes the writer gives each tree entry ahead of its data: six 4-byte fields (24), the 64-byte
// name, the 32-byte type and 8 zero bytes. close() places a node's data at the node's offset plus
// this value, so the header it builds there must keep exactly this length.
constexpr uint32_t kEntryHeader = 128;

// ---- little-endian helpers ----
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; p[3] << 24 on a plain int could reach the
// sign bit.
uint32_t rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Builds the value from the highest byte down, so it does not depend on the host's byte order, and
// p needs no alignment. The bits are copied with memcpy because reading a double through an
// integer pointer is undefined.
double rdf64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}
float rdf32(const uint8_t* p) {
  uint32_t v = rd32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// A growing output buffer that appends numbers low byte first, whatever the host's order. Its
// size() doubles as the current write position: the node builders add it to a base offset to work
// out file pointers, so the order of appends matters.
struct Buf {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) { u8(static_cast<uint8_t>(v)); u8(static_cast<uint8_t>(v >> 8)); }
  void u32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
  void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void bytes(const void* p, size_t n) { b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
  size_t size() const { return b.size(); }
};

// ---- data dictionary ----
struct TypeDef;
// One member of a dictionary type. The text "1:lwidth," gives count 1, letter 'l' and name
// "width"; "0:pcstring," gives indirect 'p', letter 'c' and name "string".
struct Item {
  int count = 1;
  // With either mark the decoder ignores `count` and takes the number of elements from the data
  // itself.
  char indirect = 0;  // 0, 'p' or '*'
  char letter = 0;
  std::vector<std::string> enums;
  std::string type_name;           // 'o'
  std::shared_ptr<TypeDef> inline_type;  // 'x'
  std::string name;
};
// The items stand in the order of their bytes in the data, as nothing in a record names or marks
// its fields.
struct TypeDef {
  std::string name;
  std::vector<Item> items;
};
using Dictionary = std::map<std::string, std::shared_ptr<TypeDef>>;

// Recursive descent over text of the form {items}name,{items}name,. and so on. It keeps references
// to the text and the dictionary, so both must outlive it. After a failure the dictionary may hold
// some of the types; load() then gives up on the file.
class DictParser {
 public:
  DictParser(const std::string& s, Dictionary& d) : s_(s), dict_(d) {}
  // Stops at '.' or at the end of the text. An empty text succeeds with an empty dictionary, and
  // decoding a layer then fails because its type is not found.
  bool parse() {
    while (pos_ < s_.size() && s_[pos_] != '.') {
      if (!object()) return false;
      if (!expect(',')) return false;
    }
    return true;
  }

 private:
  bool expect(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) { ++pos_; return true; }
    return false;
  }
  // Takes the text before `c` and steps over `c`. When `c` does not come again it moves to the end
  // and returns an empty string, which the checks on item counts and item names turn into a
  // failure.
  std::string until(char c) {
    size_t e = s_.find(c, pos_);
    if (e == std::string::npos) { pos_ = s_.size(); return {}; }
    std::string r = s_.substr(pos_, e - pos_);
    pos_ = e + 1;
    return r;
  }
  // Parses one {items}name and leaves the ',' behind the name for the caller. The depth counter
  // goes back down on success alone, which is enough because any failure ends the whole parse. The
  // limit of 16 keeps nested inline types from exhausting the stack.
  std::shared_ptr<TypeDef> object() {
    if (!expect('{')) return nullptr;
    if (++depth_ > 16) return nullptr;
    auto t = std::make_shared<TypeDef>();
    while (pos_ < s_.size() && s_[pos_] != '}') {
      Item it;
      std::string n = until(':');
      // At most nine digits, so the largest count is 999999999 and std::stoi cannot overflow an
      // int.
      if (n.empty() || n.size() > 9 || !std::all_of(n.begin(), n.end(), ::isdigit)) return nullptr;
      it.count = std::stoi(n);
      if (pos_ < s_.size() && (s_[pos_] == 'p' || s_[pos_] == '*')) it.indirect = s_[pos_++];
      if (pos_ >= s_.size()) return nullptr;
      it.letter = s_[pos_++];
      // A letter outside the format's set means a damaged dictionary: the
      // sizes of every later item would be guessed.
      if (std::string_view("124cCesSlLtfdmMbox").find(it.letter) == std::string_view::npos) return nullptr;
      if (it.letter == 'e') {
        std::string k = until(':');
        // Six digits bound the loop below to 999999 names. A count larger than the text holds runs
        // until() to the end, so the item's own name comes out empty and the type is refused.
        if (k.empty() || k.size() > 6 || !std::all_of(k.begin(), k.end(), ::isdigit)) return nullptr;
        int nk = std::stoi(k);
        for (int i = 0; i < nk; ++i) it.enums.push_back(until(','));
      } else if (it.letter == 'o') {
        it.type_name = until(',');
      } else if (it.letter == 'x') {
        it.inline_type = object();
        if (!it.inline_type || !expect(',')) return nullptr;  // the ',' after the inline type's name
      }
      it.name = until(',');
      if (it.name.empty()) return nullptr;
      t->items.push_back(std::move(it));
    }
    if (!expect('}')) return nullptr;
    size_t e = s_.find(',', pos_);
    if (e == std::string::npos) return nullptr;
    t->name = s_.substr(pos_, e - pos_);
    pos_ = e;  // the caller consumes the ','
    // Inline types are entered under their own name too, so other items can refer to them. A later
    // type of the same name replaces the earlier one.
    dict_[t->name] = t;
    --depth_;
    return t;
  }
  const std::string& s_;
  Dictionary& dict_;
  size_t pos_ = 0;
  int depth_ = 0;
};

// ---- decoded instances ----
struct Object;
// The decoded value of one item. Numeric items fill `numbers`, runs of characters fill `text`, and
// nested types fill `objects`; the others stay empty. An indirect item with count 0 leaves all
// three empty.
struct Field {
  std::vector<double> numbers;
  std::string text;
  std::vector<std::shared_ptr<Object>> objects;
  uint32_t raw_offset = 0;  // 'L' items: the unsigned value
};
// Decoded fields by name. num() gives its default both for a missing field and for an empty one,
// and str() and obj() likewise give an empty string and nullptr. A caller that must tell a missing
// value from 0 has to look at get() first, as load() does for layer sizes and block records.
struct Object {
  std::map<std::string, Field> fields;
  const Field* get(const std::string& n) const {
    auto it = fields.find(n);
    return it == fields.end() ? nullptr : &it->second;
  }
  double num(const std::string& n, double def = 0) const {
    const Field* f = get(n);
    return f && !f->numbers.empty() ? f->numbers[0] : def;
  }
  std::string str(const std::string& n) const {
    const Field* f = get(n);
    return f ? f->text : std::string();
  }
  std::shared_ptr<Object> obj(const std::string& n) const {
    const Field* f = get(n);
    return f && !f->objects.empty() ? f->objects[0] : nullptr;
  }
};

// Bytes of one element. 0 stands for letters without a fixed size: 'b', 'o' and 'x', which
// decode() handles before it asks, and '1', '2' and '4', which make the decode fail.
int letter_size(char c) {
  switch (c) {
    case 'c': case 'C': return 1;
    case 'e': case 's': case 'S': return 2;
    case 'l': case 'L': case 't': case 'f': return 4;
    case 'd': case 'm': return 8;
    case 'M': return 16;
    default: return 0;
  }
}

// The size is in bits, not bytes, and -1 for an unknown code. decode() refuses anything below 8,
// which covers both -1 and the packed types.
int basedata_size(int t) {
  static const int bits[] = {1, 2, 4, 8, 8, 16, 16, 32, 32, 32, 64, 64, 128};
  return t >= 0 && t <= 12 ? bits[t] : -1;
}

// Value `i` of an array of type `t`, widened to double. The bytes must already be checked to be
// there; decode() calls this for types 3 to 10 only, the ones with a case here.
double basedata_value(const uint8_t* p, int t, size_t i) {
  switch (t) {
    case 3: return p[i];
    case 4: return static_cast<int8_t>(p[i]);
    case 5: return rd16(p + 2 * i);
    case 6: return static_cast<int16_t>(rd16(p + 2 * i));
    case 7: return rd32(p + 4 * i);
    case 8: return static_cast<int32_t>(rd32(p + 4 * i));
    case 9: return rdf32(p + 4 * i);
    case 10: return rdf64(p + 8 * i);
    default: return 0;
  }
}

// Walks a record's bytes in the order of its dictionary type. `pos` is shared with the nested
// calls, so after a nested object it stands at the first byte behind that object. The dictionary
// and the bytes are borrowed, not copied.
class Decoder {
 public:
  Decoder(const Dictionary& d, const uint8_t* data, size_t size) : dict_(d), p_(data), n_(size) {}
  // Decode an instance of `t` at `pos`; false on data running out.
  bool decode(const TypeDef& t, size_t& pos, Object& out, int depth = 0) {
    // A type can name itself through an 'o' item; the limit ends such a recursion.
    if (depth > 16) return false;
    for (const Item& it : t.items) {
      Field f;
      size_t count = static_cast<size_t>(it.count);
      // An indirect item starts with a 4-byte count and a 4-byte file offset. The offset is
      // skipped and the elements are read right behind these 8 bytes, which is where put_text and
      // put_doubles lay them out.
      if (it.indirect) {
        if (!need(pos, 8)) return false;
        count = rd32(p_ + pos);
        pos += 8;
      }
      if (it.letter == 'b') {
        // A base data block is a 12-byte header (rows, columns, a 2-byte type and 2 bytes that are
        // skipped) followed by the values. With a count of 0 even the header is absent.
        if (count > 0) {
          if (!need(pos, 12)) return false;
          int32_t rows = static_cast<int32_t>(rd32(p_ + pos)), cols = static_cast<int32_t>(rd32(p_ + pos + 4));
          int dt = rd16(p_ + pos + 8);
          pos += 12;
          int bits = basedata_size(dt);
          if (rows < 0 || cols < 0 || bits < 8) return false;
          uint64_t nval = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
          uint64_t bytes = nval * static_cast<uint64_t>(bits / 8);
          if (bytes > n_ || !need(pos, static_cast<size_t>(bytes))) return false;
          // The complex types 11 and 12 are stepped over by their size but leave no numbers.
          for (uint64_t i = 0; i < nval && dt <= 10; ++i) f.numbers.push_back(basedata_value(p_ + pos, dt, i));
          pos += static_cast<size_t>(bytes);
        }
      } else if (it.letter == 'o' || it.letter == 'x') {
        // A type given by name is looked up now and not while parsing, so the dictionary may
        // define types in any order.
        std::shared_ptr<TypeDef> sub = it.inline_type;
        if (!sub) {
          auto found = dict_.find(it.type_name);
          if (found == dict_.end()) return false;
          sub = found->second;
        }
        // Caps the number of objects at the number of data bytes. Without it a damaged count of
        // some four billion could keep this loop running for a type that takes no bytes.
        if (count > n_) return false;
        for (size_t i = 0; i < count; ++i) {
          auto o = std::make_shared<Object>();
          if (!decode(*sub, pos, *o, depth + 1)) return false;
          f.objects.push_back(o);
        }
      } else {
        int sz = letter_size(it.letter);
        if (sz == 0) return false;
        if (count > n_ || !need(pos, count * static_cast<size_t>(sz))) return false;
        // A run of characters becomes text, cut at its first NUL or at its full length when there
        // is none. A single direct character goes to the other branch and is kept as a number.
        if ((it.letter == 'c' || it.letter == 'C') && (it.indirect || count > 1)) {
          const char* c = reinterpret_cast<const char*>(p_ + pos);
          f.text.assign(c, strnlen(c, count));
        } else {
          // Of the complex letters 'm' and 'M' the first half of each element is kept; the step of
          // 8 or 16 bytes still passes over the second half.
          for (size_t i = 0; i < count; ++i) {
            const uint8_t* q = p_ + pos + i * static_cast<size_t>(sz);
            switch (it.letter) {
              case 'c': case 'C': f.numbers.push_back(q[0]); break;
              case 'e': case 's': f.numbers.push_back(rd16(q)); break;
              case 'S': f.numbers.push_back(static_cast<int16_t>(rd16(q))); break;
              case 'l': case 't': f.numbers.push_back(static_cast<int32_t>(rd32(q))); break;
              case 'L': f.numbers.push_back(rd32(q)); if (i == 0) f.raw_offset = rd32(q); break;
              case 'f': f.numbers.push_back(rdf32(q)); break;
              case 'd': f.numbers.push_back(rdf64(q)); break;
              case 'm': f.numbers.push_back(rdf32(q)); break;
              case 'M': f.numbers.push_back(rdf64(q)); break;
            }
          }
        }
        pos += count * static_cast<size_t>(sz);
      }
      out.fields[it.name] = std::move(f);
    }
    return true;
  }

 private:
  // Written as a subtraction because pos + len could wrap around for a large len and pass the
  // test.
  bool need(size_t pos, size_t len) const { return pos <= n_ && len <= n_ - pos; }
  const Dictionary& dict_;
  const uint8_t* p_;
  size_t n_;
};

// One node of the entry tree as its header states it. `next` and `child` are file offsets with 0
// for none; `children` holds the child list already loaded, in file order.
struct Entry {
  uint32_t offset = 0, next = 0, child = 0, data = 0;
  int32_t size = 0;
  std::string name, type;
  std::vector<Entry> children;
};

// ---- pixel packing ----
template <class T>
void unpack_typed(const uint8_t* p, size_t count, double* out) {
  // Values are copied out one at a time because the bytes may start at any address, while T needs
  // alignment.
  for (size_t i = 0; i < count; ++i) {
    T t;
    std::memcpy(&t, p + i * sizeof(T), sizeof(T));  // little-endian host
    out[i] = static_cast<double>(t);
  }
}

// Turns `count` stored pixels into doubles; p must hold all their bytes. A type without a case
// gives zeros.
void unpack_values(const uint8_t* p, int pixel_type, size_t count, double* out) {
  switch (pixel_type) {
    case U1: case U2: case U4: {
      int bits = pixel_bits(pixel_type);
      for (size_t i = 0; i < count; ++i) {
        // Packed pixels fill a byte from its low bits. For U2, pixel 5 starts at bit 10: byte 1,
        // shifted right by 2, masked with 3.
        size_t bit = i * static_cast<size_t>(bits);
        out[i] = (p[bit / 8] >> (bit % 8)) & ((1 << bits) - 1);
      }
      break;
    }
    case U8: unpack_typed<uint8_t>(p, count, out); break;
    case S8: unpack_typed<int8_t>(p, count, out); break;
    case U16: unpack_typed<uint16_t>(p, count, out); break;
    case S16: unpack_typed<int16_t>(p, count, out); break;
    case U32: unpack_typed<uint32_t>(p, count, out); break;
    case S32: unpack_typed<int32_t>(p, count, out); break;
    case F32: unpack_typed<float>(p, count, out); break;
    case F64: unpack_typed<double>(p, count, out); break;
    default: std::fill(out, out + count, 0.0);
  }
}

// The stored bit pattern of a value, as an unsigned number.
uint64_t pattern_of(double v, int pixel_type) {
  switch (pixel_type) {
    case U1: case U2: case U4: case U8: case U16: case U32:
      // Rounds halves away from zero, so 2.5 is stored as 3. Negative values become 0, and so does
      // NaN, because std::max keeps its first argument when the comparison is false.
      return static_cast<uint64_t>(std::max(0.0, std::round(v)));
    case S8: return static_cast<uint8_t>(static_cast<int8_t>(std::lround(v)));
    case S16: return static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
    case S32: return static_cast<uint32_t>(static_cast<int32_t>(std::llround(v)));
    case F32: {
      float f = static_cast<float>(v);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      return u;
    }
    default: {
      uint64_t u;
      std::memcpy(&u, &v, 8);
      return u;
    }
  }
}

// The pattern of a whole number an integer type is given (as pattern_of
// gives it).
inline uint64_t pattern_of_whole(int64_t w, int pixel_type) {
  // The signed cases go through the type's own width first, so that the pattern has no bits above
  // it: -1 gives 255 for S8, 65535 for S16 and 4294967295 for S32. For the unsigned types it gives
  // 0.
  switch (pixel_type) {
    case S8: return static_cast<uint8_t>(static_cast<int8_t>(w));
    case S16: return static_cast<uint16_t>(static_cast<int16_t>(w));
    case S32: return static_cast<uint32_t>(static_cast<int32_t>(w));
    default: return w < 0 ? 0 : static_cast<uint64_t>(w);
  }
}

// pattern_of without a libm call for the common value of an integer type:
// a whole number of at most 62 bits (the same pattern either way).
uint64_t whole_pattern(double v, int pixel_type) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  // The range test is negated so that NaN also takes the slow path. The conversion to int64_t
  // below is undefined for NaN and for values outside the type's range.
  if (pixel_type > S32 || !(v > -kLimit && v < kLimit)) return pattern_of(v, pixel_type);
  const auto w = static_cast<int64_t>(v);
  // A fraction was cut off, so the value needs pattern_of's rounding: 2.5 becomes 2 here and does
  // not compare equal.
  if (static_cast<double>(w) != v) return pattern_of(v, pixel_type);
  return pattern_of_whole(w, pixel_type);
}

// The reverse of pattern_of for the types that blocks in runs use. Only the type's low bits count,
// so the sum of a block's minimum and a stored difference may carry past them. For S16 the pattern
// 65535 gives -1.
double value_of_pattern(uint64_t u, int pixel_type) {
  switch (pixel_type) {
    case S8: return static_cast<int8_t>(static_cast<uint8_t>(u));
    case S16: return static_cast<int16_t>(static_cast<uint16_t>(u));
    case S32: return static_cast<int32_t>(static_cast<uint32_t>(u));
    case F32: {
      uint32_t v = static_cast<uint32_t>(u);
      float f;
      std::memcpy(&f, &v, 4);
      return f;
    }
    case U1: return static_cast<double>(u & 1);
    case U2: return static_cast<double>(u & 3);
    case U4: return static_cast<double>(u & 15);
    case U8: return static_cast<double>(u & 0xff);
    case U16: return static_cast<double>(u & 0xffff);
    default: return static_cast<double>(static_cast<uint32_t>(u));
  }
}

template <class T>
void pack_typed(const std::vector<uint64_t>& pat, uint8_t* out) {
  for (size_t i = 0; i < pat.size(); ++i) {
    T t = static_cast<T>(pat[i]);
    std::memcpy(out + i * sizeof(T), &t, sizeof(T));  // little-endian host
  }
}

// The stored bit patterns of a block, packed.
void pack_patterns(const std::vector<uint64_t>& pat, int pixel_type, Buf& b) {
  // Appends to whatever `b` holds. Packed types are rounded up to whole bytes: ten U2 pixels are
  // 20 bits and take 3 bytes.
  int bits = pixel_bits(pixel_type);
  size_t at = b.b.size();
  b.b.resize(at + (pat.size() * static_cast<size_t>(bits) + 7) / 8, 0);
  uint8_t* out = b.b.data() + at;
  if (bits < 8) {
    for (size_t i = 0; i < pat.size(); ++i) {
      size_t bit = i * static_cast<size_t>(bits);
      // The bits are or-ed in, which relies on the resize above having filled the new bytes with
      // 0. Pixels go in from the low bits up, as unpack_values takes them out.
      out[bit / 8] = static_cast<uint8_t>(out[bit / 8] | ((pat[i] & ((1u << bits) - 1)) << (bit % 8)));
    }
    return;
  }
  switch (bits) {
    case 8: pack_typed<uint8_t>(pat, out); break;
    case 16: pack_typed<uint16_t>(pat, out); break;
    case 32: pack_typed<uint32_t>(pat, out); break;
    default: pack_typed<uint64_t>(pat, out); break;
  }
}

// A block coded from its patterns: raw, or in runs when that is shorter.
std::vector<uint8_t> encode_patterns(std::vector<uint64_t>& pat, int pixel_type, bool compress, bool& compressed);

}  // namespace

// Bits of one pixel in a block, not bytes. An unknown code gives 0, so sizes computed from it come
// out as 0 and the callers' size checks decide.
int pixel_bits(int t) {
  static const int bits[] = {1, 2, 4, 8, 8, 16, 16, 32, 32, 32, 64, 64, 128};
  return t >= 0 && t <= 12 ? bits[t] : 0;
}

// Decodes one block to `count` doubles. A plain block is unpacked as it stands. A block in runs
// has a 13-byte header (minimum, number of runs, offset of the values, bits per value), then the
// run lengths, then the values as differences from the minimum. `out` has `count` elements on
// failure too, but they mean nothing then.
bool decode_block(const uint8_t* data, size_t size, bool compressed, int pixel_type, size_t count,
                  std::vector<double>& out) {
  out.resize(count);
  if (pixel_type < 0 || pixel_type > F64) return false;
  if (!compressed) {
    size_t need = (count * static_cast<size_t>(pixel_bits(pixel_type)) + 7) / 8;
    // A longer block is accepted and its tail ignored; a shorter one would be read past its end.
    if (size < need) return false;
    unpack_values(data, pixel_type, count, out.data());
    return true;
  }
  if (size < 13) return false;
  uint32_t minimum = rd32(data);
  int32_t runs = static_cast<int32_t>(rd32(data + 4));
  int32_t data_offset = static_cast<int32_t>(rd32(data + 8));
  int nbits = data[12];
  if (nbits != 0 && nbits != 1 && nbits != 2 && nbits != 4 && nbits != 8 && nbits != 16 && nbits != 32) return false;
  // The values cannot start inside the 13-byte header, and the offset is also the bound that the
  // run lengths are read against below.
  if (data_offset < 13 || static_cast<size_t>(data_offset) > size) return false;
  std::fill(out.begin(), out.end(), 0.0);
  // Difference number `i`. Values of 16 and 32 bits are stored high byte first, unlike the other
  // numbers of the format, and smaller ones from the low bits up. A position past the block clears
  // `ok`. With 0 bits nothing is stored and each pixel equals the minimum.
  auto value_at = [&](size_t i, bool& ok) -> uint64_t {
    if (nbits == 0) return 0;
    size_t bit = i * static_cast<size_t>(nbits);
    size_t at = static_cast<size_t>(data_offset) + bit / 8;
    size_t len = nbits >= 8 ? static_cast<size_t>(nbits / 8) : 1;
    if (at + len > size) { ok = false; return 0; }
    const uint8_t* p = data + at;
    switch (nbits) {
      case 8: return p[0];
      case 16: return static_cast<uint64_t>(p[0]) << 8 | p[1];
      case 32: return static_cast<uint64_t>(p[0]) << 24 | static_cast<uint64_t>(p[1]) << 16 | static_cast<uint64_t>(p[2]) << 8 | p[3];
      default: return (p[0] >> (bit % 8)) & ((1u << nbits) - 1);
    }
  };
  bool ok = true;
  // A negative number of runs means there are no run lengths: one difference is stored for each
  // pixel. With minimum 10, the differences 0 and 3 give 10 and 13.
  if (runs < 0) {
    for (size_t i = 0; i < count && ok; ++i)
      out[i] = value_of_pattern(static_cast<uint64_t>(minimum) + value_at(i, ok), pixel_type);
    return ok;
  }
  size_t pos = 13, filled = 0;
  for (int32_t r = 0; r < runs; ++r) {
    if (pos >= static_cast<size_t>(data_offset)) return false;
    uint8_t first = data[pos++];
    // The top two bits of the first byte tell how many more bytes the length has; its low six bits
    // are the highest part of the length. The bytes 0x41 0x2C give 1 << 8 | 44 = 300.
    int more = first >> 6;
    uint64_t n = first & 0x3f;
    for (int k = 0; k < more; ++k) {
      if (pos >= static_cast<size_t>(data_offset)) return false;
      n = n << 8 | data[pos++];
    }
    double v = value_of_pattern(static_cast<uint64_t>(minimum) + value_at(static_cast<size_t>(r), ok), pixel_type);
    if (!ok) return false;
    // Runs that reach past the block are cut at `count`. Pixels that no run reaches keep the 0
    // they were filled with.
    for (uint64_t k = 0; k < n && filled < count; ++k) out[filled++] = v;
  }
  return true;
}

// Converts the values to patterns and leaves the choice of form to encode_patterns. `compressed`
// reports the form actually used, which the reader needs to decode the block.
std::vector<uint8_t> encode_block(const std::vector<double>& values, int pixel_type, bool compress,
                                  bool& compressed) {
  std::vector<uint64_t> pat(values.size());
  for (size_t i = 0; i < values.size(); ++i) pat[i] = whole_pattern(values[i], pixel_type);
  return encode_patterns(pat, pixel_type, compress, compressed);
}

namespace {

// Returns the shorter of the two forms. `pat` is changed on the way to runs, so callers must fill
// it again for the next block. For example, 4096 U8 pixels of value 7 have range 0: one run takes
// two bytes (0x50 0x00), no values are stored, and the block shrinks from 4096 bytes to 15.
std::vector<uint8_t> encode_patterns(std::vector<uint64_t>& pat, int pixel_type, bool compress, bool& compressed) {
  Buf raw;
  pack_patterns(pat, pixel_type, raw);
  compressed = false;
  // F64 stays plain because its 64-bit patterns do not fit the 32-bit minimum. An empty block has
  // no smallest element to take below.
  if (!compress || pixel_type == F64 || pat.empty()) return std::move(raw.b);
  // Patterns relative to the smallest one, in runs.
  for (uint64_t& p : pat) p &= 0xffffffffu;
  uint64_t mn = *std::min_element(pat.begin(), pat.end()), mx = *std::max_element(pat.begin(), pat.end());
  uint64_t range = mx - mn;
  // The fewest whole bytes that hold the largest difference: a range of 255 takes 8 bits, 256
  // takes 16 and 65536 takes 32. A range of 0 needs no stored values at all.
  int nbits = range < 256 ? 8 : range < 65536 ? 16 : 32;
  if (range == 0) nbits = 0;
  Buf runs, vals;
  int32_t nruns = 0;
  // Each pass takes one run of equal patterns. Its length is written in 6, 14, 22 or 30 bits, with
  // the number of extra bytes in the top two bits of the first byte: 300 becomes 0x41 0x2C. A
  // block of the writer has at most 4096 x 4096 = 16777216 pixels, well within 30 bits.
  for (size_t i = 0; i < pat.size();) {
    size_t j = i;
    while (j < pat.size() && pat[j] == pat[i]) ++j;
    uint64_t n = j - i;
    if (n < 64) runs.u8(static_cast<uint8_t>(n));
    else if (n < 16384) { runs.u8(static_cast<uint8_t>(0x40 | (n >> 8))); runs.u8(static_cast<uint8_t>(n)); }
    else if (n < 4194304) { runs.u8(static_cast<uint8_t>(0x80 | (n >> 16))); runs.u8(static_cast<uint8_t>(n >> 8)); runs.u8(static_cast<uint8_t>(n)); }
    else { runs.u8(static_cast<uint8_t>(0xC0 | (n >> 24))); runs.u8(static_cast<uint8_t>(n >> 16)); runs.u8(static_cast<uint8_t>(n >> 8)); runs.u8(static_cast<uint8_t>(n)); }
    // Differences go out high byte first, as decode_block reads them.
    uint64_t v = pat[i] - mn;
    if (nbits == 8) vals.u8(static_cast<uint8_t>(v));
    else if (nbits == 16) { vals.u8(static_cast<uint8_t>(v >> 8)); vals.u8(static_cast<uint8_t>(v)); }
    else if (nbits == 32) { for (int k = 3; k >= 0; --k) vals.u8(static_cast<uint8_t>(v >> (8 * k))); }
    ++nruns;
    i = j;
  }
  Buf out;
  out.u32(static_cast<uint32_t>(mn));
  out.s32(nruns);
  // The values start behind the 13-byte header and the run lengths, whose total is known only now;
  // this is why the runs and the values are gathered in buffers of their own.
  out.s32(static_cast<int32_t>(13 + runs.size()));
  out.u8(static_cast<uint8_t>(nbits));
  out.bytes(runs.b.data(), runs.size());
  out.bytes(vals.b.data(), vals.size());
  // Noisy blocks can grow in runs, so equal or longer results are dropped. The form is recorded
  // per block, and one layer may mix both.
  if (out.size() >= raw.size()) return std::move(raw.b);
  compressed = true;
  return std::move(out.b);
}

}  // namespace

// ---- Reader ----

struct ReaderAccess {
  // On false the reader may be partly filled; Reader::open then discards it.
  static bool load(Reader& r, const std::string& path, std::string& error);
  static bool spill_layer(Reader& r, const std::string& path, const Object& xo, Layer& L, std::string& error);
};

std::unique_ptr<Reader> Reader::open(const std::string& path, std::string& error) {
  auto r = std::make_unique<Reader>();
  if (!ReaderAccess::load(*r, path, error)) return nullptr;
  return r;
}

// The ImgExternalRaster record of a layer: its spill file (named by the
// record, looked for beside the .img, never elsewhere), which must begin
// with the layer stack's count and the layer's size and blocks, and hold
// every block of the stack, block 0 of each layer first, then block 1.
bool ReaderAccess::spill_layer(Reader& r, const std::string& path, const Object& xo, Layer& L, std::string& error) {
  std::string name;
  if (auto f = xo.obj("fileName")) name = f->str("string");
  // Keeps what follows the last slash of either kind, so a path stored on another machine, such as
  // C:\data\big.ige, comes down to big.ige.
  name = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  const Field* data = xo.get("layerStackDataOffset");
  // The default of -1 makes a missing count or index fail the range tests below.
  const double count = xo.num("layerStackCount", -1), index = xo.num("layerStackIndex", -1);
  if (name.empty() || !data || data->numbers.size() < 2 || !(count >= 1 && count <= 65536) || !(index >= 0 && index < count)) {
    error = "layer " + L.name + " has no readable external raster record";
    return false;
  }
  // The directory of the .img with its slash. Without a slash the name stands alone and is taken
  // from the current directory.
  const size_t slash = path.find_last_of('/');
  const std::string spill = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
  auto in = std::make_unique<std::ifstream>(spill, std::ios::binary);
  if (!*in) {
    error = "spill file " + spill + " of layer " + L.name + " cannot be opened";
    return false;
  }
  in->seekg(0, std::ios::end);
  const uint64_t size = static_cast<uint64_t>(in->tellg());
  // After its 26-byte label and a version byte: layer count, width, height,
  // block width and block height.
  static constexpr char kLabel[] = "ERDAS_IMG_EXTERNAL_RASTER";  // with its NUL: 26 bytes
  // 26 bytes of label, 1 version byte and five 4-byte numbers make 47.
  uint8_t head[47] = {};
  in->seekg(0);
  in->read(reinterpret_cast<char*>(head), sizeof head);
  // A file shorter than 47 bytes puts the stream in a failed state and gets the same message.
  if (!*in || std::memcmp(head, kLabel, sizeof kLabel) != 0) {
    error = "spill file " + spill + " of layer " + L.name + " does not begin with the spill file label";
    return false;
  }
  // The order matches the numbers in the file, which begin at byte 27, right behind the label and
  // the version.
  const int32_t want[5] = {static_cast<int32_t>(count), L.width, L.height, L.block_width, L.block_height};
  bool same = true;
  for (int k = 0; same && k < 5; ++k) same = static_cast<int32_t>(rd32(head + 27 + 4 * k)) == want[k];
  if (!same) {
    error = "spill file " + spill + " does not hold the blocks of layer " + L.name;
    return false;
  }
  // The offset is stored as two 32-bit halves, the low one first: the numbers 47 and 1 mean 47 +
  // 4294967296 = 4294967343.
  const uint64_t start = static_cast<uint64_t>(data->numbers[0]) | static_cast<uint64_t>(data->numbers[1]) << 32;
  // Bytes of one block, rounded up for packed types. The test below holds it to what BlockInfo's
  // 32-bit size can carry.
  const uint64_t block = (uint64_t{static_cast<uint32_t>(L.block_width)} * static_cast<uint32_t>(L.block_height) *
                              static_cast<uint64_t>(std::max(pixel_bits(L.pixel_type), 0)) + 7) / 8;
  const uint64_t blocks = uint64_t{static_cast<uint32_t>(L.blocks_across())} * static_cast<uint32_t>(L.blocks_down());
  const auto layers = static_cast<uint64_t>(count);
  // Checked in long double: the product may pass 64 bits only in a damaged record.
  if (block == 0 || block > 0x7FFFFFFF ||
      static_cast<long double>(start) + static_cast<long double>(blocks) * layers * block > static_cast<long double>(size)) {
    error = "spill file " + spill + " is shorter than layer " + L.name + " needs";
    return false;
  }
  // Layers of one image usually share a spill file, so its stream is opened once and reused.
  // spill_names_ and spills_ run in parallel, and a layer keeps the common index.
  size_t at = 0;
  for (; at < r.spill_names_.size() && r.spill_names_[at] != spill; ++at) {}
  if (at == r.spill_names_.size()) {
    r.spill_names_.push_back(spill);
    r.spills_.push_back(std::move(in));
  }
  L.spill = static_cast<int>(at);
  L.spill_data = start;
  L.spill_layers = static_cast<int>(count);
  L.spill_index = static_cast<int>(index);
  L.compressed = false;
  // Blocks of a spill file are plain and of equal size, so one record serves them all. Their
  // offset is not stored here; block_stream works it out from the fields set above.
  BlockInfo info;
  info.size = static_cast<int32_t>(block);
  info.valid = true;
  L.blocks.assign(static_cast<size_t>(blocks), info);
  // The valid flags of each layer of the stack: a 20-byte header, then one
  // bit per block (rows of blocks, each row whole bytes, the first block in
  // the lowest bit). A block not marked valid was never written: zeros.
  if (const Field* flags = xo.get("layerStackValidFlagsOffset"); flags && flags->numbers.size() >= 2) {
    // Each row of blocks starts on a new byte: with 10 blocks across, a row takes 2 bytes, and
    // block 9 is bit 1 of the second.
    const uint64_t row_bytes = (uint64_t{static_cast<uint32_t>(L.blocks_across())} + 7) / 8;
    const uint64_t map = row_bytes * static_cast<uint32_t>(L.blocks_down());
    const uint64_t at = (static_cast<uint64_t>(flags->numbers[0]) | static_cast<uint64_t>(flags->numbers[1]) << 32) +
                        static_cast<uint64_t>(index) * (20 + map) + 20;
    std::vector<uint8_t> bits(static_cast<size_t>(map));
    if (at > size || map > size - at) {
      error = "spill file " + spill + " is shorter than layer " + L.name + " needs";
      return false;
    }
    std::ifstream& stream = *r.spills_[static_cast<size_t>(L.spill)];
    // The stream is shared between layers, and a failure left from an earlier read would make this
    // one fail too.
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(at));
    stream.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    if (!stream) {
      error = "spill file " + spill + " is shorter than layer " + L.name + " needs";
      return false;
    }
    for (uint64_t b = 0; b < blocks; ++b) {
      const uint64_t row = b / static_cast<uint32_t>(L.blocks_across()), col = b % static_cast<uint32_t>(L.blocks_across());
      L.blocks[static_cast<size_t>(b)].valid = (bits[static_cast<size_t>(row * row_bytes + col / 8)] >> (col % 8)) & 1;
    }
  }
  return true;
}

// Checks the file header, parses the dictionary, loads the whole entry tree and then turns each
// layer node into a Layer. Pixels are not read here, but each block's place is checked, so later
// reads can rely on it. The first problem with a required part ends the load with `error` set;
// statistics, no-data value, colours, map information and projection are left out when they cannot
// be decoded.
bool ReaderAccess::load(Reader& r, const std::string& path, std::string& error) {
  r.in_.open(path, std::ios::binary);
  if (!r.in_) { error = "cannot open " + path; return false; }
  r.in_.seekg(0, std::ios::end);
  r.size_ = static_cast<uint64_t>(r.in_.tellg());
  // Reads a checked range and keeps a copy of the bytes in tree_reads_, which unchanged() later
  // compares with the file. Metadata has to be read through here, or a change to it would go
  // unnoticed. The length is compared with what is left of the file so that a large offset cannot
  // wrap around.
  auto read_at = [&](uint64_t off, size_t len, std::vector<uint8_t>& buf) {
    if (off > r.size_ || len > r.size_ - off) return false;
    buf.resize(len);
    r.in_.seekg(static_cast<std::streamoff>(off));
    r.in_.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(len));
    if (!r.in_) return false;
    r.tree_reads_.emplace_back(off, buf);
    return true;
  };
  std::vector<uint8_t> head;
  if (!read_at(0, 20, head) || std::memcmp(head.data(), "EHFA_HEADER_TAG", 15) != 0) {
    error = "not an IMAGINE file: " + path;
    return false;
  }
  uint32_t hp = rd32(head.data() + 16);
  std::vector<uint8_t> fh;
  if (!read_at(hp, 18, fh)) { error = "file header past the end of the file"; return false; }
  // In the file record the root offset is at byte 8, the entry header length at 12 and the
  // dictionary offset at 14. The writer's constructor lays out the same order.
  uint32_t root = rd32(fh.data() + 8), dict_ptr = rd32(fh.data() + 14);
  uint16_t ehl = rd16(fh.data() + 12);
  // load_entry reads 124 bytes of each header, so shorter headers cannot be taken.
  if (ehl < 124) { error = "bad entry header length"; return false; }
  // The dictionary runs to its NUL (bounded by the file).
  std::string dict_text;
  {
    if (dict_ptr >= r.size_) { error = "dictionary past the end of the file"; return false; }
    // Reads at most 1 MiB, since the length of the text is not known before its NUL is found.
    size_t len = static_cast<size_t>(std::min<uint64_t>(r.size_ - dict_ptr, 1u << 20));
    std::vector<uint8_t> d;
    if (read_at(dict_ptr, len, d)) {
      // Only the text up to its NUL matters.
      std::vector<uint8_t>& kept = r.tree_reads_.back().second;
      // The chunk read runs on into what follows the dictionary, in a file of this writer the
      // pixel blocks. Keeping that would make unchanged() report a change of pixels as a change of
      // the tree. Without a NUL the outer std::min keeps the chunk as it is.
      kept.resize(std::min(kept.size(), static_cast<size_t>(std::find(kept.begin(), kept.end(), 0) - kept.begin()) + 1));
    }
    auto nul = std::find(d.begin(), d.end(), 0);
    dict_text.assign(d.begin(), nul);
  }
  Dictionary dict;
  if (!DictParser(dict_text, dict).parse()) { error = "unreadable data dictionary"; return false; }

  std::set<uint32_t> seen;
  // Loads an entry and everything below it. Recursion goes down through children only; siblings
  // are followed in a loop, so a long list of them does not deepen the stack. Since an offset may
  // be visited once, an entry reached from two places is refused as well as a true cycle.
  std::function<bool(uint32_t, Entry&, int)> load_entry = [&](uint32_t off, Entry& e, int depth) {
    if (depth > 64 || !seen.insert(off).second) { error = "cycle in the entry tree"; return false; }
    std::vector<uint8_t> h;
    if (!read_at(off, 124, h)) { error = "entry past the end of the file"; return false; }
    e.offset = off;
    e.next = rd32(h.data());
    e.child = rd32(h.data() + 12);
    e.data = rd32(h.data() + 16);
    e.size = static_cast<int32_t>(rd32(h.data() + 20));
    // A name that fills its 64 bytes has no NUL, and neither has a type that fills its 32, so both
    // lengths are bounded.
    e.name.assign(reinterpret_cast<const char*>(h.data() + 24), strnlen(reinterpret_cast<const char*>(h.data() + 24), 64));
    e.type.assign(reinterpret_cast<const char*>(h.data() + 88), strnlen(reinterpret_cast<const char*>(h.data() + 88), 32));
    // A data offset of 0 means the entry has no data, and its size is then checked for sign alone.
    if (e.size < 0 || (e.data && (e.data > r.size_ || static_cast<uint64_t>(e.size) > r.size_ - e.data))) {
      error = "entry data past the end of the file";
      return false;
    }
    for (uint32_t c = e.child; c != 0;) {
      Entry ch;
      if (!load_entry(c, ch, depth + 1)) return false;
      c = ch.next;
      e.children.push_back(std::move(ch));
    }
    return true;
  };
  Entry rootEntry;
  if (!load_entry(root, rootEntry, 0)) return false;

  // Decodes an entry's data by the type the entry names. The decoder sees just the entry's own
  // bytes, so what its indirect items hold must lie inside them. An entry without data or of an
  // unknown type gives false, which the caller may treat as absent.
  auto decode = [&](const Entry& e, Object& o) {
    auto t = dict.find(e.type);
    if (t == dict.end() || e.data == 0) return false;
    std::vector<uint8_t> d;
    if (!read_at(e.data, static_cast<size_t>(e.size), d)) return false;
    size_t pos = 0;
    return Decoder(dict, d.data(), d.size()).decode(*t->second, pos, o);
  };
  // The first child that matches the name or the type. An empty argument switches that test off,
  // so callers pass one of the two.
  auto child = [](const Entry& e, const std::string& name, const std::string& type) -> const Entry* {
    for (const Entry& c : e.children)
      if ((!name.empty() && c.name == name) || (!type.empty() && c.type == type)) return &c;
    return nullptr;
  };

  for (const Entry& le : rootEntry.children) {
    if (le.type != "Eimg_Layer") continue;
    Object lo;
    if (!decode(le, lo)) { error = "unreadable layer " + le.name; return false; }
    // Every field the layer's size and pixels depend on must be there; a
    // missing one (a damaged dictionary names it otherwise) is not taken as 0.
    for (const char* n : {"width", "height", "layerType", "pixelType", "blockWidth", "blockHeight"}) {
      const Field* f = lo.get(n);
      if (!f || f->numbers.empty()) { error = "unreadable layer " + le.name; return false; }
    }
    Layer L;
    L.name = le.name;
    L.width = static_cast<int>(lo.num("width"));
    L.height = static_cast<int>(lo.num("height"));
    L.layer_type = static_cast<int>(lo.num("layerType"));
    L.pixel_type = static_cast<int>(lo.num("pixelType"));
    L.block_width = static_cast<int>(lo.num("blockWidth"));
    L.block_height = static_cast<int>(lo.num("blockHeight"));
    if (L.width <= 0 || L.height <= 0 || L.block_width <= 0 || L.block_height <= 0 ||
        L.block_width > 65536 || L.block_height > 65536) {
      error = "bad layer size in " + le.name;
      return false;
    }
    // Pixels are in the file's own blocks (RasterDMS) or in a spill file
    // (ImgExternalRaster), whose blocks spill_layer lays out.
    const Entry* dms = child(le, "RasterDMS", "");
    // Blocks in the file itself win: the external record is looked for when there is no RasterDMS
    // child.
    const Entry* ext = dms ? nullptr : child(le, "", "ImgExternalRaster");
    Object so, xo;
    if (ext) {
      if (!decode(*ext, xo)) { error = "layer " + le.name + " has no readable external raster record"; return false; }
      if (!spill_layer(r, path, xo, L, error)) return false;
    } else if (!dms || !decode(*dms, so)) { error = "layer " + le.name + " has no readable RasterDMS"; return false; }
    // For a spill layer `so` is empty, so this gives false, as spill_layer set it. Decoding goes
    // by the flag of each block, not by this one.
    L.compressed = so.num("compressionType") != 0;
    const Field* bi = so.get("blockinfo");
    // Further block records than the layer's size calls for are accepted and ignored; fewer are an
    // error, because readers index the blocks without checking.
    size_t nblocks = static_cast<size_t>(L.blocks_across()) * static_cast<size_t>(L.blocks_down());
    if (!ext && (!bi || bi->objects.size() < nblocks)) { error = "layer " + le.name + " lacks block information"; return false; }
    // An uncompressed block holds exactly its pixels.
    const size_t plain = (static_cast<size_t>(L.block_width) * static_cast<size_t>(L.block_height) *
                              static_cast<size_t>(std::max(pixel_bits(L.pixel_type), 0)) + 7) / 8;
    for (size_t k = 0; !ext && k < nblocks; ++k) {
      const Object& b = *bi->objects[k];
      // A block record that lost a field (its name damaged) is not read with 0.
      for (const char* n : {"offset", "size", "logvalid", "compressionType"}) {
        const Field* f = b.get(n);
        if (!f || f->numbers.empty()) { error = "layer " + le.name + " lacks block information"; return false; }
      }
      BlockInfo info;
      info.offset = static_cast<uint32_t>(b.num("offset"));
      info.size = static_cast<int32_t>(b.num("size"));
      info.valid = b.num("logvalid") != 0;
      info.compressed = b.num("compressionType") != 0;
      // Blocks that are not valid are read as zeros without touching the file, so their offset and
      // size do not matter.
      if (info.valid && (info.size < 0 || info.offset > r.size_ || static_cast<uint64_t>(info.size) > r.size_ - info.offset)) {
        error = "block past the end of the file in " + le.name;
        return false;
      }
      // load_cached may keep such a block as raw bytes and pick pixels out by position, which
      // needs the full size.
      if (info.valid && !info.compressed && static_cast<size_t>(info.size) != plain) {
        error = "block of the wrong size in " + le.name;
        return false;
      }
      L.blocks.push_back(info);
    }
    Object o;
    if (const Entry* e = child(le, "Statistics", ""); e && decode(*e, o)) {
      L.statistics = Statistics{o.num("minimum"), o.num("maximum"), o.num("mean"), o.num("median"), o.num("mode"), o.num("stddev")};
    }
    if (const Entry* e = child(le, "Eimg_NonInitializedValue", ""); e) {
      Object n;
      if (decode(*e, n) && n.get("valueBD") && !n.get("valueBD")->numbers.empty()) L.nodata = n.get("valueBD")->numbers[0];
    }
    if (const Entry* t = child(le, "Descriptor_Table", ""); t) {
      ColourTable ct;
      // Reads one column of the table. Its values lie elsewhere in the file, at the offset in
      // columnDataPtr, so they are fetched by a read of their own: 8-byte doubles for data type 1,
      // otherwise 32-bit integers. `out` is filled only after the whole column was read.
      auto column = [&](const char* name, std::vector<double>& out) {
        const Entry* c = child(*t, name, "");
        Object co;
        if (!c || !decode(*c, co)) return false;
        int n = static_cast<int>(co.num("numRows"));
        const Field* p = co.get("columnDataPtr");
        int type = static_cast<int>(co.num("dataType"));
        if (n <= 0 || n > 65536 || !p || type > 1) return false;
        std::vector<uint8_t> d;
        size_t each = type == 1 ? 8 : 4;
        if (!read_at(p->raw_offset, static_cast<size_t>(n) * each, d)) return false;
        for (int i = 0; i < n; ++i)
          out.push_back(type == 1 ? rdf64(d.data() + 8 * i) : static_cast<int32_t>(rd32(d.data() + 4 * i)));
        return true;
      };
      // A colour table needs red, green and blue together; without opacity that column stays
      // empty.
      if (column("Red", ct.red) && column("Green", ct.green) && column("Blue", ct.blue)) {
        if (!column("Opacity", ct.opacity)) ct.opacity.clear();
        L.colours = ct;
      }
    }
    // Found by its type, so the entry may have any name. Parts that are missing keep the defaults
    // of MapInfo.
    if (const Entry* e = child(le, "", "Eprj_MapInfo"); e) {
      Object m;
      if (decode(*e, m)) {
        MapInfo mi;
        mi.projection_name = m.str("proName");
        if (auto p = m.obj("upperLeftCenter")) { mi.ulx = p->num("x"); mi.uly = p->num("y"); }
        if (auto p = m.obj("lowerRightCenter")) { mi.lrx = p->num("x"); mi.lry = p->num("y"); }
        if (auto p = m.obj("pixelSize")) { mi.pixel_width = p->num("width"); mi.pixel_height = p->num("height"); }
        mi.units = m.str("units");
        L.map_info = mi;
      }
    }
    if (const Entry* e = child(le, "Projection", ""); e) {
      Object p;
      if (decode(*e, p)) {
        ProParameters pp;
        pp.type = static_cast<int>(p.num("proType"));
        pp.number = static_cast<int>(p.num("proNumber"));
        pp.exe_name = p.str("proExeName");
        pp.name = p.str("proName");
        pp.zone = static_cast<int>(p.num("proZone"));
        if (const Field* f = p.get("proParams")) pp.params = f->numbers;
        if (auto s = p.obj("proSpheroid"))
          pp.spheroid = Spheroid{s->str("sphereName"), s->num("a"), s->num("b"), s->num("eSquared"), s->num("radius")};
        L.projection = pp;
        // The datum hangs below the projection entry and not below the layer, so it is found only
        // where there is a projection.
        if (const Entry* de = child(*e, "Datum", ""); de) {
          Object d;
          if (decode(*de, d)) {
            Datum dt;
            dt.name = d.str("datumname");
            dt.type = static_cast<int>(d.num("type"));
            if (const Field* f = d.get("params")) dt.params = f->numbers;
            dt.grid_name = d.str("gridname");
            L.datum = dt;
          }
        }
      }
    }
    r.layers_.push_back(std::move(L));
  }
  if (r.layers_.empty()) { error = "no raster layers in " + path; return false; }
  return true;
}

// Decodes a whole block to doubles, including the padding cells of blocks that reach past the
// layer's edge. `index` must be in range. The byte buffer and the file stream belong to the
// reader, so calls on one reader must not run at the same time.
bool Reader::load_block(const Layer& l, int index, std::vector<double>& out, std::string& error) {
  size_t count = static_cast<size_t>(l.block_width) * static_cast<size_t>(l.block_height);
  const BlockInfo& b = l.blocks[static_cast<size_t>(index)];
  if (!b.valid) {
    out.assign(count, 0.0);
    return true;
  }
  std::vector<uint8_t>& d = block_bytes_;
  d.resize(static_cast<size_t>(b.size));
  uint64_t offset = 0;
  std::ifstream& in = block_stream(l, index, offset);
  // One failed read would otherwise leave the stream failed and spoil the blocks read after it.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(d.data()), static_cast<std::streamsize>(d.size()));
  if (!in || !decode_block(d.data(), d.size(), b.compressed, l.pixel_type, count, out)) {
    error = "corrupt block " + std::to_string(index) + " in " + l.name;
    return false;
  }
  return true;
}

// Gives the stream that holds a block and sets the block's offset in it. In a spill file the
// layers are interleaved block by block: with 3 layers, block 2 of layer 1 is in slot 2 * 3 + 1 =
// 7, at the start of the data plus 7 block sizes. The sums are in 64 bits because spill files may
// pass 4 GiB.
std::ifstream& Reader::block_stream(const Layer& l, int index, uint64_t& offset) {
  const BlockInfo& b = l.blocks[static_cast<size_t>(index)];
  if (l.spill < 0) {
    offset = b.offset;
    return in_;
  }
  offset = l.spill_data + (uint64_t{static_cast<uint32_t>(index)} * static_cast<uint32_t>(l.spill_layers) +
                           static_cast<uint32_t>(l.spill_index)) * static_cast<uint32_t>(b.size);
  return *spills_[static_cast<size_t>(l.spill)];
}

// True when the file has the same size and the same metadata bytes as when it was loaded, so that
// the parsed layers still apply. Pixel bytes are not compared; the block cache is emptied instead.
// On false the file has to be opened again.
bool Reader::unchanged(const std::string& path) {
  // The spill files are not compared: the file is read again.
  if (!spills_.empty()) return false;
  // A stream of its own: what the reader's stream holds may be older.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  if (!in || static_cast<uint64_t>(in.tellg()) != size_) return false;
  std::vector<uint8_t> now;
  for (const auto& [off, bytes] : tree_reads_) {
    now.resize(bytes.size());
    in.seekg(static_cast<std::streamoff>(off));
    in.read(reinterpret_cast<char*>(now.data()), static_cast<std::streamsize>(now.size()));
    if (!in || now != bytes) return false;
  }
  cache_.clear();
  last_ = 0;
  clock_ = 0;
  return true;
}

// Pixel types whose stored values are the host's own (a little-endian host).
static bool stored_is_native(int pixel_type) {
  return pixel_type == U8 || pixel_type == S8 || pixel_type == U16 || pixel_type == S16 || pixel_type == U32 ||
         pixel_type == S32 || pixel_type == F32 || pixel_type == F64;
}

// Meant for whole-byte types: the packed ones give 0.
static size_t stored_size(int pixel_type) { return static_cast<size_t>(pixel_bits(pixel_type) / 8); }

// Fills a cache slot in one of two forms. A plain block of a whole-byte type keeps its file bytes
// and is converted row by row when read; other blocks are decoded to doubles. A 64 x 64 block of
// U8 takes 4096 bytes in the first form and 32768 in the second. `native` tells which of the two
// buffers holds the block.
bool Reader::load_cached(const Layer& l, int index, CachedBlock& out, std::string& error) {
  const BlockInfo& b = l.blocks[static_cast<size_t>(index)];
  const size_t count = static_cast<size_t>(l.block_width) * static_cast<size_t>(l.block_height);
  if (b.valid && !b.compressed && stored_is_native(l.pixel_type) && b.size >= 0 &&
      static_cast<size_t>(b.size) >= count * stored_size(l.pixel_type)) {
    out.stored.resize(static_cast<size_t>(b.size));
    uint64_t offset = 0;
    std::ifstream& in = block_stream(l, index, offset);
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.stored.data()), static_cast<std::streamsize>(out.stored.size()));
    if (!in) {
      error = "corrupt block " + std::to_string(index) + " in " + l.name;
      return false;
    }
    out.native = true;
    return true;
  }
  out.native = false;
  return load_block(l, index, out.values, error);
}

// Finds a block in the cache or loads it over the least recently used one. The pointer stays good
// until the next call, which may reuse the slot. Every hit takes a new clock value, so the
// smallest `used` marks the oldest slot.
const Reader::CachedBlock* Reader::cached_block(int layer, int block, std::string& error) {
  // Reads come row after row of one block: the block last found first.
  if (last_ < cache_.size() && cache_[last_].layer == layer && cache_[last_].block == block) {
    cache_[last_].used = ++clock_;
    return &cache_[last_];
  }
  for (CachedBlock& c : cache_)
    if (c.layer == layer && c.block == block) {
      c.used = ++clock_;
      last_ = static_cast<size_t>(&c - cache_.data());
      return &c;
    }
  if (cache_.empty()) {
    // One block row of every layer, so that rows read layer after layer
    // decode each block once.
    size_t across = 1;
    // Three layers of ten blocks across give 1 + 30 = 31 slots. The size is settled once, on the
    // first read.
    for (const Layer& l : layers_) across += static_cast<size_t>(l.blocks_across());
    cache_.resize(std::min<size_t>(across, 8192));
  }
  CachedBlock* victim = &cache_[0];
  for (CachedBlock& c : cache_)
    if (c.used < victim->used) victim = &c;
  // The slot is disowned before it is filled: a load that fails halfway has already overwritten
  // the old block, and the slot must not be found under the old block's number.
  victim->layer = -1;
  if (!load_cached(layers_[static_cast<size_t>(layer)], block, *victim, error)) return nullptr;
  victim->layer = layer;
  victim->block = block;
  victim->used = ++clock_;
  last_ = static_cast<size_t>(victim - cache_.data());
  return victim;
}

// Fills `values` with h rows of w doubles, so it must have room for w * h. The window may reach
// past the layer, and cells outside are 0. On failure the rows before the bad block are already
// filled.
bool Reader::read(int layer, int x0, int y0, int w, int h, double* values, std::string& error) {
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) { error = "no such layer"; return false; }
  const Layer& l = layers_[static_cast<size_t>(layer)];
  if (l.pixel_type > F64) { error = "complex pixels are not supported"; return false; }
  if (x0 < 0 || y0 < 0 || x0 + w > l.width || y0 + h > l.height)
    std::fill(values, values + static_cast<size_t>(w) * static_cast<size_t>(h), 0.0);
  for (int y = std::max(y0, 0); y < std::min(y0 + h, l.height); ++y) {
    int by = y / l.block_height;
    double* out = values + static_cast<size_t>(y - y0) * static_cast<size_t>(w);
    // Each step takes the longest stretch of the row inside one block. With blocks 64 wide,
    // columns 60 to 69 come as 60 to 63 and 64 to 69.
    for (int x = std::max(x0, 0); x < std::min(x0 + w, l.width);) {
      int bx = x / l.block_width;
      const CachedBlock* blk = cached_block(layer, by * l.blocks_across() + bx, error);
      if (!blk) return false;
      int xe = std::min({x0 + w, l.width, (bx + 1) * l.block_width});
      // Position of the first pixel inside its block; a block's rows are the full block width
      // apart, also at the right edge of the layer.
      const size_t at = static_cast<size_t>(y % l.block_height) * static_cast<size_t>(l.block_width) +
                        static_cast<size_t>(x - bx * l.block_width);
      if (blk->native)
        unpack_values(blk->stored.data() + at * stored_size(l.pixel_type), l.pixel_type, static_cast<size_t>(xe - x),
                      out + (x - x0));
      else
        std::copy(blk->values.data() + at, blk->values.data() + at + (xe - x), out + (x - x0));
      x = xe;
    }
  }
  return true;
}

// The same walk as read(), but each stretch is handed to `put` without a copy: row and column
// within the window, then a pointer to doubles or one to stored pixels with the other null, then
// the number of pixels. The pointers are into the cache, so `put` must use them before it returns.
// The window has to lie inside the layer.
bool Reader::read_pieces(int layer, int x0, int y0, int w, int h,
                         const std::function<void(int, int, const double*, const uint8_t*, int)>& put,
                         std::string& error) {
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) { error = "no such layer"; return false; }
  const Layer& l = layers_[static_cast<size_t>(layer)];
  if (l.pixel_type > F64) { error = "complex pixels are not supported"; return false; }
  if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || x0 + w > l.width || y0 + h > l.height) {
    error = "window outside the layer";
    return false;
  }
  for (int y = y0; y < y0 + h; ++y) {
    const int by = y / l.block_height;
    for (int x = x0; x < x0 + w;) {
      const int bx = x / l.block_width;
      const CachedBlock* blk = cached_block(layer, by * l.blocks_across() + bx, error);
      if (!blk) return false;
      const int xe = std::min(x0 + w, (bx + 1) * l.block_width);
      const size_t at = static_cast<size_t>(y % l.block_height) * static_cast<size_t>(l.block_width) +
                        static_cast<size_t>(x - bx * l.block_width);
      if (blk->native)
        put(y - y0, x - x0, nullptr, blk->stored.data() + at * stored_size(l.pixel_type), xe - x);
      else
        put(y - y0, x - x0, blk->values.data() + at, nullptr, xe - x);
      x = xe;
    }
  }
  return true;
}

// ---- Writer ----

Writer::Writer(const std::string& path) : path_(path) {
  // A file already at this path is emptied here, before any layer is added.
  out_.open(path, std::ios::binary | std::ios::trunc);
  if (!out_) {
    ok_ = false;
    error_ = "cannot create " + path;
    return;
  }
  // Header, file record and dictionary; the root pointer is patched at close.
  Buf b;
  // The label takes 16 bytes with its NUL. The next number, 20, is where the file record begins,
  // right behind the label and the number itself.
  b.bytes("EHFA_HEADER_TAG", 16);
  b.u32(20);
  b.s32(1);
  b.u32(0);
  // The root offset, at byte 28 of the file; close() writes the real value there once the tree has
  // a place.
  b.u32(0);
  b.u16(static_cast<uint16_t>(kEntryHeader));
  // The dictionary begins behind the 18-byte file record: 20 + 18 = 38. A field added before it
  // would have to change this number too.
  b.u32(38);
  std::string dict = kDictionary;
  b.bytes(dict.c_str(), dict.size() + 1);
  out_.write(reinterpret_cast<const char*>(b.b.data()), static_cast<std::streamsize>(b.size()));
  // pos_ is the next free byte. Blocks are appended there, and at close the colour columns and the
  // tree follow the last block.
  pos_ = b.size();
}

Writer::Writer(const std::string& path, int width, int height, int layers, int pixel_type, int block_size,
               bool compressed)
    : Writer(path) {
  for (int i = 0; i < layers && ok_; ++i)
    add_layer("Layer_" + std::to_string(i + 1), width, height, pixel_type, block_size, block_size, compressed);
  if (layers <= 0) {
    ok_ = false;
    error_ = "no layers";
  }
}

// Finishes the file when the caller did not. The result is lost here, so a caller that needs to
// know whether the file is complete must call close() itself.
Writer::~Writer() {
  if (!closed_) close();
}

// Returns the layer's index for the write calls, or -1. layers_ and pending_ grow together and
// share that index.
int Writer::add_layer(const std::string& name, int width, int height, int pixel_type, int block_width,
                      int block_height, bool compressed) {
  if (!ok_) return -1;
  // A block side of at most 4096 keeps the largest block at 4096 * 4096 * 8 = 134217728 bytes,
  // which fits the 32-bit size of a block record.
  if (width <= 0 || height <= 0 || pixel_type < 0 || pixel_type > F64 || block_width < 1 || block_height < 1 ||
      block_width > 4096 || block_height > 4096) {
    error_ = "unsupported layer size or pixel type";
    return -1;
  }
  Layer l;
  l.name = name;
  l.width = width;
  l.height = height;
  l.pixel_type = pixel_type;
  l.block_width = block_width;
  l.block_height = block_height;
  l.compressed = compressed;
  l.blocks.resize(static_cast<size_t>(l.blocks_across()) * static_cast<size_t>(l.blocks_down()));
  layers_.push_back(l);
  pending_.emplace_back();
  // No no-data value is known at this point. If one is set later, close() cannot use these
  // statistics and computes them again from the file.
  pending_.back().stats = StatisticsAccumulator(pixel_type, std::nullopt);
  return static_cast<int>(layers_.size()) - 1;
}

// Whole-byte integer types. Float types are left out because patterns_of_stored and add_stored,
// which the stored path depends on, work on integers.
bool Writer::stores_natively(int pixel_type) {
  return pixel_type == U8 || pixel_type == S8 || pixel_type == U16 || pixel_type == S16 || pixel_type == U32 ||
         pixel_type == S32;
}

// Appends a block at the end of the file and points its record there. A block written a second
// time gets new space, and its earlier bytes stay in the file unused. Errors of the stream itself
// are left for the callers to test.
bool Writer::put_block(int li, int brow, int bx, const uint8_t* bytes, size_t size, bool compressed) {
  Layer& l = layers_[static_cast<size_t>(li)];
  // Block offsets are 32-bit, so data past 4 GiB could not be pointed to.
  if (pos_ + size > std::numeric_limits<uint32_t>::max()) {
    ok_ = false;
    error_ = "image too large for one file";
    return false;
  }
  BlockInfo& info = l.blocks[static_cast<size_t>(brow) * static_cast<size_t>(l.blocks_across()) + static_cast<size_t>(bx)];
  // The pixels of the earlier version are already in the running statistics, which cannot take
  // them back; close() sees this mark and reads the layer again.
  if (info.valid) pending_[static_cast<size_t>(li)].rewritten = true;
  info.offset = static_cast<uint32_t>(pos_);
  info.size = static_cast<int32_t>(size);
  info.valid = true;
  info.compressed = compressed;
  out_.seekp(static_cast<std::streamoff>(pos_));
  out_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  pos_ += size;
  return true;
}

// Cuts the pending block row into blocks, writes them and adds their pixels to the statistics. A
// block row held as stored pixels goes to flush_stored_block_row instead. Afterwards no block row
// is pending.
bool Writer::flush_block_row(int li) {
  Pending& pend = pending_[static_cast<size_t>(li)];
  if (pend.stored) return flush_stored_block_row(li);
  Layer& l = layers_[static_cast<size_t>(li)];
  int brow = pend.block_row;
  int across = l.blocks_across();
  size_t rowlen = static_cast<size_t>(across) * static_cast<size_t>(l.block_width);
  // Rows no write reached are empty.
  for (size_t y = 0; y < pend.rows_set.size(); ++y)
    if (!pend.rows_set[y])
      std::fill_n(pend.values.begin() + static_cast<long>(y * rowlen), rowlen, 0.0);
  std::vector<int64_t> wholes;
  std::vector<double>& blk = block_;
  std::vector<uint64_t>& pat = patterns_;
  // Each block is filled whole from the block row: nothing to clear.
  const size_t bw = static_cast<size_t>(l.block_width), bh = static_cast<size_t>(l.block_height);
  blk.resize(bw * bh);
  pat.resize(blk.size());
  for (int bx = 0; bx < across; ++bx) {
    const double* first = pend.values.data() + static_cast<size_t>(bx) * bw;
    // The block's values as doubles, copied out only where needed.
    bool copied = false;
    auto block_values = [&] {
      if (!copied)
        for (size_t y = 0; y < bh; ++y) std::copy_n(first + y * rowlen, bw, blk.begin() + static_cast<long>(y * bw));
      copied = true;
      return blk.data();
    };
    // The stored patterns. In an integer layer each value is converted
    // once to a whole number, which gives its pattern and its statistics.
    bool whole = l.pixel_type <= S32;
    if (whole) {
      wholes.resize(blk.size());
      // Below this limit a double holds each whole number exactly, so comparing after the
      // conversion tells whole numbers from the rest. Values outside it, and NaN, are set to 0,
      // which does not equal them and so clears `whole`.
      constexpr double kLimit = 9007199254740992.0;  // 2^53
      for (size_t y = 0; y < bh; ++y) {
        const double* from = first + y * rowlen;
        int64_t* to = wholes.data() + y * bw;
        for (size_t x = 0; x < bw; ++x) {
          const double v = from[x];
          const auto w = v > -kLimit && v < kLimit ? static_cast<int64_t>(v) : 0;
          whole &= static_cast<double>(w) == v;
          to[x] = w;
        }
      }
    }
    if (whole) {
      // One loop per type, so that the type's case is not chosen per cell.
      auto patterns = [&](auto type) {
        for (size_t i = 0; i < blk.size(); ++i) pat[i] = pattern_of_whole(wholes[i], type());
      };
      switch (l.pixel_type) {
        case S8: patterns([] { return S8; }); break;
        case S16: patterns([] { return S16; }); break;
        case S32: patterns([] { return S32; }); break;
        // U32 stands for all unsigned types, since pattern_of_whole treats them alike.
        default: patterns([] { return U32; }); break;
      }
    } else {
      // One fraction or huge value sends the whole block through the slower conversion, which
      // rounds.
      const double* v = block_values();
      for (size_t i = 0; i < blk.size(); ++i) pat[i] = whole_pattern(v[i], l.pixel_type);
    }
    // Statistics of the part inside the layer, gathered as blocks go out.
    int rows = std::min(l.block_height, l.height - brow * l.block_height);
    // Blocks at the right and bottom edges are stored full size, but their padding must not count.
    // A layer 100 wide with blocks of 64 has 100 - 64 = 36 real columns in its second block.
    int cols = std::min(l.block_width, l.width - bx * l.block_width);
    for (int y = 0; y < rows; ++y) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(l.block_width);
      if (!whole || !pend.stats.add_whole_numbers(wholes.data() + at, static_cast<size_t>(cols)))
        pend.stats.add(block_values() + at, static_cast<size_t>(cols));
    }
    bool comp = false;
    const std::vector<uint8_t> bytes = encode_patterns(pat, l.pixel_type, l.compressed, comp);
    if (!put_block(li, brow, bx, bytes.data(), bytes.size(), comp)) return false;
  }
  // -1 means no block row is pending; enter_block_row and close() test for it.
  pend.block_row = -1;
  pend.written = 0;
  return static_cast<bool>(out_);
}

namespace {
// The stored patterns of pixels of a whole-byte integer type, as unsigned
// numbers (the bits of a signed value).
void patterns_of_stored(int pixel_type, const uint8_t* p, size_t count, std::vector<uint64_t>& pat) {
  pat.resize(count);
  auto take = [&](auto zero) {
    using T = decltype(zero);
    for (size_t i = 0; i < count; ++i) {
      T t;
      std::memcpy(&t, p + i * sizeof(T), sizeof(T));
      pat[i] = t;
    }
  };
  // The unsigned type of the same width is used for signed pixels too, so an S16 of -1 gives
  // 65535, the same pattern as pattern_of_whole.
  switch (pixel_bits(pixel_type)) {
    case 8: take(uint8_t{}); break;
    case 16: take(uint16_t{}); break;
    default: take(uint32_t{}); break;
  }
}
}  // namespace

// A block row held as stored pixels: each block is its rows laid end to
// end, which is the block as the file stores it uncompressed.
bool Writer::flush_stored_block_row(int li) {
  Layer& l = layers_[static_cast<size_t>(li)];
  Pending& pend = pending_[static_cast<size_t>(li)];
  const int brow = pend.block_row;
  const int across = l.blocks_across();
  const size_t size = stored_size(l.pixel_type);
  const size_t bw = static_cast<size_t>(l.block_width), bh = static_cast<size_t>(l.block_height);
  // `rowbytes` is one pixel row across all blocks and `blockrow` the part of it inside one block;
  // the copy below steps by the first in the source and by the second in the block.
  const size_t rowbytes = static_cast<size_t>(across) * bw * size, blockrow = bw * size;
  for (size_t y = 0; y < pend.rows_set.size(); ++y)
    if (!pend.rows_set[y]) std::memset(pend.bytes.data() + y * rowbytes, 0, rowbytes);
  std::vector<uint8_t>& blk = block_bytes_;
  blk.resize(bw * bh * size);
  const int rows = std::min(l.block_height, l.height - brow * l.block_height);
  for (int bx = 0; bx < across; ++bx) {
    const uint8_t* first = pend.bytes.data() + static_cast<size_t>(bx) * blockrow;
    for (size_t y = 0; y < bh; ++y) std::memcpy(blk.data() + y * blockrow, first + y * rowbytes, blockrow);
    const int cols = std::min(l.block_width, l.width - bx * l.block_width);
    // Statistics take the pixels inside the layer only, as in flush_block_row.
    for (int y = 0; y < rows; ++y)
      pend.stats.add_stored(l.pixel_type, blk.data() + static_cast<size_t>(y) * blockrow, static_cast<size_t>(cols));
    bool ok;
    // Compression works on patterns, so the pixels are widened first; a plain block goes out
    // exactly as it was gathered.
    if (l.compressed) {
      patterns_of_stored(l.pixel_type, blk.data(), bw * bh, patterns_);
      bool comp = false;
      const std::vector<uint8_t> bytes = encode_patterns(patterns_, l.pixel_type, true, comp);
      ok = put_block(li, brow, bx, bytes.data(), bytes.size(), comp);
    } else {
      ok = put_block(li, brow, bx, blk.data(), blk.size(), false);
    }
    if (!ok) return false;
  }
  pend.block_row = -1;
  pend.written = 0;
  return static_cast<bool>(out_);
}

// Makes the block row that contains `y` the pending one and writes out the one before. A layer
// holds a single block row at a time, so callers should finish one before they move on: coming
// back to an earlier block row starts it from zeros and replaces its blocks.
bool Writer::enter_block_row(int li, int y, bool stored) {
  Layer& l = layers_[static_cast<size_t>(li)];
  Pending& pend = pending_[static_cast<size_t>(li)];
  const int brow = y / l.block_height;
  const size_t rowlen = static_cast<size_t>(l.blocks_across()) * static_cast<size_t>(l.block_width);
  const size_t count = rowlen * static_cast<size_t>(l.block_height);
  if (pend.block_row == brow) {
    // Doubles written into a block row begun as stored pixels: it goes on
    // as doubles (the rows not yet begun are cleared at the flush).
    if (pend.stored && !stored) {
      // Converts the rows begun so far and changes the form for the rest of this block row. The
      // other direction does not happen: write_rect_stored converts its pixels when it finds
      // doubles.
      pend.values.resize(count);
      const size_t size = stored_size(l.pixel_type);
      for (size_t r = 0; r < pend.rows_set.size(); ++r)
        if (pend.rows_set[r])
          unpack_values(pend.bytes.data() + r * rowlen * size, l.pixel_type, rowlen, pend.values.data() + r * rowlen);
      pend.stored = false;
    }
    return true;
  }
  if (pend.block_row >= 0 && !flush_block_row(li)) return false;
  pend.block_row = brow;
  pend.stored = stored;
  // The buffer of the block row before is not cleared: a row's first
  // write clears what it does not set, and rows never written are
  // cleared when the block row goes out.
  if (stored) pend.bytes.resize(count * stored_size(l.pixel_type));
  else pend.values.resize(count);
  pend.rows_set.assign(static_cast<size_t>(l.block_height), 0);
  pend.written = 0;
  return true;
}

// Prepares a row before its first write. Later pieces of the same row return at once, or they
// would erase the earlier pieces. With a layer 100 wide and blocks of 64 the buffer row has 128
// cells, and a write of the whole row clears just cells 100 to 127.
void Writer::begin_row(int li, size_t ry, int x0, int w) {
  Layer& l = layers_[static_cast<size_t>(li)];
  Pending& pend = pending_[static_cast<size_t>(li)];
  if (pend.rows_set[ry]) return;
  pend.rows_set[ry] = 1;
  const size_t rowlen = static_cast<size_t>(l.blocks_across()) * static_cast<size_t>(l.block_width);
  // A whole row is cleared past its end only.
  const size_t from = x0 == 0 && w == l.width ? static_cast<size_t>(w) : 0;
  if (pend.stored) {
    const size_t size = stored_size(l.pixel_type);
    std::memset(pend.bytes.data() + (ry * rowlen + from) * size, 0, (rowlen - from) * size);
  } else {
    std::fill(pend.values.begin() + static_cast<long>(ry * rowlen + from),
              pend.values.begin() + static_cast<long>((ry + 1) * rowlen), 0.0);
  }
}

// Counts the cells handed in, not distinct cells, and writes the block row out when the count
// reaches its size inside the layer. In a layer 100 high with blocks of 64 the second block row is
// complete after 36 rows. A block row that stays incomplete goes out when another is entered or at
// close.
bool Writer::row_done(int li, int w) {
  Layer& l = layers_[static_cast<size_t>(li)];
  Pending& pend = pending_[static_cast<size_t>(li)];
  pend.written += w;
  // Flush as soon as the whole block row is in.
  const int rows_in = std::min(l.block_height, l.height - pend.block_row * l.block_height);
  return pend.written < static_cast<int64_t>(rows_in) * l.width || flush_block_row(li);
}

// Takes h rows of w doubles without gaps. A rectangle that reaches outside the layer is refused as
// a whole. Each row passes through the same three steps: enter_block_row picks the buffer,
// begin_row clears what this write leaves open, and row_done may write the block row out.
bool Writer::write_rect(int li, int x0, int y0, int w, int h, const double* values) {
  if (!ok_ || closed_ || li < 0 || static_cast<size_t>(li) >= layers_.size()) return false;
  Layer& l = layers_[static_cast<size_t>(li)];
  if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || x0 + w > l.width || y0 + h > l.height) return false;
  Pending& pend = pending_[static_cast<size_t>(li)];
  const size_t rowlen = static_cast<size_t>(l.blocks_across()) * static_cast<size_t>(l.block_width);
  for (int r = 0; r < h; ++r) {
    const int y = y0 + r;
    if (!enter_block_row(li, y, false)) return false;
    const size_t ry = static_cast<size_t>(y % l.block_height);
    begin_row(li, ry, x0, w);
    std::copy_n(values + static_cast<size_t>(r) * static_cast<size_t>(w), w,
                pend.values.begin() + static_cast<long>(ry * rowlen) + x0);
    if (!row_done(li, w)) return false;
  }
  return true;
}

// Like write_rect, for pixels already in the layer's own type, which saves the way through
// doubles. `stride` is the distance between rows in pixels, not bytes, and may be larger than w.
bool Writer::write_rect_stored(int li, int x0, int y0, int w, int h, const void* pixels, size_t stride) {
  if (!ok_ || closed_ || li < 0 || static_cast<size_t>(li) >= layers_.size()) return false;
  Layer& l = layers_[static_cast<size_t>(li)];
  if (!stores_natively(l.pixel_type) || x0 < 0 || y0 < 0 || w < 0 || h < 0 || x0 + w > l.width ||
      y0 + h > l.height || stride < static_cast<size_t>(w))
    return false;
  Pending& pend = pending_[static_cast<size_t>(li)];
  const size_t size = stored_size(l.pixel_type);
  const size_t rowlen = static_cast<size_t>(l.blocks_across()) * static_cast<size_t>(l.block_width);
  const auto* from = static_cast<const uint8_t*>(pixels);
  std::vector<double> row;
  for (int r = 0; r < h; ++r) {
    const int y = y0 + r;
    const uint8_t* src = from + static_cast<size_t>(r) * stride * size;
    if (!enter_block_row(li, y, true)) return false;
    const size_t ry = static_cast<size_t>(y % l.block_height);
    begin_row(li, ry, x0, w);
    // The form is tested for each row, because enter_block_row may have just started a new block
    // row in the stored form.
    if (pend.stored) {
      std::memcpy(pend.bytes.data() + (ry * rowlen + static_cast<size_t>(x0)) * size, src, static_cast<size_t>(w) * size);
    } else {
      // A block row begun as doubles stays doubles.
      row.resize(static_cast<size_t>(w));
      unpack_values(src, l.pixel_type, row.size(), row.data());
      std::copy(row.begin(), row.end(), pend.values.begin() + static_cast<long>(ry * rowlen) + x0);
    }
    if (!row_done(li, w)) return false;
  }
  return true;
}

// The index is checked here as well because the layer's width is looked up before write_rect can
// test it.
bool Writer::write_rows(int li, int y0, int rows, const double* values) {
  if (li < 0 || static_cast<size_t>(li) >= layers_.size()) return false;
  return write_rect(li, 0, y0, layers_[static_cast<size_t>(li)].width, rows, values);
}

// Values are gathered as exact integers for as long as they are whole, and in doubles from the
// first one that is not. Types of up to 16 bits count into a histogram of 65536 slots, with signed
// values shifted up by 32768; 32-bit integers keep a table of distinct values. Floats have
// neither, so they get no median or mode.
StatisticsAccumulator::StatisticsAccumulator(int pixel_type, std::optional<double> nodata)
    : nodata_(nodata),
      dense_(pixel_type <= S16),
      offset_((pixel_type == S8 || pixel_type == S16) ? 32768.0 : 0.0),
      count_values_(pixel_type <= S32),
      whole_(pixel_type <= S32) {
  if (dense_) hist_.assign(65536, 0);
}

// Gathers whole numbers the histogram (dense types) or the value counts
// can take.
void StatisticsAccumulator::take_whole(const int64_t* whole, size_t k) {
  if (dense_) {
    // The histogram holds them all; extremes and sums come from it.
    const auto shift = static_cast<int64_t>(offset_);
    // A signed value of -5 goes to slot -5 + 32768 = 32763. There is no bounds check: callers pass
    // values already tested against the histogram's range.
    for (size_t i = 0; i < k; ++i) ++hist_[static_cast<size_t>(whole[i] + shift)];
    n_ += k;
    return;
  }
  int64_t mn = whole_mn_, mx = whole_mx_;
  // Squares of values near 2^53 reach 2^106, so the sums need 128 bits to stay exact.
  __int128 sum = 0;
  unsigned __int128 sq = 0;
  for (size_t i = 0; i < k; ++i) {
    const int64_t w = whole[i];
    mn = std::min(mn, w);
    mx = std::max(mx, w);
    sum += w;
    sq += static_cast<unsigned __int128>(static_cast<__int128>(w) * w);
  }
  whole_sum_ += sum;
  whole_sq_ += sq;
  // When a value would be the 65537th distinct one, counting stops for good, and result() then
  // leaves the median and mode at 0.
  for (size_t i = 0; i < k && count_values_; ++i) {
    const double v = static_cast<double>(whole[i]);
    auto it = counts_.find(v);
    if (it != counts_.end()) ++it->second;
    else if (counts_.size() < 65536) counts_.emplace(v, 1);
    else count_values_ = false;
  }
  whole_mn_ = mn;
  whole_mx_ = mx;
  n_ += k;
}

template <class T>
void StatisticsAccumulator::take_stored(const T* values, size_t count) {
  const auto shift = static_cast<int64_t>(offset_);
  for (size_t i = 0; i < count; ++i) ++hist_[static_cast<size_t>(static_cast<int64_t>(values[i]) + shift)];
  n_ += count;
}

// Adds pixels straight from a block's bytes. They are copied piece by piece into an aligned array
// on the stack and take the fastest way open: the histogram directly, then the integer form, then
// doubles.
void StatisticsAccumulator::add_stored(int pixel_type, const uint8_t* p, size_t count) {
  auto go = [&](auto zero) {
    using T = decltype(zero);
    T piece[kPiece];
    for (size_t at = 0; at < count; at += kPiece) {
      const size_t n = std::min(kPiece, count - at);
      std::memcpy(piece, p + at * sizeof(T), n * sizeof(T));
      // A value of the type always has its place in the dense histogram.
      if (whole_ && dense_ && !nodata_) {
        take_stored(piece, n);
        continue;
      }
      int64_t wide[kPiece];
      std::copy_n(piece, n, wide);
      // add_whole_numbers takes all or nothing, so after a false the same piece can go to add()
      // without being counted twice.
      if (add_whole_numbers(wide, n)) continue;
      double values[kPiece];
      std::copy_n(piece, n, values);
      add(values, n);
    }
  };
  switch (pixel_type) {
    case S8: go(int8_t{}); break;
    case U16: go(uint16_t{}); break;
    case S16: go(int16_t{}); break;
    case U32: go(uint32_t{}); break;
    case S32: go(int32_t{}); break;
    default: go(uint8_t{}); break;
  }
}

// Works out the extremes and sums that take_whole and take_stored skip for dense types. An empty
// histogram leaves mn above mx; both callers return earlier when nothing was gathered.
void StatisticsAccumulator::whole_from_histogram(int64_t& mn, int64_t& mx, __int128& sum,
                                                 unsigned __int128& sq) const {
  mn = std::numeric_limits<int64_t>::max();
  mx = std::numeric_limits<int64_t>::min();
  sum = 0;
  sq = 0;
  const auto shift = static_cast<int64_t>(offset_);
  for (size_t i = 0; i < hist_.size(); ++i) {
    const uint64_t c = hist_[i];
    if (c == 0) continue;
    const int64_t w = static_cast<int64_t>(i) - shift;
    mn = std::min(mn, w);
    mx = std::max(mx, w);
    sum += static_cast<__int128>(c) * w;
    sq += static_cast<unsigned __int128>(c) * static_cast<uint64_t>(w * w);
  }
}

// Takes the values in the integer form, a piece at a time, while each is a
// whole number inside the histogram (dense types) or of at most 53 bits;
// the number of values taken.
size_t StatisticsAccumulator::add_whole(const double* values, size_t count) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  // `hi` is exclusive. For signed dense types the range is -32768 up to 32768, for unsigned ones 0
  // up to 65536.
  const double lo = dense_ ? -offset_ : -kLimit, hi = dense_ ? 65536.0 - offset_ : kLimit;
  int64_t whole[kPiece];
  for (size_t at = 0; at < count; at += kPiece) {
    const size_t n = std::min(kPiece, count - at);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
      const double v = values[at + i];
      if (nodata_ && v == *nodata_) continue;
      // Returns the start of the piece and not the position of the value, because nothing of this
      // piece has been counted yet; add() goes on from there in doubles. The negated test also
      // stops at NaN.
      if (!(v >= lo && v < hi)) return at;
      const auto w = static_cast<int64_t>(v);
      if (static_cast<double>(w) != v) return at;
      whole[k++] = w;
    }
    take_whole(whole, k);
  }
  return count;
}

// Checks all values before it counts the first one, so false means that nothing was taken and the
// caller may offer the same values to add(). No-data values may lie outside the range, since they
// are dropped below.
bool StatisticsAccumulator::add_whole_numbers(const int64_t* values, size_t count) {
  if (!whole_) return false;
  constexpr int64_t kLimit = int64_t{1} << 53;
  const int64_t lo = dense_ ? -static_cast<int64_t>(offset_) : -kLimit + 1;
  const int64_t hi = dense_ ? 65536 - static_cast<int64_t>(offset_) : kLimit;
  for (size_t i = 0; i < count; ++i)
    if ((values[i] < lo || values[i] >= hi) && !(nodata_ && static_cast<double>(values[i]) == *nodata_)) return false;
  if (!nodata_) {
    for (size_t at = 0; at < count; at += kPiece) take_whole(values + at, std::min(kPiece, count - at));
    return true;
  }
  int64_t whole[kPiece];
  for (size_t at = 0; at < count; at += kPiece) {
    const size_t n = std::min(kPiece, count - at);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
      if (static_cast<double>(values[at + i]) != *nodata_) whole[k++] = values[at + i];
    take_whole(whole, k);
  }
  return true;
}

// Goes on with the sums in doubles from what the integers hold.
void StatisticsAccumulator::leave_whole() {
  // The change to doubles is made once and is not undone. With nothing gathered the double
  // extremes keep their starting values. The histogram and the value counts stay in use, so the
  // median and mode can survive the change.
  if (!whole_) return;
  whole_ = false;
  if (n_ == 0) return;
  if (dense_) whole_from_histogram(whole_mn_, whole_mx_, whole_sum_, whole_sq_);
  mn_ = static_cast<double>(whole_mn_);
  mx_ = static_cast<double>(whole_mx_);
  sum_ = static_cast<double>(whole_sum_);
  sq_ = static_cast<double>(whole_sq_);
}

void StatisticsAccumulator::add(const double* values, size_t count) {
  // Values before `taken` are already counted in the integer form, no-data values among them
  // having been skipped, so the loop below must start there.
  const size_t taken = whole_ ? add_whole(values, count) : 0;
  if (taken == count) return;
  leave_whole();
  for (size_t i = taken; i < count; ++i) {
    double val = values[i];
    if (nodata_ && val == *nodata_) continue;
    mn_ = std::min(mn_, val);
    mx_ = std::max(mx_, val);
    sum_ += val;
    sq_ += val * val;
    ++n_;
    if (dense_) {
      // A value the type cannot hold has no place in the histogram: the
      // median and mode are then left out, as for floats.
      const double at = val + offset_;
      // A fraction is counted in the slot below it: 2.5 in an unsigned type falls in slot 2. The
      // minimum, maximum and sums still take the exact value.
      if (at >= 0 && at < 65536 && count_values_) ++hist_[static_cast<size_t>(at)];
      else count_values_ = false;
    } else if (count_values_) {
      auto it = counts_.find(val);
      if (it != counts_.end()) ++it->second;
      else if (counts_.size() < 65536) counts_.emplace(val, 1);
      else count_values_ = false;
    }
  }
}

// Median and mode come from the value counts (types of at most 16 bits
// in a dense histogram, 32-bit integers up to 65536 distinct values);
// they stay 0 for floats.
Statistics StatisticsAccumulator::result() const {
  Statistics s;
  // Without any counted value all results keep the defaults of Statistics; the divisions below
  // need n_ above 0.
  if (n_ == 0) return s;
  int64_t whole_mn = whole_mn_, whole_mx = whole_mx_;
  __int128 whole_sum = whole_sum_;
  unsigned __int128 whole_sq = whole_sq_;
  if (whole_ && dense_) whole_from_histogram(whole_mn, whole_mx, whole_sum, whole_sq);
  const double sum = whole_ ? static_cast<double>(whole_sum) : sum_;
  const double sq = whole_ ? static_cast<double>(whole_sq) : sq_;
  s.minimum = whole_ ? static_cast<double>(whole_mn) : mn_;
  s.maximum = whole_ ? static_cast<double>(whole_mx) : mx_;
  s.mean = sum / static_cast<double>(n_);
  // The population form: the mean of the squares less the square of the mean. For 2 and 4 this is
  // 20 / 2 - 9 = 1. Rounding can push the difference just below 0 for nearly equal values, hence
  // the std::max before the root.
  s.stddev = std::sqrt(std::max(0.0, sq / static_cast<double>(n_) - s.mean * s.mean));
  if (count_values_) {
    std::vector<std::pair<double, uint64_t>> sorted;
    if (dense_) {
      for (size_t i = 0; i < hist_.size(); ++i)
        if (hist_[i]) sorted.emplace_back(static_cast<double>(i) - offset_, hist_[i]);
    } else {
      sorted.assign(counts_.begin(), counts_.end());
      std::sort(sorted.begin(), sorted.end());
    }
    uint64_t best = 0, acc = 0;
    bool median_set = false;
    // Goes through the values in ascending order. The mode needs a strictly larger count, so the
    // smallest value wins a tie. The median is the first value at which half of the pixels are
    // reached: for 1, 2, 3, 4 that is 2, not 2.5.
    for (auto& [val, c] : sorted) {
      if (c > best) { best = c; s.mode = val; }
      acc += c;
      if (!median_set && acc * 2 >= n_) { s.median = val; median_set = true; }
    }
  }
  return s;
}

// Reads the whole layer block by block, past the block cache, and leaves out the layer's no-data
// value. Blocks never written count as zeros. `s` is set on success only.
bool compute_statistics(Reader& reader, int layer, Statistics& s, std::string& error) {
  if (layer < 0 || static_cast<size_t>(layer) >= reader.layers().size()) {
    error = "no such layer";
    return false;
  }
  const Layer& l = reader.layers()[static_cast<size_t>(layer)];
  if (l.pixel_type > F64) {
    error = "complex pixels are not supported";
    return false;
  }
  StatisticsAccumulator acc(l.pixel_type, l.nodata);
  // Each block is decoded once; only its part inside the layer counts.
  std::vector<double> blk;
  for (int by = 0; by < l.blocks_down(); ++by)
    for (int bx = 0; bx < l.blocks_across(); ++bx) {
      if (!reader.load_block(l, by * l.blocks_across() + bx, blk, error)) return false;
      int rows = std::min(l.block_height, l.height - by * l.block_height);
      int cols = std::min(l.block_width, l.width - bx * l.block_width);
      for (int y = 0; y < rows; ++y)
        acc.add(blk.data() + static_cast<size_t>(y) * static_cast<size_t>(l.block_width), static_cast<size_t>(cols));
    }
  s = acc.result();
  return true;
}

namespace {

// One node of the tree to write: its data is built once its offset is known.
struct OutNode {
  std::string name, type;
  // Called with the file offset of the node's data, because pointers inside the data are offsets
  // from the start of the file. A null function means a node without data.
  std::function<Buf(uint32_t data_offset)> data;
  // Indices into the node list and not pointers, as the list moves in memory while it grows.
  std::vector<size_t> children;
  uint32_t offset = 0;
  size_t parent = SIZE_MAX;
  uint32_t data_size = 0;
};

// Writes a count, an offset and the characters with their NUL. `base` is the file offset of the
// buffer's start; when the offset is computed the count is already in, so adding 4 skips the
// offset itself. "abc" at the start of a buffer with base 1000 gives count 4, offset 1000 + 4 + 4
// = 1008 and 4 bytes. Empty text is two zeros.
void put_text(Buf& b, uint32_t base, const std::string& s) {
  if (s.empty()) {
    b.u32(0);
    b.u32(0);
    return;
  }
  b.u32(static_cast<uint32_t>(s.size() + 1));
  b.u32(base + static_cast<uint32_t>(b.size()) + 4);
  b.bytes(s.c_str(), s.size() + 1);
}

void put_doubles(Buf& b, uint32_t base, const std::vector<double>& v) {
  b.u32(static_cast<uint32_t>(v.size()));
  // Computed after the count was written, as in put_text, so the same 4 bytes lead to the first
  // value.
  b.u32(v.empty() ? 0 : base + static_cast<uint32_t>(b.size()) + 4);
  for (double d : v) b.f64(d);
}

}  // namespace

// Writes out the pending block rows, completes the statistics, then lays out the colour columns
// and the tree behind the pixels and points the file record at the root. Later calls return the
// first result without doing anything. After an earlier error no tree is written.
bool Writer::close() {
  if (closed_) return ok_;
  closed_ = true;
  if (!ok_) {
    out_.close();
    return false;
  }
  for (size_t li = 0; li < layers_.size(); ++li)
    if (pending_[li].block_row >= 0 && !flush_block_row(static_cast<int>(li))) break;
  // Blocks never written stay invalid (read as zeros). Statistics of the
  // written pixels come from reading the blocks back.
  out_.flush();
  for (size_t li = 0; li < layers_.size(); ++li) {
    Layer& l = layers_[li];
    // Statistics that are already set on the layer are kept as they are.
    if (l.statistics) continue;
    // The statistics gathered while writing hold unless a block was written
    // twice or a no-data value was set afterwards: then read the blocks back.
    if (!pending_[li].rewritten && !l.nodata) {
      l.statistics = pending_[li].stats.result();
      continue;
    }
    // The file has no tree yet, so Reader::open could not load it. The reader's members are filled
    // by hand with this one layer, whose block records are complete by now.
    Reader r;
    r.in_.open(path_, std::ios::binary);
    r.in_.seekg(0, std::ios::end);
    r.size_ = static_cast<uint64_t>(r.in_.tellg());
    r.layers_.assign(1, l);
    Statistics s;
    std::string err;
    compute_statistics(r, 0, s, err);
    l.statistics = s;
  }

  // Build the tree.
  std::vector<OutNode> nodes;
  // Appends a node and returns its index. Parents must be added before their children, and the
  // order of the calls is the order of siblings in the file.
  auto add = [&](size_t parent, std::string name, std::string type, std::function<Buf(uint32_t)> data) {
    OutNode n;
    n.name = std::move(name);
    n.type = std::move(type);
    n.data = std::move(data);
    n.parent = parent;
    nodes.push_back(std::move(n));
    size_t id = nodes.size() - 1;
    if (parent != SIZE_MAX) nodes[parent].children.push_back(id);
    return id;
  };
  size_t root = add(SIZE_MAX, "root", "root", nullptr);
  // Column arrays live outside the nodes: raw blobs appended before the tree.
  Buf blobs;
  uint64_t blob_base = pos_;
  auto blob = [&](const std::vector<double>& v) {
    // The offset is final when it is handed out, because the blobs are written at pos_ ahead of
    // the tree. Nothing else may be put at pos_ after blob_base is taken.
    uint32_t at = static_cast<uint32_t>(blob_base + blobs.size());
    for (double d : v) blobs.f64(d);
    return at;
  };
  for (const Layer& l : layers_) {
    // The builders run after this loop, so they capture a copy of the layer and not the loop
    // variable.
    Layer lc = l;
    size_t ln = add(root, l.name, "Eimg_Layer", [lc](uint32_t) {
      Buf b;
      b.s32(lc.width);
      b.s32(lc.height);
      b.u16(static_cast<uint16_t>(lc.colours ? 0 : lc.layer_type));
      b.u16(static_cast<uint16_t>(lc.pixel_type));
      b.s32(lc.block_width);
      b.s32(lc.block_height);
      return b;
    });
    add(ln, "RasterDMS", "Edms_State", [lc](uint32_t base) {
      Buf b;
      int32_t nb = static_cast<int32_t>(lc.blocks.size());
      int32_t per = lc.block_width * lc.block_height;
      b.s32(nb);
      b.s32(per);
      b.s32(nb * per);
      b.u16(lc.compressed ? 1 : 0);
      b.u32(static_cast<uint32_t>(nb));
      // The block records start 22 bytes into the data: three 4-byte numbers, the 2-byte
      // compression flag, and the count and offset themselves (12 + 2 + 8).
      b.u32(base + 22);
      for (const BlockInfo& bi : lc.blocks) {
        b.u16(0);
        b.u32(bi.offset);
        b.s32(bi.size);
        b.u16(bi.valid ? 1 : 0);
        b.u16(bi.compressed ? 1 : 0);
      }
      b.u32(0);
      b.u32(0);
      b.u32(0);
      b.u32(0);
      return b;
    });
    // Set for each layer by the statistics loop above, so the optional is not empty here.
    Statistics st = *l.statistics;
    add(ln, "Statistics", "Esta_Statistics", [st](uint32_t) {
      Buf b;
      for (double d : {st.minimum, st.maximum, st.mean, st.median, st.mode, st.stddev}) b.f64(d);
      return b;
    });
    if (l.nodata) {
      double nd = *l.nodata;
      add(ln, "Eimg_NonInitializedValue", "Eimg_NonInitializedValue", [nd](uint32_t base) {
        Buf b;
        // One base data block: count and offset, then one row and one column of type 10 (F64), two
        // zero bytes and the value. This is the layout that the 'b' branch of the decoder reads.
        b.u32(1);
        b.u32(base + 8);
        b.s32(1);
        b.s32(1);
        b.u16(10);
        b.u16(0);
        b.f64(nd);
        return b;
      });
    }
    if (l.colours && !l.colours->red.empty()) {
      const ColourTable& ct = *l.colours;
      // The length of the red column is the number of rows stated for all columns, so green and
      // blue must be as long as red.
      int32_t n = static_cast<int32_t>(ct.red.size());
      size_t tn = add(ln, "Descriptor_Table", "Edsc_Table", [n](uint32_t) {
        Buf b;
        b.s32(n);
        return b;
      });
      add(tn, "#Bin_Function#", "Edsc_BinFunction", [n](uint32_t) {
        Buf b;
        b.s32(n);
        b.u16(0);
        b.f64(0);
        b.f64(n - 1);
        b.u32(0);
        b.u32(0);
        return b;
      });
      auto column = [&](const char* name, const std::vector<double>& v) {
        // The values have to be placed first, because the column's record holds their offset. The
        // type written below, 1, is what load() takes as doubles.
        uint32_t at = blob(v);
        add(tn, name, "Edsc_Column", [n, at](uint32_t) {
          Buf b;
          b.s32(n);
          b.u32(at);
          b.u16(1);
          b.s32(0);
          return b;
        });
      };
      column("Red", ct.red);
      column("Green", ct.green);
      column("Blue", ct.blue);
      // An opacity column of another length would not fit the stated row count and is left out.
      if (ct.opacity.size() == ct.red.size()) column("Opacity", ct.opacity);
    }
    if (l.map_info) {
      MapInfo mi = *l.map_info;
      add(ln, "Map_Info", "Eprj_MapInfo", [mi](uint32_t base) {
        Buf b;
        put_text(b, base, mi.projection_name);
        // One object behind a pointer: count 1, the offset right behind it, and two doubles.
        // Corners and pixel size share this shape.
        auto pair = [&](double a, double c) {
          b.u32(1);
          b.u32(base + static_cast<uint32_t>(b.size()) + 4);
          b.f64(a);
          b.f64(c);
        };
        pair(mi.ulx, mi.uly);
        pair(mi.lrx, mi.lry);
        pair(mi.pixel_width, mi.pixel_height);
        put_text(b, base, mi.units);
        return b;
      });
    }
    if (l.projection) {
      ProParameters pp = *l.projection;
      // A shorter list is filled up to 15 parameters with zeros; a longer one is written in full.
      if (pp.params.size() < 15) pp.params.resize(15, 0.0);
      size_t pn = add(ln, "Projection", "Eprj_ProParameters", [pp](uint32_t base) {
        Buf b;
        b.u16(static_cast<uint16_t>(pp.type));
        b.s32(pp.number);
        put_text(b, base, pp.exe_name);
        put_text(b, base, pp.name);
        b.s32(pp.zone);
        put_doubles(b, base, pp.params);
        if (pp.spheroid) {
          b.u32(1);
          b.u32(base + static_cast<uint32_t>(b.size()) + 4);
          put_text(b, base, pp.spheroid->name);
          b.f64(pp.spheroid->a);
          b.f64(pp.spheroid->b);
          b.f64(pp.spheroid->e_squared);
          b.f64(pp.spheroid->radius);
        } else {
          // A count and offset of 0 mark a missing spheroid, which the decoder returns as an empty
          // object list.
          b.u32(0);
          b.u32(0);
        }
        return b;
      });
      // The datum is a child of the projection node, so a datum without a projection is not
      // written.
      if (l.datum) {
        Datum dt = *l.datum;
        if (dt.params.size() < 7) dt.params.resize(7, 0.0);
        add(pn, "Datum", "Eprj_Datum", [dt](uint32_t base) {
          Buf b;
          put_text(b, base, dt.name);
          b.u16(static_cast<uint16_t>(dt.type));
          put_doubles(b, base, dt.params);
          put_text(b, base, dt.grid_name);
          return b;
        });
      }
    }
  }
  // Offsets: blobs first, then each node's header and data in order.
  uint64_t at = pos_ + blobs.size();
  std::vector<Buf> datas(nodes.size());
  // Children may point forward to later nodes, so all offsets are settled here before any header
  // is built. Each node takes its header and its data, and the next follows directly.
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].offset = static_cast<uint32_t>(at);
    if (nodes[i].data) datas[i] = nodes[i].data(static_cast<uint32_t>(at + kEntryHeader));
    nodes[i].data_size = static_cast<uint32_t>(datas[i].size());
    at += kEntryHeader + datas[i].size();
  }
  // `at` counts in 64 bits, so passing the 32-bit limit of the offsets can be seen here after the
  // fact.
  if (at > std::numeric_limits<uint32_t>::max()) {
    ok_ = false;
    error_ = "image too large for one file";
  }
  Buf tree;
  tree.bytes(blobs.b.data(), blobs.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const OutNode& n = nodes[i];
    uint32_t next = 0, prev = 0;
    if (n.parent != SIZE_MAX) {
      const auto& sib = nodes[n.parent].children;
      // The node's place among its parent's children gives its neighbours; the first has prev 0
      // and the last has next 0.
      auto it = std::find(sib.begin(), sib.end(), i);
      if (it + 1 != sib.end()) next = nodes[*(it + 1)].offset;
      if (it != sib.begin()) prev = nodes[*(it - 1)].offset;
    }
    // The field order is next, previous, parent, first child, data offset and data size, then the
    // name at byte 24 and the type at byte 88, where load_entry expects them.
    Buf h;
    h.u32(next);
    h.u32(prev);
    h.u32(n.parent == SIZE_MAX ? 0 : nodes[n.parent].offset);
    h.u32(n.children.empty() ? 0 : nodes[n.children[0]].offset);
    h.u32(n.data_size ? n.offset + kEntryHeader : 0);
    h.s32(static_cast<int32_t>(n.data_size));
    char name[64] = {}, type[32] = {};
    // One byte less than the field is copied, so the text ends in a NUL even when a long name is
    // cut.
    std::strncpy(name, n.name.c_str(), 63);
    std::strncpy(type, n.type.c_str(), 31);
    h.bytes(name, 64);
    h.bytes(type, 32);
    h.u32(0);
    h.u32(0);
    tree.bytes(h.b.data(), h.size());
    tree.bytes(datas[i].b.data(), datas[i].size());
  }
  out_.seekp(static_cast<std::streamoff>(pos_));
  out_.write(reinterpret_cast<const char*>(tree.b.data()), static_cast<std::streamsize>(tree.size()));
  // Patch the root pointer in the file record.
  Buf rootp;
  rootp.u32(nodes[root].offset);
  // Byte 28 is the root offset: the file record starts at 20 and holds it 8 bytes in.
  out_.seekp(28);
  out_.write(reinterpret_cast<const char*>(rootp.b.data()), 4);
  out_.close();
  // Tested after the close, which pushes out the last buffered bytes, so that an error in those is
  // reported too.
  if (!out_) {
    ok_ = false;
    error_ = "cannot write " + path_;
  }
  return ok_;
}

}  // namespace hfa
