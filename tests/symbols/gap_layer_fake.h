// A small stand-in for the layer manager's shape cache, its shading start
// and segment joiner, and the growable lists, registered into the gap
// routines' call table for the tests and the benchmark.
#pragma once
#include <map>
#include <vector>

namespace gapfake {

// Layer features by number: one point stream each (x, y pairs; islands
// entered from the first point and left back to it).
std::map<int, std::vector<double>>& features();
// Separations LGPSTA was started with, in order.
std::vector<double>& starts();
// Largest number of elements a list may hold (0 = no limit); a put beyond
// it fails.
void set_list_limit(int elements);
// Register the stand-ins; clears the features, the starts and the limit.
void install();
// Every segment of a started polygon, as LGPNXT joins them (u1, u2, v).
std::vector<std::vector<double>> segments(int feature, double width, double separation, double angle,
                                          double offset);
// The same from GAPNXT itself, unjoined.
std::vector<std::vector<double>> raw_segments(int feature, double separation, double angle, double offset);

}  // namespace gapfake
