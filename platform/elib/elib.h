// The imaging toolkit's interface for IMAGINE images: toolkit start, layers
// named "file.img(:Layer_n)", windows and pixel rectangles, statistics,
// colour tables, map information and projection parameters. Every call
// that can fail takes an error-report out-argument, set to a report on
// failure and to nullptr on success.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct Eerr_ErrorReport {
  std::string message;
};

struct Eint_InitToolkitData {
  int started = 1;
  void* proContext = nullptr;  // projection context; none is ever created here
};

// Toolkit pixel types (the file's own codes).
enum {
  EGDA_TYPE_U1 = 0, EGDA_TYPE_U2, EGDA_TYPE_U4, EGDA_TYPE_U8, EGDA_TYPE_S8, EGDA_TYPE_U16, EGDA_TYPE_S16,
  EGDA_TYPE_U32, EGDA_TYPE_S32, EGDA_TYPE_F32, EGDA_TYPE_F64, EGDA_TYPE_C64, EGDA_TYPE_C128
};

// Options of the variable argument lists of layer open, create and change.
enum {
  EIMG_LAYER_OPTION_END = 0,
  EIMG_LAYER_OPTION_TYPE = 1,           // one int: the layer type
  EIMG_LAYER_OPTION_BLOCK_SIZE = 2,     // two ints: block width and height
  EIMG_LAYER_OPTION_READONLY = 3,
  EIMG_LAYER_OPTION_WINDOW = 5,         // one Eimg_Window*
  EIMG_LAYER_OPTION_NOCACHE = 6,
  EIMG_LAYER_OPTION_COMPUTE_STATS = 7,  // compute statistics when absent
  EIMG_LAYER_OPTION_COMPRESSED = 8,     // run-length compress new layers
  EIMG_LAYER_OPTION_DESCRIPTOR = 9      // a table name (const char*) and a row count (int)
};

struct Eimg_LayerNameStack {
  int count = 0;
  std::vector<std::string> names;
  std::vector<char*> strings;  // names as terminated strings
};

struct Eimg_Window {
  long left = 0, top = 0, right = 0, bottom = 0;
};

// A pixel buffer: `data` holds height rows of width pixels of `pixelType`
// (bit types one byte a pixel); strides count pixels.
struct Eimg_PixelRect {
  int width = 0, height = 0, pixelType = EGDA_TYPE_U8;
  unsigned char* data = nullptr;
  long rowStride = 0, pixelStride = 1, numPixels = 0;
  size_t elementSize = 1;
  std::vector<unsigned char> store;
};

struct Esta_Statistics {
  double minimum = 0, maximum = 0, mean = 0, median = 0, mode = 0, stddev = 0;
};

// A table of doubles (colour table channels, parameter arrays).
struct Egda_BaseData {
  int numrows = 0, numcolumns = 1;
  int datatype = EGDA_TYPE_F64;
  std::vector<double> values;
  double* data = nullptr;
};
using Esta_ColorTable = Egda_BaseData;

struct Eprj_Coordinate {
  double x = 0, y = 0;
};
struct Eprj_Size {
  double width = 0, height = 0;
};
struct Eprj_MapInfo {
  char* proName = nullptr;
  Eprj_Coordinate* upperLeftCenter = nullptr;
  Eprj_Coordinate* lowerRightCenter = nullptr;
  Eprj_Size* pixelSize = nullptr;
  char* units = nullptr;
  // Storage behind the pointers.
  std::string name_store = "Unknown", units_store = "meters";
  Eprj_Coordinate ul, lr;
  Eprj_Size size;
};

struct Eprj_DblArray {
  int count = 0;
  double* data = nullptr;
  std::vector<double> store;
};

struct Eprj_Spheroid {
  char* sphereName = nullptr;
  char* datumName = nullptr;
  double a = 0, b = 0, eSquared = 0, radius = 0;
  std::string sphere_store, datum_store;
};

struct Eprj_ProParameters {
  int proType = 0;
  int proNumber = 0;
  int proZone = 0;
  char* proName = nullptr;
  Eprj_DblArray proParams;
  Eprj_Spheroid proSpheroid;
  std::string name_store;
};

struct Eimg_Layer;  // an open layer (opaque)
struct Eimg_LayerInfo {
  int width = 0, height = 0, pixelType = 0, blockWidth = 64, blockHeight = 64;
  int compressed = 0;  // 1 when the layer's blocks are run-length compressed
};
// The layer record that callers read: size, pixel type and block size.
struct Eimg_Layer : Eimg_LayerInfo {
  std::string layer_name, file_name;
  int index = 0;
  bool writing = false;
  Eimg_Window window;
  bool has_window = false;
};

Eint_InitToolkitData* eint_InitToolkit(Eerr_ErrorReport** err);
void eprj_Init(Eint_InitToolkitData* toolkit, Eerr_ErrorReport** err);
void eant_Init(Eint_InitToolkitData* toolkit, Eerr_ErrorReport** err);
const char* estr_GetEnv(const char* name);
void estr_PutEnv(const char* name, const char* value);
void* emsc_HeapMalloc(size_t n);
void emsc_HeapFree(void* p);

