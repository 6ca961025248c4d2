// Coverages of the feature library: arcs, label points, tics and boundary
// of a coverage directory, the point-coverage builder and geometry helpers.
//
// A coverage is a directory holding "covinfo" (a text line with the
// precision) and one binary record file per feature file: "arc", "lab",
// "tic", "bnd". Each record file has a 16-byte header (8 bytes "VKFCOV1",
// 0-terminated; kind as a 32-bit integer: 1 arc, 2 lab, 3 tic, 4 bnd; the
// record count) and then its records, little-endian:
//   arc: six 32-bit words (user-id, from node, to node, left polygon,
//        right polygon, vertex count n), then n pairs of 64-bit x, y;
//   lab: user-id, polygon id (32-bit), x, y (64-bit) - 24 bytes; a label
//        file in which some label has a box holds 56-byte records instead,
//        the box (x1, y1, x2, y2, 64-bit) after the point;
//   tic: tic id, 0 (32-bit), x, y (64-bit) - 24 bytes;
//   bnd: xmin, ymin, xmax, ymax (64-bit) - 32 bytes.
// The coverage's attribute tables live in the coverage directory itself
// (see vkfeat/tables.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// An arc as the library hands it out: words 1-6 of the record, then the
// vertices (x1, y1, x2, y2, ...; word 7 on in the file).
struct arcrec {
  int32_t userid = 0;  // word 1
  int32_t fnode = 0;   // word 2
  int32_t tnode = 0;   // word 3
  int32_t lpoly = 0;   // word 4
  int32_t rpoly = 0;   // word 5
  int32_t npts = 0;    // word 6: vertex count
  std::vector<double> xy;  // 2 * npts values
};

// A label point: word 1 user-id, word 2 polygon id, x and y from word 3,
// then its box x1, y1, x2, y2 from word 7: (x, y, x, y) when it has none.
// A box of all zeros written by a caller counts as none.
struct labrec {
  int32_t userid = 0;
  int32_t polyid = 0;
  double x = 0.0;
  double y = 0.0;
  double box[4] = {0.0, 0.0, 0.0, 0.0};
};
static_assert(offsetof(labrec, x) == 8 && offsetof(labrec, y) == 16 && offsetof(labrec, box) == 24);

// Largest number of feature files open at once.
constexpr int VKFEAT_MAX_FILES = 64;

// Arc file. mode 1 read, 2 write a new (empty) arc file, 3 read and update;
// kind is accepted for the callers' sake and not used. status 0 with
// file > 0; -1 no such coverage or file, -2 no free handle, -3 a damaged
// file, -4 a bad mode or a file that cannot be written.
void ARCOPN(int& file, const char* cover, int length, const int& mode, const int& kind, int& status);
void ARCREC(const int& file, int& n);
// Next arc in file order; rec gives its record number. status -1 at the end.
void ARCRD(const int& file, int& rec, arcrec& buf, int& status);
// Arc number rec (from 1); status -1 outside 1..count.
void ARCRDR(const int& file, const int& rec, arcrec& buf, int& status);
// Write arc rec: 1..count replaces, count+1 or 0 appends (rec is then set
// to the new number). The arc's npts must match xy. status -1 otherwise.
void ARCWT(const int& file, int& rec, const arcrec& buf, int& status);
void ARCCLS(const int& file);

// Label file, as the arc file (mode 1, 2 or 3).
void LABOPN(int& file, const char* cover, int length, const int& mode, const int& kind, int& status);
void LABREC(const int& file, int& n);
void LABRD(const int& file, int& rec, labrec& buf, int& status);
void LABRDR(const int& file, const int& rec, labrec& buf, int& status);
void LABWT(const int& file, int& rec, const labrec& buf, int& status);
void LABCLS(const int& file);

