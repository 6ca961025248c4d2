// Extended projection dispatcher: validates the systems, sets up the earth
// model and runs a projection's initialisation, forward or inverse routine.
#include "projection/extended/egctp.h"

void EGCTP(int& key, const double* in, const int& source_code, int& source_zone,
           const double* source_params, const int& source_unit, const int& source_spheroid,
           double* out, const int& target_code, const int& target_zone,
           const double* target_params, const int& target_unit, const int& target_spheroid,
           int& status) {
  (void)key; (void)in; (void)source_code; (void)source_zone; (void)source_params;
  (void)source_unit; (void)source_spheroid; (void)out; (void)target_code; (void)target_zone;
  (void)target_params; (void)target_unit; (void)target_spheroid;
  // Projections not yet available: report a failed initialisation.
  status = 12;
}
