// Window records in scripts: sizes {kind, width, height}, placements
// {code, x, y, reference, anchor, dx, dy}, and records printed as {a, b}.
#pragma once
#include <initializer_list>

#include "display/canvas/input_loop.h"
#include "display_script.h"

namespace display_script {

Value record_value(std::initializer_list<long long> items);
display::window_size size_arg(const Args& a, size_t i);
display::window_placement placement_arg(const Args& a, size_t i);
Value size_value(const display::window_size& s);
Value placement_value(const display::window_placement& p);

}  // namespace display_script
