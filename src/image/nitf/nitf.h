// NITF 2.0 files: the file header with its segment length tables, image and
// data extension subheaders, image data mask tables, the header writer, the
// row readers of uncompressed and JPEG-coded images, and RPF frames (the
// vector-quantized images of CADRG and CIB) held in NITF files.
// Results are 0 for success and -1 for failure; nothing here prints except
// the three lines that name unsupported compressions.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

// One segment type's length table: subheader and data lengths.
struct nitf_segment_table {
  int count = 0;
  std::vector<int64_t> subheader;
  std::vector<int64_t> data;
};

struct nitf_file {
  std::FILE* fp = nullptr;
  char FHDR[10];
  int CLEVEL = 0;
  char STYPE[5], OSTAID[11], FDT[15], FTITLE[81];
  char FSCLAS = ' ';
  char FSCODE[41], FSCTLH[41], FSREL[41];
  char FSCAUT[21], FSCTLN[21];
  char FSDWNG[7], FSDEVT[41];
  int FSCOP = 0, FSCPYS = 0;
  char ENCRYP = ' ';
  char ONAME[28], OPHONE[19];
  int64_t FL = 0;
  int64_t HL = 0;
  // images, symbols, labels, texts, data extensions, reserved extensions
  nitf_segment_table segments[6];
  int UDHDL = 0, UDHOFL = 0;
  std::vector<uint8_t> udhd;
  int XHDL = 0;
  std::vector<uint8_t> xhd;
};

struct nitf_band {
  char IREPBAND[3], ISUBCAT[7];
  char IFC = 'N';
  char IMFLT[4];
  int NLUTS = 0, NELUT = 0;
  std::vector<uint8_t> lut;  // LUT j starts at j * NELUT
};

struct nitf_image_subheader {
  char IM[3], IID[11], IDATIM[15], TGTID[18], ITITLE[81];
  char ISCLAS = ' ';
  char ISCODE[41], ISCTLH[41], ISREL[41];
  char ISCAUT[21], ISCTLN[21];
  char ISDWNG[7], ISDEVT[41];
  char ENCRYP = ' ';
  char ISORCE[43];
  int NROWS = 0, NCOLS = 0;
  char PVTYPE[4], IREP[9], ICAT[9];
  int ABPP = 0;
  char PJUST = ' ', ICORDS = ' ';
  char IGEOLO[61];
  int NICOM = 0;
  char ICOM[9][81];
  char IC[3], COMRAT[5];
  int NBANDS = 0;
  nitf_band bands[9];
  int ISYNC = 0;
  char IMODE = ' ';
  int NBPR = 0, NBPC = 0, NPPBH = 0, NPPBV = 0;
  int NBPP = 0;
  int IDLVL = 0, IALVL = 0;
  char ILOC[11], IMAG[5];
  int UDIDL = 0, UDOFL = 0;
  std::vector<uint8_t> udid;
  int IXSHDL = 0, IXSOFL = 0;
  std::vector<uint8_t> ixshd;
};

struct nitf_des_subheader {
  char DE[3], DESTAG[26];
  int DESVER = 0;
  char DESCLAS = ' ';
  char DESCODE[41], DESCTLH[41], DESREL[41];
  char DESCAUT[21], DESCTLN[21];
  char DESDWNG[7], DESDEVT[41];
  char DESOFLW[7];
  int DESITEM = 0;
  int DESSHL = 0;
  std::vector<uint8_t> fields;
  std::vector<uint8_t> data;
};

struct nitf_mask_table {
  uint32_t IMDATOFF = 0;
  uint16_t BMRLNTH = 0, TMRLNTH = 0, TPXCDLNTH = 0;
  std::vector<uint8_t> pad_code;
  std::vector<uint32_t> block_offsets;  // [band][NBPR * NBPC]
  std::vector<uint32_t> pad_offsets;    // [band][NBPR * NBPC]
};

int nitf_open(const char* path, const char* mode, nitf_file* file);
int nitf_close(nitf_file* file);
int64_t nitf_segment_offset(int type, int n, const nitf_file* file);
int nitf_read_file_header(nitf_file* file);
void nitf_image_subheader_init(nitf_image_subheader* sub);
void nitf_image_subheader_free(nitf_image_subheader* sub);
int nitf_read_image_subheader(int n, nitf_file* file, nitf_image_subheader* sub);
void nitf_des_subheader_init(nitf_des_subheader* des);
void nitf_des_subheader_free(nitf_des_subheader* des);
int nitf_read_des_subheader(int n, nitf_file* file, nitf_des_subheader* des);
int nitf_has_mask(const nitf_image_subheader* sub);
void nitf_mask_table_init(nitf_mask_table* mask);
void nitf_mask_table_free(const nitf_image_subheader* sub, nitf_mask_table* mask);
int nitf_read_mask_table(int n, nitf_file* file, const nitf_image_subheader* sub,
                         nitf_mask_table* mask);

int nitf_write_file_header(nitf_file* file);
int nitf_write_image_subheader(int n, nitf_file* file, nitf_image_subheader* sub);

// Rows. The buffer holds count planes of NCOLS samples (one byte for NBPP up
// to 8, a native 16-bit value above), three planes for a one-band image
// expanded through its RGB/LUT.
struct nitf_band_selection {
  int band[3] = {0, 1, 2};
  int count = 1;
};

