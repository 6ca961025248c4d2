// DTED cell reader of DTEDGRID and the routines of the command.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

struct DtedFile {
  std::FILE* fp = nullptr;
  long first_offset = 0;  // byte offset of the first data record
  int points = 0;         // points per profile
  int profiles = 0;       // number of profiles
  int index = 0;          // index of the data record whose points come next
  int record_length = 0;  // 2 x points + 12
  int profile = 0;        // profile number of the current data record
  int first_point = 0;    // first point index of the current data record
  int first_profile = 0;  // profile number of the first data record
  double lon_interval = 0, lat_interval = 0;  // seconds
  double box[4] = {0, 0, 0, 0};               // south-west and north-east corners, seconds
  bool records_short = false;  // the file ends before the last profile's record
};

std::unique_ptr<DtedFile> dted_open(const char* path);
// Whether the geometry of the DSI record describes the data records: counts
// and intervals that make a grid, and corners that agree with them.
bool dted_geometry_fits(const DtedFile& file);
// Whether the file holds every profile's data record; leaves the file at
// the first record's points. False also when the file cannot be positioned.
bool dted_records_fit(DtedFile& file);
void dted_close(DtedFile* file);
int dted_read_profile(DtedFile& file, int profile, int n, int16_t* values);
int dted_fill_row(DtedFile& file, int row, int points, int columns, int32_t* cells);
double dted_dms_seconds(const char* text, int length);
int dted_to_scratch(const char* path, const char* scratch);
void DTEDPRJ(const char* grid, int length, int& status);
int dted_write_prj(const char* grid);
int DtedToGrid(const char* input, const char* output);
void dtedgridC(const char* input, int inlen, const char* output, int outlen, int& status);
void DTEDGRID();
