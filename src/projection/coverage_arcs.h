// Projecting the arcs of a coverage into a new coverage through the display
// projection, with their arc attribute records.
#pragma once
#include <vector>

#include "vkfeat/coverage.h"
#include "vkfeat/tables.h"

// Working limits: points of a densified arc, points of an output arc.
constexpr int PRJCVA_MAXPTS = 5000;
constexpr int PRJCVA_ARCPTS = 500;

// The arc attribute tables of a projection run: handles of the input and
// output tables (0 when not open), the LENGTH item in both layouts and the
// output table's internal-number item.
struct PrjAat {
  int in_table = 0;
  int out_table = 0;
  int in_reclen = 0;
  int out_reclen = 0;
  tavitm length_in;
  tavitm length_out;
  tavitm number;
};
extern PrjAat prjaat;

// Project the next arc of infile into outfile. meas1 is the first measure
// file (a record file, -1 when none), meas2 the second measure argument;
// extent receives the box of the projected points. status 0; -1 when some
// point failed to project (the pieces that did are written); -2 when no arc
// can be read; 1 to 8 a configuration error of the display projection.
void PRJCVA(const int& infile, const int& outfile, const int& meas1, const int& meas2, double* extent,
            int& status);
// Write the gathered points of `arc` (its header and points) as output arcs
// of up to 500 points, numbered from the run's output arc counter `outrec`
// (incremented before each arc), with one measure per point.
void PRJCVW(const int& outfile, const int& meas1, const int& meas2, const arcrec& arc, int& outrec,
            const std::vector<float>& measures);
// Start a projection run: the output arc counter goes back to 0.
void prjcva_start();

// Open the input coverage's arc attribute table and define the output
// coverage's; status 0, -1 no input table, -2 the output table cannot be
// defined or has no internal-number item.
void PRJAAT(const char* incov, int inlen, const char* outcov, int outlen, int& status);
// Copy input record inrec into output record outrec (nothing when no input
// table is open).
void PRJAAR(const int& inrec, const int& outrec);
// Close both tables.
void PRJAAC();
