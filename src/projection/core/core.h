// The core projection routines, codes 1 to 20: PFnnZ0 forward (geographic
// radians to metres) and PInnZ0 inverse, each with its own cache keyed by
// the caller's initialisation key.
#pragma once

// key: in/out initialisation key; zone: in (UTM may derive it); params: the
// 15 projection parameters; projected: x, y in metres; geographic:
// longitude, latitude in radians; status: 0 on success.
using CoreProjection = void (*)(int& key, int& zone, const double* params, double* projected,
                                double* geographic, int& status);

#define CORE_DECLARE(nn)                                                                       \
  void PF##nn##Z0(int& key, int& zone, const double* params, double* projected, double* geographic, \
                  int& status);                                                                \
  void PI##nn##Z0(int& key, int& zone, const double* params, double* projected, double* geographic, \
                  int& status);

CORE_DECLARE(01)
CORE_DECLARE(03)
CORE_DECLARE(04)
CORE_DECLARE(05)
CORE_DECLARE(06)
CORE_DECLARE(07)
CORE_DECLARE(08)
CORE_DECLARE(09)
CORE_DECLARE(10)
CORE_DECLARE(11)
CORE_DECLARE(12)
CORE_DECLARE(13)
CORE_DECLARE(14)
CORE_DECLARE(15)
CORE_DECLARE(16)
CORE_DECLARE(17)
CORE_DECLARE(18)
CORE_DECLARE(19)
CORE_DECLARE(20)
#undef CORE_DECLARE

// State plane (code 2) takes the side's datum code before the status.
void PF02Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& datum, int& status);
void PI02Z0(int& key, int& zone, const double* params, double* projected, double* geographic,
            int& datum, int& status);

// Forward and inverse routine of a core code 1..20 other than 2 (nullptr
// otherwise).
CoreProjection core_forward(int code);
CoreProjection core_inverse(int code);
