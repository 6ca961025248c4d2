// The built-in layer drivers, one line a source type: a new layer source
// adds its driver and a line here.
#include "layers/coverage_driver.h"
#include "layers/dispatch.h"
#include "layers/layer_table.h"
#include "layers/shp_driver.h"
#include "layers/zul_driver.h"

// Shape files, then coverages, then the database engine.
const int lyr_source_types[3] = {SOURCE_SHAPE, SOURCE_COVERAGE, SOURCE_ENGINE};

layer_driver* lyr_builtin_driver(int source_type) {
  switch (source_type) {
    case SOURCE_ENGINE: return &zul_driver();
    case SOURCE_SHAPE: return &shape_file_driver();
    case SOURCE_COVERAGE: return &coverage_driver();
    default: return nullptr;
  }
}
