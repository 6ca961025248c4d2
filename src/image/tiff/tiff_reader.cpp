// TIFF reader: the first directory into the description record, completion
// of what the file leaves out (strip byte counts, resolutions), the checks
// that refuse what cannot be read, and the reader's state from open to close.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/tiff/tiff.h"
#include "image/utilities.h"
#include "vkgridio/ccitt_rows.h"

tiff_reader_state& tiff_reader() {
  static tiff_reader_state state;
  return state;
}

void tiff_desc_init(tiff_desc& d) { d = tiff_desc{}; }

int tiff_desc_free(tiff_desc& d) {
  d.DocumentName.clear();
  d.ImageDescription.clear();
  d.Make.clear();
  d.Model.clear();
  d.Software.clear();
  std::vector<uint32_t>().swap(d.StripOffsets);
  std::vector<uint32_t>().swap(d.StripByteCounts);
  std::vector<uint16_t>().swap(d.ColorMap);
  return 0;
}

namespace {

// A text tag: count bytes, terminated. Texts stored with a type of wider
// elements are no texts and are left out, as other readers do.
bool read_text(tif_file* tf, const tif_ifd* dir, int tag, std::string& out) {
  out.clear();
  const tif_entry* e = tif_find(dir, tag);
  if (!e || e->count == 0 || tif_type_size(e->type) != 1) return true;
  // Nothing is allocated for a text the file cannot hold.
  if (!e->inline_data && !tif_inside(tf, e->value, e->count)) return false;
  std::string s(e->count, '\0');
  if (tifReadData({tf, dir, tag, 0, s.data(), e->count, TIF_LIST, s.size()}) != 1) return false;
  const size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  out = s;
  return true;
}

// A RATIONAL tag as numerator / denominator; other types leave `out` as it is.
bool read_rational(tif_file* tf, const tif_ifd* dir, int tag, double& out) {
  const tif_entry* e = tif_find(dir, tag);
  if (!e || e->type != TIF_RATIONAL || e->count == 0) return true;
  uint32_t v[2] = {0, 0};
  if (tifReadData({tf, dir, tag, 0, v, 1, TIF_LIST, sizeof v}) != 1) return false;
  if (v[0] != 0 && v[1] != 0) out = static_cast<double>(v[0]) / v[1];
  return true;
}

// Tags whose value is one number.
bool is_number_tag(int tag) {
  switch (tag) {
    case 254: case 255: case 256: case 257: case 259: case 262: case 263: case 264: case 265: case 266:
    case 274: case 277: case 278: case 284: case 293: case 296: case 317:
      return true;
    default:
      return false;
  }
}

// Rows of a full strip: RowsPerStrip, the whole image when absent, 0 or larger.
uint32_t rows_per_strip(const tiff_desc& d) {
  return d.RowsPerStrip == 0 || d.RowsPerStrip > d.ImageLength ? d.ImageLength : d.RowsPerStrip;
}

bool planar_file(const tiff_desc& d) { return d.PlanarConfiguration == 2 && d.SamplesPerPixel > 1; }

// Bytes of one row of a strip: all samples of a chunky file, one plane's of
// a planar one; every row starts on a byte.
uint64_t strip_row_bytes(const tiff_desc& d) {
  const uint64_t samples = d.PlanarConfiguration == 1 ? d.SamplesPerPixel : 1;
  return (samples * d.ImageWidth * d.BitsPerSample + 7) / 8;
}

// Bytes of the whole image in one strip.
uint64_t single_strip_bytes(const tiff_desc& d) { return strip_row_bytes(d) * d.ImageLength; }

void fix_single_strip(tiff_desc& d) {
  if (d.StripOffsetsCount != 1 || d.Compression != 1 || d.StripByteCounts.empty() || tiff_sparse_strip(d, 0)) return;
  const uint64_t need = single_strip_bytes(d);
  if (need > d.StripByteCounts[0]) d.StripByteCounts[0] = static_cast<uint32_t>(std::min<uint64_t>(need, 0xFFFFFFFFu));
}

// The strips of the image must lie in the file and hold their rows: as
// stored, or as the most their compression can decode to. This is checked
// before any buffer is sized from them.
int check_strips(tif_file* tf, const tiff_desc& d) {
  const uint64_t per_plane = tiff_strips_per_plane(d);
  const uint64_t strips = per_plane * (planar_file(d) ? d.SamplesPerPixel : 1);
  if (d.StripOffsets.size() < strips || d.StripByteCounts.size() < strips) {
    img_printf("StripOffsets and StripByteCounts hold %d and %d strips, %d needed\n",
               static_cast<int>(d.StripOffsets.size()), static_cast<int>(d.StripByteCounts.size()),
               static_cast<int>(std::min<uint64_t>(strips, 0x7FFFFFFF)));
    return -1;
  }
  const bool raw = d.Compression == 1 || (d.Compression == 4 && (d.Group4Options & 2));
  for (uint64_t i = 0; i < strips; ++i) {
    const auto k = static_cast<size_t>(i);
    if (tiff_sparse_strip(d, k)) continue;
    const int64_t bytes = d.StripByteCounts[k];
    if (!tif_inside(tf, d.StripOffsets[k], bytes)) {
      img_printf("Strip %d lies outside the file\n", static_cast<int>(i));
      return -1;
    }
    const int64_t need = tiff_strip_need(d, static_cast<uint32_t>(i));
    bool fits = true;  // other compressions are refused at open
    if (raw) fits = bytes >= need;
    else if (d.Compression == 32773) fits = packbits_decode_bound(bytes) >= need;
    else if (d.Compression == 5) fits = lzw_decode_bound(bytes) >= need;
    // A CCITT row takes at least one bit.
    else if (d.Compression == 2 || d.Compression == 4) fits = need / static_cast<int64_t>(strip_row_bytes(d)) <= 8 * bytes;
    if (!fits) {
      img_printf("Strip %d is too short: %lld bytes for %lld bytes of rows\n", static_cast<int>(i),
                 static_cast<long long>(bytes), static_cast<long long>(need));
      return -1;
    }
  }
  return 0;
}

}  // namespace