int nitf_read_row(nitf_file* file, nitf_image_subheader* sub, const int* selection, int count,
                  int row, std::span<uint8_t> buffer);
int nitf_read_uncompressed_row(nitf_file* file, const nitf_image_subheader* sub,
                               const int* selection, int count, int row,
                               std::span<uint8_t> buffer);
int nitf_read_jpeg_row(nitf_file* file, nitf_image_subheader* sub, const int* selection,
                       int count, int row, std::span<uint8_t> buffer);
int nitf_jpeg_begin(nitf_file* file, nitf_image_subheader* sub, int image);
int nitf_jpeg_block_start(nitf_file* file, nitf_image_subheader* sub);
int nitf_jpeg_read_row(nitf_file* file, nitf_image_subheader* sub, const int* selection,
                       int count, int line, std::span<uint8_t> buffer, int plane_stride,
                       int columns);
void nitf_jpeg_end(nitf_image_subheader* sub);
int nitf_jpeg_to_temp(nitf_file* file, nitf_image_subheader* sub, const int* selection,
                      int bands, int columns, const char* path);
int nitf_temp_read_row(std::FILE* raw, int bands, int row, int columns, int count,
                       std::span<uint8_t> buffer);
// 1 when the image's block geometry is sound for reading rows.
int nitf_geometry_ok(const nitf_image_subheader* sub);
// What a JPEG-coded image is when the decoder does not read its sample depth
// ("a 12-bit JPEG-compressed NITF image"); empty for any other image.
std::string nitf_jpeg_left_out(const nitf_image_subheader* sub);

// RPF frames.
struct rpf_location {
  int id = 0;
  uint32_t length = 0;
  uint32_t offset = 0;
};

struct rpf_lookup {
  int id = 0;
  uint32_t records = 0;
  int values = 0, bits = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> data;  // records * values * bits / 8 bytes
};

struct rpf_colour_table {
  int id = 0;
  uint32_t records = 0;
  int element_length = 0, histogram_length = 0;
  uint32_t offset = 0, histogram_offset = 0;
  std::vector<uint8_t> colours;    // records * element_length
  std::vector<uint8_t> histogram;  // records * histogram_length
};

struct rpf_converter {
  int id = 0;
  uint32_t records = 0;
  uint32_t offset = 0, source = 0, target = 0;
  std::vector<uint32_t> values;
};

struct rpf_frame {
  // header section
  int endian = 0;
  uint16_t header_length = 0;
  char file_name[13] = {};
  char nru = 0;
  char standard[16] = {}, standard_date[9] = {};
  char classification = 0;
  char country[3] = {}, release[3] = {};
  uint32_t location_offset = 0;
  // location section
  uint16_t location_length = 0;
  uint32_t table_offset = 0;
  uint16_t record_count = 0, record_length = 0;
  uint32_t aggregate_length = 0;
  std::vector<rpf_location> locations;
  // coverage
  double coverage[12] = {};
  // compression
  int algorithm = 0, lookup_count = 0, parameter_count = 0;
  uint32_t lookup_table_offset = 0;
  int lookup_record_length = 0;
  std::vector<rpf_lookup> lookups;
  // colour/grayscale
  int colour_table_count = 0, converter_count = 0;
  char external_name[13] = {};
  uint32_t colormap_offset = 0;
  int colormap_record_length = 0;
  std::vector<rpf_colour_table> colour_tables;
  uint32_t converter_offset = 0;
  int converter_offset_length = 0, converter_record_length = 0;
  std::vector<rpf_converter> converters;
  // image description
  int spectral_groups = 0, subframe_tables = 0, band_tables = 0, band_lines = 0;
  int subframes_ew = 0, subframes_ns = 0;
  uint32_t columns_per_subframe = 0, rows_per_subframe = 0;
  uint32_t subframe_mask_offset = 0, transparency_mask_offset = 0;
  // mask subsection
  int subframe_sequence_length = 0, transparency_sequence_length = 0;
  int transparent_code_length = 0;
  int transparent_code = 0;
  std::vector<uint32_t> subframe_mask;      // [group][ns][ew]
  std::vector<uint32_t> transparency_mask;  // [group][ns][ew]
  // image display parameters
  uint32_t image_rows = 0, codes_per_row = 0;
  int code_bits = 0;
};

// 0 none, 1 CIB, 2 CADRG: set by the last identification.
extern int g_rpf_kind;

int rpf_frame_open(nitf_file* file, rpf_frame* frame);
void rpf_frame_free(rpf_frame* frame);
void rpf_frame_free_masks(rpf_frame* frame);
int rpf_read_rgb_row(std::FILE* stream, const rpf_frame* frame, int row, int count,
                     const int* selection, std::span<uint8_t> buffer);
int rpf_read_gray_row(std::FILE* stream, const rpf_frame* frame, int row,
                      std::span<uint8_t> buffer);

// Expands a one-band RGB/LUT row (plane 0) into three planes in place.
void nitf_lut_expand(const nitf_image_subheader* sub, std::span<uint8_t> buffer);

// The layout of a file that opens with the header of a later version than
// the 2.0 this library reads: "a NITF 2.1 file" or "an NSIF file"; nullptr
// for any other file.
const char* nitf_later_version(const char* path);
