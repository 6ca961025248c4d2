// Where an image lies on the map: world files, image-to-map transformations
// and sizes by type, identification of image names, and the routine-style
// image queries with the georeference table.
#pragma once
#include <cstdint>

// Six values in world-file order A, D, B, E, C, F: x = A*c + B*r + C,
// y = D*c + E*r + F at the centre of pixel (c, r), row 0 at the top.
using img_world = double[6];

int img_world_get(int type, const char* name, double* world);
int img_world_read(const char* name, double* world);
int img_world_default(int rows, int cols, double* world);
int img_world_write(int type, const char* name, const double* world);
void img_world_name83(char* name);
void img_world_get_f(const int& type, const char* name, const int& length, double* world, int& status);
void img_world_write_f(const int& type, const char* name, const int& length, const double* world, int& status);
int img_world_extent(int rows, int cols, const double* world, double* extent);
// found: room for the name plus 7 characters.
int img_world_find(const char* name, char* found);
int img_world_find83(const char* name, char* found);
int img_imagine_pro_stub(void* a, void* b, void* c, int* error);
int img_grid_extent(const char* name, double* extent, double* cellsize);

int img_size_get(int type, const char* name, int& rows, int& cols);
void img_size_get_f(const int& type, const char* name, const int& length, int& rows, int& cols, int& status);
int svf_header_read(const char* path, int16_t* out);
int lattice_header_read(const char* path, int32_t* out);
int img_band_count(int type, const char* name, int& bands);

// found: at least 256 characters.
int img_identify(const char* name, char* found, int& type);
int img_ext_add(int type, char* name);
int img_ext_check(const char* name);

// Routine-style queries (name: a field of `length` characters).
void IMGBOX(const int& type, const char* name, const int& length, double* box, int& status);
void IMGISR(const double* world, int& status);
void IMGNBN(const int& type, const char* name, const int& length, int& bands, int& status);
void IMGCEL(const int& type, const char* name, const int& length, double& xsize, double& ysize, int& status);
void IMGWLD(const int& type, const char* name, const int& length, double* world, int& status);
void IMGWRD(const int& type, const char* name, const int& length, double* world, int& status);
void IMGWWR(const int& type, const char* name, const int& length, const double* world, int& status);
void IMGSIZ(const int& type, const char* name, const int& length, int& rows, int& cols, int& status);
void IMGEPH(const char* name, const int& length, double* world, int& found);
void IMGEPP(const char* name, const int& length, const double* world, int& status);
void IMGEPD(const char* name, const int& length);
void IMGEPX(const char* name, const int& length);
int imgboxC(int type, const char* name, double* box);
int imgisrC(const double* world);
int imgnbnC(int type, const char* name, int* bands);
int imgcelC(int type, const char* name, double* xsize, double* ysize);
int imgwldC(int type, const char* name, double* world);

// The georeference table (one per program).
struct imgcmn_t {
  char names[30][128];
  double values[6][30];  // value by value: the 30 first values, then the 30 second, ...
  int32_t count;
  int32_t enabled[30];
};
imgcmn_t& imgcmn();