// Tic file, read only (mode 1; any other mode gives -4).
struct ticrec;
void TICOPN(int& file, const char* cover, int length, const int& mode, const int& kind, int& status);
void TICREC(const int& file, int& n);
void TICRDR(const int& file, const int& rec, ticrec& buf, int& status);
void TICCLS(const int& file);

// Terminated-string twins: the open gives the handle (> 0) or the negative
// status; the readers give the status.
int arcopnC(const char* cover, int mode, int kind);
int arcrecC(int file);
int arcrdrC(int file, int rec, arcrec* buf);
void arcclsC(int file);
int labopnC(const char* cover, int mode, int kind);
int labrecC(int file);
int labrdrC(int file, int rec, labrec* buf);
void labclsC(int file);
int ticopnC(const char* cover, int mode, int kind);
int ticrecC(int file);
int ticrdrC(int file, int rec, ticrec* buf);
void ticclsC(int file);

// Point-coverage builder: COVCRE makes a new coverage (status -1 when the
// name exists or cannot be made) and makes it current; PUTPNT adds a label
// point to it; COVCLS writes its label file and ends it.
void COVCRE(const char* cover, int length, int& status);
void PUTPNT(const int& id, const double* xy);
void COVCLS(const char* cover, int length);
// Boundary and tic files from the extent of the arcs and label points:
// bnd holds the box (all 0 when there are no features), tic holds ntic
// tics (0 to 4) at the box's corners, in the order lower-left, upper-left,
// upper-right, lower-right. status -1 no coverage, -2 bad ntic, -3 a file
// that cannot be read or written.
void EXTCOV(const char* cover, int length, const int& ntic, int& status);
// The boundary box of a coverage; status -1 when there is no boundary file.
void BNDGET(const char* cover, int length, double* box, int& status);
int bndgetC(const char* cover, double* box);  // the status
// The tics of a coverage (id, x, y); empty when there is no tic file.
struct ticrec {
  int32_t id = 0;
  double x = 0.0;
  double y = 0.0;
};
std::vector<ticrec> tics_read(const char* cover, int length, int& status);
// Precision of a coverage: 1 single, 2 double, -1 no coverage.
void CTYPE(const char* cover, int length, int& type);

// Geometry helpers.
// Box (xmin, ymin, xmax, ymax) of n points given as x, y pairs; an empty
// list gives the empty box (+9.99e35, +9.99e35, -9.99e35, -9.99e35).
void BOXFND(const double* xy, const int& n, double* box);
// The same box for a line handed over as double-precision points.
void BOXFD2(const double* xy, const int& n, double* box);
// Densify: insert points evenly along every segment longer than dist so
// that no piece is longer than dist. Measures (one per point, may be null)
// are interpolated alongside. out must hold maxpts points (mout maxpts
// values). status -1 (nout 0) when the result would exceed maxpts or dist
// is not positive.
void ARCDEN(const double* xy, const float* m, const int& n, const double& dist, const int& maxpts,
            double* out, float* mout, int& nout, int& status);
// Weed points in place (Douglas-Peucker): a point stays when it lies
// farther than tolerance from the line through the points kept around it.
// The first and last points always stay. n is updated.
void DWEED(double* xy, int& n, const double& tolerance);
// The same choice of points, given as their numbers (from 1, in order) in
// `kept`, which holds n numbers; the points stay where they are.
void REDUCE(const double* xy, const int& n, const double& tolerance, int* kept, int& nkept);
// The common part of two boxes (xmin, ymin, xmax, ymax) into out: status 0
// when they overlap (edges touching count), 1 when they are apart (out
// unchanged).
void BOXINT(const double* a, const double* b, double* out, int& status);
// Build an arc record from a header arc (identifiers, nodes, polygons) and
// n points.
void NATWRT(const arcrec& header, const int& n, const double* xy, arcrec& out);
// The system's reason (an errno value) why the feature library's last write
// or close of a coverage, table or index file failed; 0 when none has.
int FeatWriteError();
// Forget it (at the start of a run).
void FeatWriteErrorReset();
