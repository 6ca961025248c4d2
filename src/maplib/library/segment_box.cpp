// Segment against box by outcode clipping: the test the box selection and
// the route visibility test use for each segment of a line.
#include "maplib/library/selection.h"

namespace {
int outcode(double x, double y, const double* box) {
  int code = 0;
  if (x > box[2])
    code = 2;
  else if (x < box[0])
    code = 1;
  if (y > box[3])
    code += 8;
  else if (y < box[1])
    code += 4;
  return code;
}
}  // namespace

void SEGBOX(const double* p1, const double* p2, const double* box, int& meets) {
  double x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
  // Each pass moves one end onto an edge line, so a handful of passes decide.
  for (int pass = 0; pass < 16; ++pass) {
    int c1 = outcode(x1, y1, box), c2 = outcode(x2, y2, box);
    if (c1 == 0 && c2 == 0) {
      meets = 1;
      return;
    }
    if (c1 & c2) {
      meets = 0;
      return;
    }
    bool first = c1 != 0;
    int c = first ? c1 : c2;
    double& x = first ? x1 : x2;
    double& y = first ? y1 : y2;
    double xo = first ? x2 : x1, yo = first ? y2 : y1;
    if (c & 3) {
      double edge = (c & 1) ? box[0] : box[2];
      y += (yo - y) * (edge - x) / (xo - x);
      x = edge;
    } else {
      double edge = (c & 4) ? box[1] : box[3];
      x += (edge - y) * (xo - x) / (yo - y);
      y = edge;
    }
  }
  meets = 0;
}