uint32_t tiff_strips_per_plane(const tiff_desc& d) {
  if (d.ImageLength == 0) return 0;
  return (d.ImageLength - 1) / rows_per_strip(d) + 1;
}

int64_t tiff_strip_need(const tiff_desc& d, uint32_t strip) {
  const uint32_t per_plane = tiff_strips_per_plane(d);
  if (per_plane == 0) return 0;
  const uint64_t first = uint64_t{strip % per_plane} * rows_per_strip(d);
  const uint64_t rows = std::min<uint64_t>(rows_per_strip(d), d.ImageLength - first);
  return static_cast<int64_t>(rows * strip_row_bytes(d));
}

std::vector<uint32_t> tiff_read_list(tif_file* tf, const tif_ifd* dir, int tag, int type, uint32_t count,
                                     uint32_t value, bool& ok) {
  ok = true;
  std::vector<uint32_t> list;
  if (count == 0) return list;
  if (type != TIF_SHORT && type != TIF_LONG) {
    ok = false;
    return list;
  }
  const int size = tif_type_size(type);
  // A list longer than the file cannot be real.
  if (uint64_t{count} * size > static_cast<uint64_t>(std::max<int64_t>(tf->file_size, 4))) {
    ok = false;
    return list;
  }
  list.resize(count);
  if (count > 2 || (count == 2 && type == TIF_LONG)) {
    if (type == TIF_SHORT) {
      std::vector<uint16_t> s(count);
      if (tifReadData({tf, dir, tag, 0, s.data(), count, TIF_LIST, s.size() * 2}) != 1) ok = false;
      std::copy(s.begin(), s.end(), list.begin());
    } else if (tifReadData({tf, dir, tag, 0, list.data(), count, TIF_LIST, list.size() * 4}) != 1) {
      ok = false;
    }
  } else if (count == 2) {
    uint16_t s[2] = {0, 0};
    if (tifReadData({tf, dir, tag, 0, s, 2, TIF_LIST, sizeof s}) != 1) ok = false;
    list[0] = s[0];
    list[1] = s[1];
  } else {
    list[0] = value;
  }
  if (!ok) list.clear();
  return list;
}

