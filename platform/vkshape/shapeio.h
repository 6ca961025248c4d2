// Shape files and their attribute tables: the published .shp/.shx shape
// format and its dBASE table (.dbf), read and written through shapelib.
//
// Records count from 1. Shape types 0 (null), 1 (point), 3 (arc), 5
// (polygon) and 8 (multipoint). Failures give one of the codes 1 to 42
// (ShapeIO_Message has their texts); calls that hand out a handle or a
// buffer give none instead and leave the code for ShapeFile_ErrorCode.
// Code 41 (names that break the 8.3 rule) is never raised: names are
// taken as they are, case kept.
//
// A shape buffer carries the shape's points and parts and one attribute
// row. A buffer filled by ShapeFile_ReadRandom stays bound to that record:
// its values are read from the table on demand, and ShapeAttribute_SetColumn
// also writes the value into the record's row of the table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum : int32_t { SHAPE_NULL = 0, SHAPE_TYPE_POINT = 1, SHAPE_TYPE_ARC = 3, SHAPE_TYPE_POLYGON = 5,
                 SHAPE_TYPE_MULTIPOINT = 8 };

// Column definition of an attribute table (14 bytes).
struct ShapeColumnDef {
  char name[11];  // at most 10 characters, zero-padded
  char type;      // 'N' number, 'C' text, 'D' date (read files may hold 'F', 'L')
  uint8_t width;
  uint8_t decimals;
};
static_assert(sizeof(ShapeColumnDef) == 14);

// One column value. nil is 1 for an empty value (read from the table or set
// by ShapeAttribute_MakeNil). A date of all zeros is no date.
struct ShapeValue {
  char type = 'N';
  uint8_t nil = 0;  // 1 no value; 2 a stored text that is no value of the type
  char padding[6] = {};
  union {
    double number;
    char text[256];
    struct {
      int16_t year;
      uint8_t month;
      uint8_t day;
    } date;
  };
  ShapeValue() : text{} {}
};
static_assert(offsetof(ShapeValue, number) == 8 && offsetof(ShapeValue, text) == 8 &&
              offsetof(ShapeValue, date) == 8);

struct ShapeFileMetaData {
  int32_t shapeType = 0;
  double box[4] = {};  // xmin, ymin, xmax, ymax
  int32_t nShapes = 0;
  int32_t nColumns = 0;
  const ShapeColumnDef* columns = nullptr;  // nColumns entries, owned by the file
};

struct Shape {
  int32_t shapeType = 0;
  int32_t nPoints = 0;
  int32_t maxPoints = 0;
  std::vector<double> points;  // maxPoints (x, y) pairs
  int32_t nParts = 0;
  int32_t maxParts = 0;
  std::vector<int32_t> parts;  // maxParts part starts
  double box[4] = {};          // xmin, ymin, xmax, ymax
  // Attribute row, and the record it is bound to (file serial, record).
  std::vector<ShapeValue> row;
  std::vector<uint8_t> loaded;  // per column: value taken from the table
  int32_t file = 0;
  int32_t record = 0;
};

struct ShapeFile;

// what 0: the shape file (.shp and .shx) exists; 1: its attribute table.
int ShapeFile_Exists(const char* name, int what);
// mode 1 read, 2 append; none when the file cannot be opened.
ShapeFile* ShapeFile_Open(const char* name, int mode);
// A new empty shape file of a type 1, 3, 5 or 8 (an old one is replaced).
ShapeFile* ShapeFile_Create(const char* name, int shapeType);
// mode 1: the shape file and its attribute table; mode 2: a stale attribute
// table of that name only (one left by an earlier file). 0, 10 or 11.
int ShapeFile_Delete(const char* name, int mode);
void ShapeFile_Close(ShapeFile* file);
int ShapeFile_MetaData(ShapeFile* file, ShapeFileMetaData& out);
// Read record `record` into a buffer; 0 or a code (4 beyond the end).
int ShapeFile_ReadRandom(ShapeFile* file, int record, Shape* shape);
// 1 when record's attribute row is marked deleted ('*' in its first byte;
// the table must be open), else 0. Scans pass over such records.
int ShapeFile_RecordDeleted(ShapeFile* file, int record);
// Append the buffer and its attribute row; `record` receives its number.
int ShapeFile_WriteSequential(ShapeFile* file, int& record, Shape* shape);
// The code of the last failure that handed out no handle.
int ShapeFile_ErrorCode(int reserved);
// The text of a code ("" for codes outside 1 to 42).
const char* ShapeIO_Message(int code);

// Open the attribute table of an open shape file (as the file's mode).
int ShapeAttribute_Open(ShapeFile* file);
// Create the attribute table of a shape file opened for writing. A file
// that holds shapes needs fillWithNil 1 (their rows are made empty).
int ShapeAttribute_Create(ShapeFile* file, int count, const ShapeColumnDef* defs, int fillWithNil);
int ShapeAttribute_GetColumn(Shape* shape, int column, ShapeValue& value);
int ShapeAttribute_SetColumn(Shape* shape, int column, const ShapeValue& value);
int ShapeAttribute_MakeNil(Shape* shape);

// A buffer of the file's shape type with room for the points and parts and
// the file's attribute row; none without memory.
Shape* Shape_Allocate(ShapeFile* file, int maxPoints, int maxParts);
// Grow the room (never shrinks what is held); the buffer, or none.
Shape* Shape_Resize(Shape* shape, int maxPoints, int maxParts);
// Check a buffer before it is written: codes 26 to 38. computeBox 0 sets
// the box from the points, 1 requires the box to match them (33);
// checkRings 1 also tests the rings of polygons (37, 38).
int Shape_Verify(ShapeFile* file, Shape* shape, int computeBox, int checkRings);
void Shape_Free(Shape* shape);
