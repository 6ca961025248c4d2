// The area covered by the text of an annotation placed along its own line.
#pragma once
#include <vector>

struct annrec;

// The closed outline around the placed text of one annotation record: every
// level (level 0) or only the given level (1-based). `gap` widens the
// outline on every side. The outline's n points go to `points` as (x, y)
// pairs, sized to what was placed; `box` receives min x, min y, max x,
// max y (all 0 with n = 0 when nothing is placed). The current text symbol
// and alignment are the same afterwards.
void ANNCPL(const annrec& rec, const double& gap, const int& level, int& n, std::vector<double>& points,
            double* box);