tif_ifd* tiff_read_header(tif_file* tf, tiff_desc& d) {
  tiff_desc_init(d);
  tiff_reader().make_flag = false;
  int n = 0;
  tif_ifd* dir = tifReadIFD(tf, n);
  if (!dir) return nullptr;
  for (int i = 0; i < n; ++i) {
    int tag = 0, type = 0;
    uint32_t count = 0, value = 0;
    if (!tifGetEntry(tf, dir, i, tag, type, count, value)) return nullptr;
    // A tag given again later in the directory is left out: every read of
    // a tag's data reaches its first entry.
    const tif_entry& entry = dir->entries[static_cast<size_t>(i)];
    if (tif_find(dir, tag) != &entry) continue;
    if (is_number_tag(tag)) {
      // One unsigned integer; a byte is the field's first byte. Anything
      // else cannot say what the image is.
      if (count != 1 || (type != TIF_BYTE && type != TIF_SHORT && type != TIF_LONG)) {
        img_printf("Tag %d is not one number (type %d, count %u)\n", tag, type, count);
        return nullptr;
      }
      if (type == TIF_BYTE) value = entry.raw[0];
    }
    switch (tag) {
      case 254: d.NewSubfileType = value; break;
      case 255: d.SubfileType = value; break;
      case 256: d.ImageWidth = value; break;
      case 257: d.ImageLength = value; break;
      case 259: d.Compression = value; break;
      case 262: d.PhotometricInterpretation = value; break;
      case 263: d.Threshholding = value; break;
      case 264: d.CellWidth = value; break;
      case 265: d.CellLength = value; break;
      case 266: d.FillOrder = value; break;
      case 274: d.Orientation = value; break;
      case 277: d.SamplesPerPixel = value; break;
      case 278: d.RowsPerStrip = value; break;
      case 280: case 281:
        // Numbers, one a sample; only the first is kept.
        if (type != TIF_BYTE && type != TIF_SHORT && type != TIF_LONG) {
          img_printf("Tag %d is not one number (type %d, count %u)\n", tag, type, count);
          return nullptr;
        }
        (tag == 280 ? d.MinSampleValueCount : d.MaxSampleValueCount) = count;
        if (count == 1) (tag == 280 ? d.MinSampleValue : d.MaxSampleValue) = type == TIF_BYTE ? entry.raw[0] : value;
        break;
      case 284: d.PlanarConfiguration = value; break;
      case 293: d.Group4Options = value; break;
      case 296: d.ResolutionUnit = value; break;
      case 317: d.Predictor = value; break;
      case 258: {
        d.BitsPerSample = value;
        d.BitsPerSampleCount = count;
        if (count == 1) {
          if (type == TIF_SHORT || type == TIF_LONG) break;
          img_printf("Tag %d is not one number (type %d, count %u)\n", tag, type, count);
          return nullptr;
        }
        // Lists of 3 to 16 values are taken; the first three must be 8.
        uint16_t b[16] = {};
        const uint32_t k = std::min<uint32_t>(count, 16);
        const bool read = type == TIF_SHORT && tifReadData({tf, dir, tag, 0, b, k, TIF_LIST, sizeof b}) == 1;
        if (read && count >= 3 && count <= 16 && b[0] == 8 && b[1] == 8 && b[2] == 8) {
          d.BitsPerSample = 8;
          break;
        }
        img_printf("Non_Standard true color image (%d,%d,%d)\n", b[0], b[1], count >= 3 ? b[2] : 0);
        return nullptr;
      }
      case 339: {
        // One value per sample; samples of different formats are refused.
        bool ok = false;
        const std::vector<uint32_t> list = tiff_read_list(tf, dir, tag, type, count, value, ok);
        if (!ok) return nullptr;
        d.SampleFormatCount = count;
        if (list.empty()) break;
        if (std::any_of(list.begin(), list.end(), [&](uint32_t f) { return f != list[0]; })) {
          img_printf("Mixed TIFF sample formats are not supported\n");
          return nullptr;
        }
        d.SampleFormat = list[0];
        break;
      }
      case 269: if (!read_text(tf, dir, tag, d.DocumentName)) return nullptr; break;
      case 270: if (!read_text(tf, dir, tag, d.ImageDescription)) return nullptr; break;
      case 272: if (!read_text(tf, dir, tag, d.Model)) return nullptr; break;
      case 305: if (!read_text(tf, dir, tag, d.Software)) return nullptr; break;
      case 271: {
        if (!read_text(tf, dir, tag, d.Make)) return nullptr;
        std::string head = d.Make.substr(0, 4);
        for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (head == "OPTI") tiff_reader().make_flag = true;
        break;
      }
      case 273: case 279: {
        bool ok = false;
        std::vector<uint32_t> list = tiff_read_list(tf, dir, tag, type, count, value, ok);
        if (!ok) return nullptr;
        if (tag == 273) {
          d.StripOffsetsCount = count;
          d.StripOffsets = std::move(list);
        } else {
          d.StripByteCountsCount = count;
          d.StripByteCounts = std::move(list);
          d.StripByteCountsGiven = true;
        }
        break;
      }
      case 282: if (!read_rational(tf, dir, tag, d.XResolution)) return nullptr; break;
      case 283: if (!read_rational(tf, dir, tag, d.YResolution)) return nullptr; break;
      case 320: {
        if (type != TIF_SHORT || uint64_t{count} * 2 > static_cast<uint64_t>(std::max<int64_t>(tf->file_size, 4)))
          return nullptr;
        std::vector<uint16_t> map(count);
        if (count > 0 && tifReadData({tf, dir, tag, 0, map.data(), count, TIF_LIST, map.size() * 2}) != 1)
          return nullptr;
        d.ColorMapCount = count;
        d.ColorMap = std::move(map);
        break;
      }
      case 42113: {
        // The no-data value as text ("-32000", "nan"); one that is no
        // number cannot say which cells are missing.
        std::string text;
        if (!read_text(tf, dir, tag, text)) return nullptr;
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        size_t lead = 0;
        while (lead < text.size() && std::isspace(static_cast<unsigned char>(text[lead]))) ++lead;
        text.erase(0, lead);
        if (text.empty()) break;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end != '\0') {
          img_printf("GDAL_NODATA %s is not a number\n", text.c_str());
          return nullptr;
        }
        d.NoDataGiven = 1;
        d.NoData = v;
        break;
      }
      case 34442: {
        std::string text;
        if (!read_text(tf, dir, tag, text)) return nullptr;
        double first = 0, fourth = 0;
        if (std::sscanf(text.c_str(), "%lf%*f%*f%lf", &first, &fourth) == 2 && first != 0 && fourth != 0) {
          d.XResolution = std::fabs(1 / first);
          d.YResolution = std::fabs(1 / fourth);
        }
        break;
      }
      default:
        if (tag >= 32801 && tag <= 32809) tiff_reader().make_flag = true;
        if (tag >= 322 && tag <= 325) d.Tiled = true;
        break;
    }
  }
  return dir;
}

