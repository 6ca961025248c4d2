// TIFF images (type 7): the description record, the reader of the first
// directory, strip reading with its decoders and row converters, the writer
// with its strip encoders and row packers, and the driver of the type.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/tiff/tif_file.h"

// The numbers of the TIFF description: what the header builder fills for
// writing and what a read gives back (trivially copyable, so it travels in
// an img_header_desc).
struct tiff_fields {
  uint32_t NewSubfileType = 0;
  uint32_t SubfileType = 1;
  uint32_t ImageWidth = 0;
  uint32_t ImageLength = 0;
  uint32_t BitsPerSample = 1;
  uint32_t Compression = 1;
  uint32_t PhotometricInterpretation = 0;
  uint32_t Threshholding = 1;
  uint32_t CellWidth = 0;
  uint32_t CellLength = 0;
  uint32_t FillOrder = 1;
  uint32_t StripOffsetsCount = 0;
  uint32_t Orientation = 1;
  uint32_t SamplesPerPixel = 1;
  uint32_t RowsPerStrip = 0x3FFFFFFF;
  uint32_t StripByteCountsCount = 0;
  uint32_t MinSampleValue = 0;
  uint32_t MaxSampleValue = 1;
  double XResolution = 0;
  double YResolution = 0;
  uint32_t PlanarConfiguration = 1;
  uint32_t GrayResponseUnit = 2;
  uint32_t Group3Options = 0;
  uint32_t Group4Options = 0;
  uint32_t ResolutionUnit = 2;
  uint32_t PageNumber = 0;
  uint32_t Predictor = 1;
  uint32_t ColorMapCount = 0;
  // Tag 339: 1 unsigned integers, 2 signed integers, 3 floating point. The
  // writer writes 2 for signed samples and leaves the tag out otherwise.
  uint32_t SampleFormat = 1;
  double world[6] = {0, 0, 0, 0, 0, 0};  // A, D, B, E, C, F (world-file order)
  // Tag 42113 (GDAL_NODATA, the value as decimal text): the sample value of
  // missing cells, when given.
  uint32_t NoDataGiven = 0;
  double NoData = 0;
};

// The whole description: the numbers and the texts and lists it owns.
struct tiff_desc : tiff_fields {
  // Values given for the tags of one value a sample (BitsPerSample,
  // SampleFormat, MinSampleValue, MaxSampleValue): one, or one a sample.
  uint32_t BitsPerSampleCount = 1;
  uint32_t SampleFormatCount = 1;
  uint32_t MinSampleValueCount = 1;
  uint32_t MaxSampleValueCount = 1;
  bool StripByteCountsGiven = false;  // tag 279 present, even with no values
  bool Tiled = false;                 // tile tags present
  std::string DocumentName, ImageDescription, Make, Model, Software;
  std::vector<uint32_t> StripOffsets;
  std::vector<uint32_t> StripByteCounts;
  std::vector<uint16_t> ColorMap;
};

void tiff_desc_init(tiff_desc& d);
int tiff_desc_free(tiff_desc& d);

// ---- reader of the first directory ----------------------------------------
tif_ifd* tiff_read_header(tif_file* tf, tiff_desc& d);
int tiff_check_header(tif_file* tf, tiff_desc& d);
std::vector<uint32_t> tiff_read_list(tif_file* tf, const tif_ifd* dir, int tag, int type, uint32_t count,
                                     uint32_t value, bool& ok);
uint32_t tiff_max_strip_bytes(const tiff_desc& d);
// A strip stored with offset 0 and byte count 0 holds no data: its rows are 0.
bool tiff_sparse_strip(const tiff_desc& d, size_t strip);
bool tiff_has_sparse_strips(const tiff_desc& d);
// Strips of each plane (of the image for a chunky file), from ImageLength and RowsPerStrip.
uint32_t tiff_strips_per_plane(const tiff_desc& d);
// Bytes strip n holds once decoded: its rows times the length of a row,
// each row starting on a byte (one plane's samples for a planar file).
int64_t tiff_strip_need(const tiff_desc& d, uint32_t strip);
int64_t tiff_file_size(tif_file* tf);
// When a file that does not open as TIFF is of a TIFF layout the reader
// leaves out (BigTIFF), says so.
void tiff_report_layout(const char* path);
int tiff_runs_enable(img_handle& h);
int tiff_runs_possible(img_handle& h);
int tiff_desc_get(img_handle& h, tiff_desc& out, img_colormap_desc* colormap);
int tiff_read_close();
int tiff_reader_reset();

