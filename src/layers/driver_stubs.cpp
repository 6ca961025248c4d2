// Stand-ins for the shape-file and engine drivers, not built yet: they know
// no source, so every definition of such a layer answers "not found".
#include "layers/layer_table.h"

int zul_source_exists(const char*) { return -2; }
int zul_has_feature_type(const char*, int) { return -2; }
int zul_server_name(char* out, int size) {
  if (size > 0) out[0] = '\0';
  return 0;
}
int zul_get_mode(const layer_record&) { return 0; }
