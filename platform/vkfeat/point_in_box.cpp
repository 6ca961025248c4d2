/*
 * Tests a point with inclusive comparisons; a NaN coordinate gives false.
 */
#include "vkfeat/point_in_box.h"

bool INBOX(const double& x, const double& y, const double* box) {
  return x >= box[0] && x <= box[2] && y >= box[1] && y <= box[3];
}