int64_t tiff_file_size(tif_file* tf) {
  if (!tf || !tf->stream) return 0;
  const long here = std::ftell(tf->stream);
  std::fseek(tf->stream, 0, SEEK_END);
  const long size = std::ftell(tf->stream);
  std::fseek(tf->stream, here, SEEK_SET);
  return size < 0 ? 0 : size;
}

bool tiff_sparse_strip(const tiff_desc& d, size_t strip) {
  return d.StripByteCountsGiven && strip < d.StripOffsets.size() && strip < d.StripByteCounts.size() &&
         d.StripOffsets[strip] == 0 &&
         d.StripByteCounts[strip] == 0;
}

bool tiff_has_sparse_strips(const tiff_desc& d) {
  for (size_t k = 0; k < d.StripOffsets.size(); ++k)
    if (tiff_sparse_strip(d, k)) return true;
  return false;
}

uint32_t tiff_max_strip_bytes(const tiff_desc& d) {
  uint32_t m = 0;
  for (uint32_t c : d.StripByteCounts) m = std::max(m, c);
  return m;
}

namespace {

// The sizes of the image: what the open and the size queries take.
int check_dimensions(const tiff_desc& d) {
  if (d.ImageWidth == 0 || d.ImageLength == 0 || d.ImageWidth > INT32_MAX || d.ImageLength > INT32_MAX) {
    img_printf("Image of %u x %u pixels cannot be read\n", d.ImageWidth, d.ImageLength);
    return -1;
  }
  // Band numbers of the image library are 16-bit.
  if (d.SamplesPerPixel == 0 || d.SamplesPerPixel > 0x7FFF) {
    img_printf("SamplesPerPixel = %u is not supported\n", d.SamplesPerPixel);
    return -1;
  }
  return 0;
}


// What the first directory is when it is not a full-resolution image:
// NewSubfileType bit 0 a reduced image, bit 1 a page of a multi-page
// document, bit 2 a transparency mask (SubfileType 2 and 3 the old forms of
// the first two). Reading goes on.
void subfile_warning(const tiff_desc& d) {
  std::string kinds;
  auto add = [&kinds](const char* k) { kinds += kinds.empty() ? k : std::string(" and ") + k; };
  if ((d.NewSubfileType & 1) || d.SubfileType == 2) add("a reduced image");
  if ((d.NewSubfileType & 2) || d.SubfileType == 3) add("a page of a multi-page document");
  if (d.NewSubfileType & 4) add("a transparency mask");
  if (!kinds.empty()) img_printf("It is %s\n", kinds.c_str());
}

}  // namespace

