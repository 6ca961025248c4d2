// MOSS exports: GRIDMOSS writes and MOSSGRID reads a description file
// "<name>.dat" and a cell file "<name>.ex".
#pragma once
#include <cstdio>
#include <string>

// Projection of a MOSS header: code (45 none), zone, units code and the 15
// parameters (angles packed DDDMMSS.SS).
struct MossProjection {
  int code = 45;
  int zone = 0;
  int units = 2;
  double params[15] = {};
};

// GRIDMOSS.
std::string moss_base_name(const char* output);
void moss_projection_name(int code, std::string& short_name, std::string& long_name);
// The parameter lines of a projection code in degrees (a UTM zone above 0
// gives its central meridian).
void moss_write_parameters(std::FILE* file, int code, int zone, const double* params);
double moss_dms_degrees(double packed);
// An angle parameter of a projection code in decimal degrees, from the unit
// the projection reader leaves it in.
double moss_angle_degrees(int code, double value);
// The date line of the description file (day, month, four-digit year).
std::string moss_date_line(int day, int month, int year);
// One cell line: row, column and value in five columns each, kept apart by
// a blank where a number fills its five columns.
void moss_cell_line(std::string& out, int row, int col, int value);
int GridToMoss(const char* input, const char* output);
void gridmossC(const char* input, int inlen, const char* output, int outlen, int& status);
void GRIDMOSS();

// MOSSGRID.
std::string moss_header_name(const char* name);
std::string moss_cell_name(const char* name);
// cellsize is (width, height). 1 when valid, -1 otherwise.
int moss_read_header(const char* path, int& cols, int& rows, double box[4], double cellsize[2], MossProjection& prj);
int moss_token(std::string& word);
int moss_token_double(double& value);
int MossToGrid(const char* input, const char* output);
void mossgridC(const char* input, int inlen, const char* output, int outlen, int& status);
void MOSSGRID();
