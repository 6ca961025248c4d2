// The format drivers known to the dispatcher, one accessor per format.
#pragma once
#include "image/image.h"

const img_driver* rlc_driver();
const img_driver* sunraster_driver();
const img_driver* erdas_driver();
const img_driver* grass_driver();  // src/image/grass
const img_driver* std_driver(int type);  // BIL, BIP, BSQ
const img_driver* udf_driver();
// The table-driven driver of one type code, with its file queries (codes
// without an entry get the shared driver, whose opens fail).
const img_driver* udf_driver_of(int type);
const img_driver* bmp_driver();
const img_driver* jfif_driver();          // table-driven formats, codes 1000 and up
const img_driver* tiff_driver();  // src/image/tiff
const img_driver* imagine_driver();  // src/image/imagine
const img_driver* adrg_driver();     // src/image/adrg
const img_driver* svf_driver();
const img_driver* lattice_driver();
// Files that hold only an SVF header (rows, columns) or a lattice header
// (the 36-byte description); 1 or -1.
int svf_header_file_write(const char* path, const int16_t header[2]);
int lattice_header_file_write(const char* path, const int32_t description[9]);
// The band count entry of the single-band formats: always one band.
int img_one_band(const char* path, int& bands);

// The table-driven format drivers (CIB, CADRG, NITF): identify (nonzero when
// the file is of the format; name, of 1024 characters, gets the file name to
// use), open (0 or -1; fills the parameter record), row read and close.
struct img_udf_params;
int cib_identify(const char* path, char* name);
int cib_open(const char* path, int band, int red, int green, int blue, img_udf_params& params);
int cib_close();
int cib_read_row(int row, uint8_t* buffer);
int cadrg_identify(const char* path, char* name);
int cadrg_open(const char* path, int band, int red, int green, int blue, img_udf_params& params);
int cadrg_close();
int cadrg_read_row(int row, uint8_t* buffer);
int nitf_identify(const char* path, char* name);
int nitf_udf_open(const char* path, int band, int red, int green, int blue, img_udf_params& params);
int nitf_udf_close();
int nitf_udf_read_row(int row, uint8_t* buffer);
