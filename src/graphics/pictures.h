// Pictures and graphic files: the picture state, picture directories (files
// "E" and four digits, ".PLT" or ".GRA", listed in number order), the kind
// of a graphic input, the bounding box of an EPS file and the drawing and
// measuring of CGM files through the CGM interpreter.
#pragma once

#include <cstdint>

struct PicCommon {
  std::int32_t pic_slots[32] = {};  // non-zero: slot in use
  std::int32_t pic_value1 = 0;
  float pic_box[4] = {};
  float pic_value8 = 0;
  std::int32_t pic_changed = 0;
  char pic_dir[128];  // blank-padded current picture directory
  PicCommon();
};
PicCommon& piccmn();

void PICMCH();
// Store / return the current picture directory (128 characters).
void PICPLT(const char* name, int length);
void PICNAM(char* name, int length);
// Picture values: 1 value1, 2-5 the box, 6 999, 7 changed flag, 8 value8;
// any other code is fatal "BAD KINFO (VALPIC)".
float VALPIC(const int& code);
// Status 0 when the directory is a picture directory (the verdict of the
// last picture file or foreign entry), 1 otherwise; the highest number.
void PICEXI(const char* name, int length, int& highest, int& status);
// The next picture of an open listing (DOPEN) in number order, named in the
// current picture directory: status 0, -1 at the end (the list starts over
// on the next call), -2 when the directory holds no picture. A listing
// other than the one being read starts a new list.
void PICENT(const int& listing, char* name, int length, int& entry, int& status);
// The file name of picture `number` (0-9999) in the current picture
// directory: its ".PLT" file when there is one, else its ".GRA" file.
void PIENAM(const int& kind, const int& number, char* name, int length, int& extra);
// Kind of a graphic input: 3 picture directory, 1 plot file, 2 graphics
// file, 4 another existing file, 0 none.
// `named`: a picture directory is set; `used`: it is set and a picture
// slot is in use.
void PIESTA(int& named, int& used);
void GRAEXI(const char* name, int length, int& kind);
void graphic_file_exists(const char* name, int length, int& status);
// The first "%%BoundingBox:" with numbers: status the count read (4 for a
// full box), 0 with the box 0 0 612 792 when there is none, 1 when the file
// cannot be opened.
void eps_file_bbox(const char* name, int length, std::int32_t* box, int& status);
void cgm_file_draw(const char* name, int length, const float& scale, const float& x_offset,
                   const float& y_offset, const float& unused, int& status);
// Extent in inches; all zero gives the page size as the upper corner.
// Status 1 when the file cannot be interpreted.
void cgm_file_extent(const char* name, int length, float& xmin, float& ymin, float& xmax,
                     float& ymax, int& status);
// The CGM interpreter's drawing bridge that the two above run: draws
// (measure 0) or measures a metafile; 0, or the failed step. Filled at
// program start; without it no metafile can be interpreted.
using CgmFileDrawer = int (*)(const char* path, double scale, double x_offset, double y_offset, double& x1,
                              double& y1, double& x2, double& y2, int measure);
void set_cgm_file_drawer(CgmFileDrawer drawer);
