// The format drivers known to the dispatcher, one accessor per format.
// An accessor returns nullptr while its format is not built in.
#pragma once
#include "image/image.h"

const img_driver* rlc_driver();
const img_driver* sunraster_driver();
const img_driver* erdas_driver();
const img_driver* grass_driver();  // src/image/grass
const img_driver* std_driver(int type);  // BIL, BIP, BSQ
const img_driver* udf_driver();
const img_driver* bmp_driver();
const img_driver* jfif_driver();          // table-driven formats, codes 1000 and up
const img_driver* tiff_driver();  // src/image/tiff
const img_driver* svf_driver();
const img_driver* lattice_driver();
