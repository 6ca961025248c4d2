// Stand-ins for the shape-file driver, not built yet: it knows no source,
// so every definition of such a layer answers "not found".
#include "layers/layer_table.h"

int shp_init() { return 0; }
void shp_term() {}
int shp_source_exists(const char*) { return -2; }
int shp_has_feature_type(const char*, int) { return -2; }
