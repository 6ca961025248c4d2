// Table of the core forward and inverse routines by projection code.
#include "projection/core/core.h"

namespace {
struct Pair {
  CoreProjection forward;
  CoreProjection inverse;
};
// The array is indexed by the code itself, so slot 0 is a filler; slot 2 stays null because the
// state plane routines take an extra datum argument and don't fit CoreProjection.
const Pair table[21] = {
    {nullptr, nullptr}, {PF01Z0, PI01Z0}, {nullptr, nullptr}, {PF03Z0, PI03Z0}, {PF04Z0, PI04Z0},
    {PF05Z0, PI05Z0},   {PF06Z0, PI06Z0}, {PF07Z0, PI07Z0},   {PF08Z0, PI08Z0}, {PF09Z0, PI09Z0},
    {PF10Z0, PI10Z0},   {PF11Z0, PI11Z0}, {PF12Z0, PI12Z0},   {PF13Z0, PI13Z0}, {PF14Z0, PI14Z0},
    {PF15Z0, PI15Z0},   {PF16Z0, PI16Z0}, {PF17Z0, PI17Z0},   {PF18Z0, PI18Z0}, {PF19Z0, PI19Z0},
    {PF20Z0, PI20Z0},
};
}  // namespace

// Codes 0 and 21 fail the range test; code 2 passes it and yields the null entry.
CoreProjection core_forward(int code) { return code >= 1 && code <= 20 ? table[code].forward : nullptr; }
CoreProjection core_inverse(int code) { return code >= 1 && code <= 20 ? table[code].inverse : nullptr; }
