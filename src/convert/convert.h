// The grid conversion commands of kestrel: the program's entry and command
// dispatch, and per command its entry routine (reads the arguments), bridge
// (fixed text fields to terminated strings) and worker.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Command 6: grid to ASCII grid file.
void GRIDASCII();
void gridasciiC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status);
int GridToAscii(const char* input, const char* output, double cellsize, const double* window, const char* mask);

// Command 5: ASCII grid file to grid.
void ASCIIGRID();
void asciigridC(const char* input, int inlen, const char* output, int outlen, const int& celltype,
                const double& cellsize, const double* window, const char* mask, int masklen, int& status);
int AsciiToGrid(const char* input, const char* output, int celltype, double cellsize, const double* window,
                const char* mask);
int ascii_read_keywords(std::FILE* file);
int ascii_keyword_value(const char* name, double& value);
int ascii_read_header(std::FILE* file, int& cols, int& rows, double& nodata, double box[4], double cellsize[2]);
int ascii_read_row(std::FILE* file, int cols, int celltype, double nodata, void* buffer);

// Command 8: grid to binary float file with its header.
void GRIDFLOAT();
void gridfloatC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status);
int GridToFloat(const char* input, const char* output, double cellsize, const double* window, const char* mask);
// The header file's path of a float file: the name cut before its extension,
// ".hdr" appended, made a full path.
std::string float_header_name(const char* name);

// Command 7: binary float file to grid.
void FLOATGRID();
void floatgridC(const char* input, int inlen, const char* output, int outlen, const double& cellsize,
                const double* window, const char* mask, int masklen, int& status);
int FloatToGrid(const char* input, const char* output, double cellsize, const double* window, const char* mask);
int float_read_keywords(std::FILE* file);
int float_keyword_value(const char* name, double& value);
int float_read_header(std::FILE* file, int& cols, int& rows, double& nodata, double box[4], double cellsize[2],
                      int& byteorder);

// Grid rotation by a multiple of 90 degrees (clockwise for positive angles);
// an optional resampling to a cell size and a window box first.
int GridRotate(const char* input, const char* output, int angle, double cellsize, const double* box);
int rotate_resample(double cellsize, const double* box, const char* input, const char* scratch);
void rotate_source_rect(int angle, int out_cols, int out_rows, int tile_col, int tile_row, int width, int height,
                        int& first_col, int& first_row, int& cols, int& rows);
void rotate_block(int angle, int width, int height, int32_t* const* source, int32_t* const* tile);
void fill_missing(int cell_type, int first_col, int end_col, int first_row, int end_row, int32_t* const* tile);
