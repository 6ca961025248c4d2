// Whether a point lies within a box (xmin, ymin, xmax, ymax), edges included.
#pragma once

bool INBOX(const double& x, const double& y, const double* box);