int tiff_check_header(tif_file* tf, tiff_desc& d) {
  const int64_t size = tiff_file_size(tf);
  if (check_dimensions(d) < 0) return -1;
  // Tiles are not read: their strips, if any, would not be the image.
  if (d.Tiled) {
    img_printf("Tiled TIFF images are not supported\n");
    return -1;
  }
  if (d.StripOffsets.empty()) {
    img_printf("StripOffsets are missing\n");
    return -1;
  }
  // Counts are completed only when the tag is absent, not when it is empty.
  if (d.StripByteCountsGiven && d.StripByteCounts.empty()) {
    img_printf("StripByteCounts holds no values\n");
    return -1;
  }
  for (const uint32_t n : {d.BitsPerSampleCount, d.SampleFormatCount, d.MinSampleValueCount, d.MaxSampleValueCount})
    if (n != 1 && n < d.SamplesPerPixel) {
      img_printf("A list of %u values for %u samples a pixel\n", n, d.SamplesPerPixel);
      return -1;
    }
  if (d.RowsPerStrip == 0) {
    img_printf("RowsPerStrip = 0 is not supported\n");
    return -1;
  }
  if (d.PlanarConfiguration != 1 && d.PlanarConfiguration != 2) {
    img_printf("PlanarConfiguration = %u is not supported\n", d.PlanarConfiguration);
    return -1;
  }
  fix_single_strip(d);
  bool completed = false;
  try {
    if (d.StripByteCounts.empty()) {
      const size_t n = d.StripOffsets.size();
      if (n == 1 && d.Compression == 1) {
        d.StripByteCounts.assign(1, static_cast<uint32_t>(std::min<uint64_t>(single_strip_bytes(d), 0xFFFFFFFFu)));
        completed = true;
      } else if (n >= 2) {
        d.StripByteCounts.resize(n);
        for (size_t i = 0; i + 1 < n; ++i)
          d.StripByteCounts[i] = d.StripOffsets[i + 1] > d.StripOffsets[i] ? d.StripOffsets[i + 1] - d.StripOffsets[i] : 0;
        const int64_t last = d.StripOffsets[n - 1];
        d.StripByteCounts[n - 1] = last < size ? static_cast<uint32_t>(size - last) : 0;
        completed = true;
      }
      d.StripByteCountsCount = static_cast<uint32_t>(d.StripByteCounts.size());
    }
    if (d.StripOffsets.size() == 1 && !completed && !tiff_sparse_strip(d, 0)) {
      const bool had = !d.StripByteCounts.empty();
      const int64_t n = std::max<int64_t>(0, size - d.StripOffsets[0]);
      if (!had || n < d.StripByteCounts[0]) {
        d.StripByteCounts.assign(1, static_cast<uint32_t>(std::min<int64_t>(n, 0xFFFFFFFF)));
        d.StripByteCountsCount = 1;
        img_printf("StripByteCount is Adjusted to: %d\n", static_cast<int>(std::min<int64_t>(n, 0x7FFFFFFF)));
      }
    }
  } catch (const std::bad_alloc&) {
    img_printf("Unable to allocate memory for StripByteCount\n");
    return -1;
  }
  // Samples of colour spaces other than grey, RGB, palette, mask and inks
  // are coded values, not the image's.
  if (d.PhotometricInterpretation > 5) {
    img_printf("PhotometricInterpretation = %u is not supported\n", d.PhotometricInterpretation);
    return -1;
  }
  if (d.PhotometricInterpretation == 3 && d.ColorMap.empty()) {
    img_printf("ColorMap is missing\n");
    return -1;
  }
  const uint32_t b = d.BitsPerSample;
  if (!((b >= 1 && b <= 8) || b == 16 || b == 24 || b == 32)) {
    img_printf("BitsPerSample = %d is not supported\n", static_cast<int>(b));
    return -1;
  }
  // Samples are read as integers: unsigned (1, and 4 undefined) or signed
  // (2) of 8, 16 or 32 bits; floating point and complex samples are refused
  // rather than read as integers.
  if (d.SampleFormat == 3) {
    img_printf("Floating point TIFF samples are not supported\n");
    return -1;
  }
  if (d.SampleFormat == 2 && b != 8 && b != 16 && b != 32) {
    img_printf("Signed %d bit TIFF samples are not supported\n", static_cast<int>(b));
    return -1;
  }
  if (d.SampleFormat == 4 && b != 8 && b != 16 && b != 32) {
    img_printf("Undefined %d bit TIFF samples are not supported\n", static_cast<int>(b));
    return -1;
  }
  if (d.SampleFormat != 1 && d.SampleFormat != 2 && d.SampleFormat != 4) {
    img_printf("SampleFormat = %d is not supported\n", static_cast<int>(d.SampleFormat));
    return -1;
  }
  if (d.Compression == 3) {
    img_printf("CCITT group 3 compression is not supported\n");
    return -1;
  }
  // CCITT coding is of one-bit images only.
  if ((d.Compression == 2 || d.Compression == 4) && (d.BitsPerSample != 1 || d.SamplesPerPixel != 1)) {
    img_printf("CCITT compression of %u samples of %u bits is not supported\n", d.SamplesPerPixel, d.BitsPerSample);
    return -1;
  }
  if (d.Group4Options & ~2u) {
    img_printf("Unknown CCITT group 4 options(%d)\n", static_cast<int>(d.Group4Options));
    return -1;
  }
  if (d.Predictor != 1) {
    img_printf("Can't handle PREDICTION scheme\n");
    return -1;
  }
  if (d.Orientation != 1) {
    img_printf("Can't handle Orientation (%d)\n", static_cast<int>(d.Orientation));
    return -1;
  }
  if (check_strips(tf, d) < 0) return -1;
  subfile_warning(d);
  if (d.Threshholding != 1) img_printf("Tag THRESHOLD = %d is ignored\n", static_cast<int>(d.Threshholding));
  if (d.RowsPerStrip > d.ImageLength) d.RowsPerStrip = d.ImageLength;
  if (tiff_reader().make_flag && d.PhotometricInterpretation == 1) d.PhotometricInterpretation = 0;
  if (d.XResolution == 0 && d.YResolution == 0) {
    d.XResolution = d.YResolution = 1.0;
  } else if (d.XResolution == 0) {
    d.XResolution = d.YResolution;
  } else if (d.YResolution == 0) {
    d.YResolution = d.XResolution;
  }
  return 0;
}

