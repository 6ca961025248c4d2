// GRIDIMAGE: a grid, or every layer of a grid stack, written as an image of
// one of the image library's types, with its world file and an optional
// colour map; IMAGINE and GRASS outputs have workers of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Command 1: the entry routine reads input, colour map, output, type, option.
void GRIDIMAGE();
void gridimageC(const char* input, int inlen, const char* colormap, int cmaplen, const char* output, int outlen,
                const int& type, const int& option, int& status);
// The converter: 1 on success, -1 on failure (every failure reported here).
// `output` is extended in place by the image extension: room for at least
// its length + 8 characters.
int CellLyrImage(const char* input, const char* colormap, char* output, int type, int option);
// Append the image extension of the type unless the name has one; -1 when a
// file of the resulting name exists, else 0.
int OutputImageName(int type, int single, char* name);
// 0 when the type, option, band count and depth can be written, else -1.
int OutputImageCheck(int type, int option, int bands, int depth);

// The IMAGINE worker (type 12) and the GRASS worker (type 4).
int CellLyrImagine(const char* input, const char* colormap, char* output, int option);
int CellLyrGrass(const char* input, const char* colormap, const char* output);

// The keyword of a projection-definition code as a terminated string of at
// most 32 characters (kind 1 projection, 2 units, 3 spheroid, 6 datum); the
// keyword routine's status.
int prjkwdC(int code, char* text, int kind);

namespace gridimage {

// The most layers a stack may bring.
constexpr int kMaxLayers = 20;

// True for the image types that store signed samples (TIFF, BIL, BIP, BSQ
// and IMAGINE).
bool stores_sign(int type);
// Image depth in bits from the overall minimum and maximum: 1, 8, 16 or 32
// by the largest magnitude; with signed samples and a minimum below 0, 16
// (-32768 to 32767) or 32.
int image_depth(float minimum, float maximum, bool signed_samples);
// The largest magnitude of the values (the maximum, or the minimum's
// magnitude when that is larger).
float largest_magnitude(float minimum, float maximum);
// The colour-map index whose colour output index i takes when the colour map
// covers first..last: first + |i - first| mod (last - first + 1).
int colormap_source_index(int i, int first, int last);
// A float cell as an integer, truncated toward zero, limited to 32 bits.
int32_t float_cell_truncated(float v);
// The cells an image type without signed samples can hold in bands bands:
// RLC 0 to 1; SUN 0 to 65535 in one band (16-bit pixels; its 32-bit pixels
// are colours), 0 to 255 in three; BMP and JFIF 0 to 255; ERDAS 0 to 65535.
// False for the types that hold every 32-bit cell (TIFF, BIL, BIP, BSQ,
// IMAGINE) and the others.
bool stored_range(int type, int bands, double& low, double& high);
// The image type's name for messages ("RLC", "SUN", ...), or its code.
std::string type_name(int type);

// The open input of GRIDIMAGE and its IMAGINE output: one grid, or the
// layers of a stack, each opened on "VALUE" for reading. Closes what it
// opened when it goes away.
struct GridInput {
  std::vector<std::string> names;
  std::vector<int> layers;
  std::vector<int> cell_types;
  bool stack = false;
  double box[4] = {0, 0, 0, 0};
  double cellsize[2] = {0, 0};
  int count() const { return static_cast<int>(layers.size()); }
  void close();
  ~GridInput() { close(); }
};
// Open a grid or stack, reporting each failure; 0 or -1.
int open_input(const char* input, GridInput& in);
// The rows, columns and image-to-map transformation of the opened input,
// reporting a failure; 0 or -1.
int input_geometry(const char* input, int& rows, int& cols, double world[6]);
// An angle of a geographic grid in degrees from its projection file's units
// (radians, seconds, degrees, minutes, packed degrees-minutes-seconds).
double angle_in_degrees(int units, double v);
// The transformation of a geographic grid whose projection file gives
// angles in other units than degrees (seconds for grids of DTED and ADRG
// cells) turned into degrees, which image readers take the world file and
// tie points of a geographic image in; other grids' stays as it is.
void world_in_degrees(const char* grid, int rows, int cols, double world[6]);

// A message at the lowest level, with an optional text pushed as %1% first.
void inform(const char* message, const char* argument = nullptr);
// The message of a failure of the conversion commands: issued at the
// non-fatal level, which the host counts as a failed command.
void fail(const char* message, const char* argument = nullptr);
// The same followed by the system's reason `err` (an errno value, none for 0).
void fail_with_reason(const char* message, const char* argument, int err);

}  // namespace gridimage