// The state of the TIFF open for reading (one at a time).
struct tiff_reader_state {
  std::unique_ptr<tif_file> tf;
  tif_ifd* dir = nullptr;
  tiff_desc desc;
  bool open = false;
  bool make_flag = false;
  bool header_valid = false;  // the fields of the last open, for header queries
};
tiff_reader_state& tiff_reader();

// ---- TIFF open of the image library ---------------------------------------
int tiff_open(img_handle& h, const char* path, int band, int mode);
int tiff_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode);

// ---- strip reading, decoders, converters -----------------------------------
int tiff_strips_begin(tif_file* tf, tif_ifd* dir, tiff_desc* d, int bands, int display);
int64_t tiff_strip_read(img_handle& h, int strip, int all_planes);
int tiff_row_none(img_handle& h, int row);
int tiff_row_g3(img_handle& h, int row);
int tiff_row_refused(img_handle& h, int row);
int tiff_row_g4(img_handle& h, int row);
int tiff_row_lzw(img_handle& h, int row);
int tiff_row_packbits(img_handle& h, int row);
int tiff_runs_g3(img_handle& h, int row, int& count, uint16_t* lengths, uint8_t* values);
int tiff_runs_g4(img_handle& h, int row, int& count, uint16_t* lengths, uint8_t* values);
// The converter of a depth (display or value form), or nullptr.
img_step_fn tiff_unpacker(int bits, bool display);
void tiff_unpack_band(img_handle& h);
void tiff_unpack_bands(img_handle& h);
void tiff_unpack_rgb(img_handle& h);
// Value rows of one band of a multi-band image (the selected band only).
void tiff_unpack_one_band(img_handle& h);

void packbits_decode_size(int64_t capacity);
int packbits_decode(const uint8_t* input, uint8_t* output, int64_t bytes);
int64_t packbits_decoded();  // bytes the last decode produced
// The most bytes a strip of `bytes` coded bytes can decode to.
int64_t packbits_decode_bound(int64_t bytes);
int64_t lzw_decode_bound(int64_t bytes);
int lzw_decode_alloc(int64_t capacity);
void lzw_decode_free();
int64_t lzw_decode(const uint8_t* input, uint8_t* output, int64_t bytes);
void img_bit_reverse(int64_t bytes, uint8_t* buffer);

// ---- writer -----------------------------------------------------------------
int tiff_create(img_handle& h, const char* path, int append);
int tiff_write_header(img_handle& h, const tiff_fields& desc, const img_colormap_desc* colormap);
tiff_desc& tiff_write_defaults(tiff_desc& d);
tif_ifd* tiff_write_ifd(tif_file* tf, tiff_desc& d);
int tiff_write_strip_counts();
int tiff_write_close();
int tiff_runs_write_enable(img_handle& h);
int tiff_runs_write_possible(img_handle& h);
void tiff_written_clear();
// Header builder of the image library for type 7.
int tiff_header_build(int fill_defaults, int option, const double* world, const img_size_desc& size,
                      const img_colormap_desc* colormap, tiff_fields& out);

// ---- strip writing, encoders, packers -------------------------------------
using tiff_packer = void (*)(img_handle&, uint8_t* destination);
int tiff_strips_write_begin(tif_file* tf, tif_ifd* dir, tiff_desc* d, int bands);
void tiff_set_packer(tiff_packer p);
int tiff_wrow_none(img_handle& h, int row);
int tiff_wrow_g3(img_handle& h, int row);
int tiff_wrow_g4(img_handle& h, int row);
int tiff_wrow_lzw(img_handle& h, int row);
int tiff_wrow_packbits(img_handle& h, int row);
int tiff_wruns_g3(img_handle& h, int row, int& count, uint16_t* lengths, uint8_t* values);
void tiff_pack1(img_handle& h, uint8_t* out);
void tiff_pack2(img_handle& h, uint8_t* out);
void tiff_pack4(img_handle& h, uint8_t* out);
void tiff_pack8(img_handle& h, uint8_t* out);
void tiff_pack16(img_handle& h, uint8_t* out);
void tiff_pack24(img_handle& h, uint8_t* out);
void tiff_pack32(img_handle& h, uint8_t* out);
void tiff_pack_bands(img_handle& h, uint8_t* out);
void tiff_pack_rgb(img_handle& h, uint8_t* out);
int64_t tiff_strip_write(img_handle& h, int strip, int64_t bytes);
int64_t packbits_encode(const uint8_t* input, uint8_t* output, int64_t bytes);
int64_t img_lzw_encode(const uint8_t* input, uint8_t* output, int64_t bytes);

// ---- queries by file name ---------------------------------------------------
int tiff_size_get(const char* path, int& rows, int& cols);
int tiff_band_count(const char* path, int& bands);
int tiff_world_get(const char* path, double* world);

const img_driver* tiff_driver();