int tiff_runs_possible(img_handle& h) {
  const tiff_reader_state& r = tiff_reader();
  if (!r.open || h.type != IMG_TIFF || h.bits != 1 || h.bands != 1) return 0;
  const uint32_t c = r.desc.Compression;
  // Compression 4 with uncompressed strips is read by the plain reader.
  return c == 2 || (c == 4 && !(r.desc.Group4Options & 2)) ? 1 : 0;
}

int tiff_runs_enable(img_handle& h) {
  if (!tiff_runs_possible(h)) return -1;
  h.row_transfer_runs = tiff_reader().desc.Compression == 2 ? tiff_runs_g3 : tiff_runs_g4;
  h.row_transform = nullptr;
  return 1;
}

int tiff_desc_get(img_handle& h, tiff_desc& out, img_colormap_desc* colormap) {
  const tiff_reader_state& r = tiff_reader();
  if (!r.open) return -1;
  out = r.desc;
  if (colormap) *colormap = h.colormap;
  return 0;
}

int tiff_read_close() {
  tiff_reader_state& r = tiff_reader();
  if (r.tf) {
    tifClose(r.tf, 1);
    tiff_desc_free(r.desc);
    G4Free();
    G3Free();
    lzw_decode_free();
  }
  r.tf.reset();
  r.dir = nullptr;
  return 0;
}