// 0 when `name` is an IMAGINE file (and *type is set to 1), else nonzero.
int eimg_FileType(const char* name, int* type);
Eimg_LayerNameStack* eimg_LayerGetNames(const char* file, Eint_InitToolkitData* toolkit, Eerr_ErrorReport** err);
void eimg_LayerNameStackDelete(Eimg_LayerNameStack* names);
// Options: pairs and flags of the option enum, closed by 0.
Eimg_Layer* eimg_LayerOpen(const char* layer_name, Eint_InitToolkitData* toolkit, Eerr_ErrorReport** err, ...);
Eimg_Layer* eimg_LayerCreate(const char* layer_name, int layer_type, int pixel_type, int width, int height,
                             Eint_InitToolkitData* toolkit, Eerr_ErrorReport** err, ...);
void eimg_LayerChangeOptions(Eimg_Layer* layer, Eerr_ErrorReport** err, ...);
void eimg_LayerClose(Eimg_Layer* layer, Eerr_ErrorReport** err);
void eimg_LayerRead(Eimg_Layer* layer, long column, long row, long width, long height, Eimg_PixelRect* rect,
                    Eerr_ErrorReport** err);
void eimg_LayerWrite(Eimg_Layer* layer, long column, long row, long width, long height, Eimg_PixelRect* rect,
                     Eerr_ErrorReport** err);

Eimg_Window* eimg_WindowCreate(long width, long height, long x, long y, Eerr_ErrorReport** err);
void eimg_WindowDelete(Eimg_Window* window, Eerr_ErrorReport** err);
Eimg_PixelRect* eimg_PixelRectCreate(long width, long height, int pixel_type, Eerr_ErrorReport** err);
void eimg_PixelRectDelete(Eimg_PixelRect* rect, Eerr_ErrorReport** err);
// Convert `count` pixels from one type to another (clamped to the target's range).
void epxm_ConvertPixels(int dst_type, void* dst, int src_type, const void* src, long count, Eerr_ErrorReport** err);

// nullptr (and no error) when the layer has no statistics and none were asked for.
Esta_Statistics* eimg_StatisticsRead(Eimg_Layer* layer, Esta_Statistics* reuse, Eerr_ErrorReport** err);
// The layer's no-data value: 1 with *value set when the layer declares one,
// 0 when it declares none. Writing declares it for a new layer.
int eimg_LayerNoDataRead(Eimg_Layer* layer, double* value, Eerr_ErrorReport** err);
void eimg_LayerNoDataWrite(Eimg_Layer* layer, double value, Eerr_ErrorReport** err);
Eprj_MapInfo* eimg_MapInfoRead(Eimg_Layer* layer, Eprj_MapInfo* reuse, Eerr_ErrorReport** err);
void eimg_MapInfoWrite(Eimg_Layer* layer, Eprj_MapInfo* info, Eerr_ErrorReport** err);
Eprj_ProParameters* eimg_ProParametersRead(Eimg_Layer* layer, Eprj_ProParameters* reuse, Eerr_ErrorReport** err);
void eimg_ProParametersWrite(Eimg_Layer* layer, Eprj_ProParameters* params, Eerr_ErrorReport** err);
// One colour channel (0 red, 1 green, 2 blue): `count` entries from `first`
// (-1: all); nullptr when the layer has no colour table.
Esta_ColorTable* eimg_ColorTableRead(Eimg_Layer* layer, Esta_ColorTable* reuse, int channel, long first, long count,
                                     Eerr_ErrorReport** err);
void eimg_ColorTableWrite(Eimg_Layer* layer, Esta_ColorTable* table, int channel, long first, long count,
                          Eerr_ErrorReport** err);
Esta_ColorTable* esta_ColorTableCreate(long count, Eerr_ErrorReport** err);
void esta_ColorTableDelete(Esta_ColorTable* table, Eerr_ErrorReport** err);
void egda_BaseDataSet(Egda_BaseData* data, const double* values, long row, long column, Eerr_ErrorReport** err);

Eprj_MapInfo* eprj_MapInfoCreate(Eerr_ErrorReport** err);
void eprj_MapInfoUpperLeftCenterSet(Eprj_MapInfo* info, double x, double y, Eerr_ErrorReport** err);
void eprj_MapInfoLowerRightCenterSet(Eprj_MapInfo* info, double x, double y, Eerr_ErrorReport** err);
void eprj_MapInfoPixelSizeSet(Eprj_MapInfo* info, double width, double height, Eerr_ErrorReport** err);
void eprj_MapInfoProjectionNameSet(Eprj_MapInfo* info, const char* name, Eerr_ErrorReport** err);
void eprj_MapInfoUnitsSet(Eprj_MapInfo* info, const char* units, Eerr_ErrorReport** err);
void eprj_MapInfoFree(Eprj_MapInfo** info);
Eprj_ProParameters* eprj_ProParametersCreate(Eerr_ErrorReport** err);
// Fill a name of a projection record (proName, sphereName or datumName).
void eprj_CharStrCreate(const char* text, char** target, Eerr_ErrorReport** err);
void eprj_DblArrayCreate(long count, Eprj_DblArray* target, Eerr_ErrorReport** err);
void eprj_ProParametersFree(Eprj_ProParameters** params);