int tiff_reader_reset() {
  tiff_reader().open = false;
  return 0;
}

// ---- queries by file name -----------------------------------------------------

namespace {

struct Probe {
  std::FILE* f = nullptr;
  std::unique_ptr<tif_file> tf;
  tif_ifd* dir = nullptr;
  explicit Probe(const char* path) {
    f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return;
    tf = tifOpen(f, TIF_II, 42, 0);
    int n = 0;
    if (tf) dir = tifReadIFD(tf.get(), n);
  }
  ~Probe() {
    if (tf) tifClose(tf, 1);
    else if (f) std::fclose(f);
  }
  bool ok() const { return dir != nullptr; }
};

bool read_doubles(Probe& p, int tag, double* out, uint32_t want, uint32_t& got) {
  const tif_entry* e = tif_find(p.dir, tag);
  if (!e || e->type != TIF_DOUBLE || e->count < 1) return false;
  got = std::min(e->count, want);
  return tifReadData({p.tf.get(), p.dir, tag, 0, out, got, TIF_LIST, sizeof(double) * want}) == 1;
}

// GTRasterTypeGeoKey of the GeoKey directory: 1 area (also when absent), 2 point.
int raster_type(Probe& p) {
  const tif_entry* e = tif_find(p.dir, 34735);
  if (!e || e->type != TIF_SHORT || e->count < 4 || e->count > 4096) return 1;
  std::vector<uint16_t> k(e->count);
  if (tifReadData({p.tf.get(), p.dir, 34735, 0, k.data(), e->count, TIF_LIST, k.size() * 2}) != 1) return 1;
  const size_t keys = std::min<size_t>(k[3], (k.size() - 4) / 4);
  for (size_t i = 0; i < keys; ++i) {
    const uint16_t* key = &k[4 + 4 * i];
    if (key[0] == 1025 && key[1] == 0) return key[3] == 2 ? 2 : 1;
  }
  return 1;
}

}  // namespace

void tiff_report_layout(const char* path) {
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return;
  uint8_t h[4] = {};
  const bool got = std::fread(h, 1, 4, f) == 4;
  std::fclose(f);
  // Version 43 after either byte-order mark: 64-bit offsets.
  if (!got || !((h[0] == 'I' && h[1] == 'I' && h[2] == 43 && h[3] == 0) ||
                 (h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == 43)))
    return;
  img_left_out(path, "a BigTIFF file");
}

namespace {

// The description of a file as the open reads it, with the sizes checked
// as the open checks them: sizes are given only for images of sizes the
// reader can open.
bool checked_header(const char* path, tiff_desc& d) {
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return false;
  std::unique_ptr<tif_file> tf = tifOpen(f, TIF_II, 42, 0);
  if (!tf) {
    std::fclose(f);
    tiff_report_layout(path);
    return false;
  }
  // Both print only when they refuse the file.
  const bool make = tiff_reader().make_flag;
  const bool ok = tiff_read_header(tf.get(), d) && check_dimensions(d) == 0;
  tiff_reader().make_flag = make;
  tifClose(tf, 1);
  return ok;
}

// The world of a file's own tags: 1, or -1 when it has none.
int world_from_tags(const char* path, double* w) {
  Probe p(path);
  if (!p.ok()) return -1;
  tif_file* tf = p.tf.get();
  if (tif_find(p.dir, 34442)) {
    std::string text;
    if (read_text(tf, p.dir, 34442, text) &&
        std::sscanf(text.c_str(), "%lf%lf%lf%lf%lf%lf", &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]) == 6)
      return 1;
  }
  // GeoTIFF model tags place raster (0, 0) at the upper-left corner of the
  // first cell (PixelIsArea, the default) or at its centre (PixelIsPoint);
  // the world transformation is always given for the cell's centre.
  const double half = raster_type(p) == 2 ? 0.0 : 0.5;
  double m[16] = {};
  uint32_t got = 0;
  if (read_doubles(p, 34264, m, 16, got) && got == 16) {
    w[0] = m[0];
    w[1] = m[4];
    w[2] = m[1];
    w[3] = m[5];
    w[4] = m[3] + half * (m[0] + m[1]);
    w[5] = m[7] + half * (m[4] + m[5]);
    return 1;
  }
  double tie[6] = {}, scale[3] = {};
  uint32_t tie_n = 0, scale_n = 0;
  const bool has_tie = read_doubles(p, 33922, tie, 6, tie_n) && tie_n == 6;
  const bool has_scale = read_doubles(p, 33550, scale, 3, scale_n) && scale_n >= 2;
  if (has_tie && has_scale) {
    w[0] = scale[0];
    w[1] = w[2] = 0;
    w[3] = -scale[1];
    w[4] = tie[3] - scale[0] * (tie[0] - half);
    w[5] = tie[4] + scale[1] * (tie[1] - half);
    return 1;
  }
  if (has_tie) {
    w[0] = w[1] = w[2] = w[3] = 0;
    w[4] = tie[3] - tie[0];
    w[5] = tie[4] + tie[1];
    return 1;
  }
  if (has_scale) {
    w[0] = scale[0];
    w[3] = -scale[1];
    w[1] = w[2] = w[4] = w[5] = 0;
    return 1;
  }
  // Resolution and position tags always give a transformation.
  auto ratio = [&](int tag) {
    const tif_entry* e = tif_find(p.dir, tag);
    uint32_t v[2] = {0, 0};
    if (!e || e->type != TIF_RATIONAL || tifReadData({tf, p.dir, tag, 0, v, 1, TIF_LIST, sizeof v}) != 1 || v[0] == 0 || v[1] == 0)
      return 0.0;
    return static_cast<double>(v[1]) / v[0];
  };
  auto position = [&](int tag) {
    const tif_entry* e = tif_find(p.dir, tag);
    uint32_t v[2] = {0, 0};
    if (!e || e->type != TIF_RATIONAL || tifReadData({tf, p.dir, tag, 0, v, 1, TIF_LIST, sizeof v}) != 1 || v[1] == 0)
      return 0.0;
    return static_cast<double>(v[0]) / v[1];
  };
  double pw = ratio(282), ph = ratio(283);
  const double x = position(286), y = position(287);
  if (pw == 0 && ph == 0) pw = ph = 1;
  else if (pw == 0) pw = ph;
  else if (ph == 0) ph = pw;
  w[0] = pw;
  w[1] = w[2] = 0;
  w[3] = -ph;
  w[4] = x;
  w[5] = -y;
  if (pw == 1 && ph == 1 && x == 0 && y == 0) {
    const tif_entry* l = tif_find(p.dir, 257);
    w[5] = l ? static_cast<double>(l->value) - 1 : 0;
  }
  return 1;
}

}  // namespace

int tiff_size_get(const char* path, int& rows, int& cols) {
  tiff_desc d;
  if (!checked_header(path, d)) return -1;
  rows = static_cast<int>(d.ImageLength);
  cols = static_cast<int>(d.ImageWidth);
  return 1;
}

int tiff_band_count(const char* path, int& bands) {
  tiff_desc d;
  if (!checked_header(path, d)) return -1;
  bands = static_cast<int>(d.SamplesPerPixel);
  return 1;
}

int tiff_world_get(const char* path, double* w) {
  if (world_from_tags(path, w) < 0) return -1;
  // A transformation that is not finite places the image nowhere.
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(w[i])) return -1;
  return 1;
}
