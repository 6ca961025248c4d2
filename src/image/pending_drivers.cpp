// Formats whose drivers are not built in yet: their types are refused.
#include "image/drivers.h"

const img_driver* rlc_driver() { return nullptr; }
const img_driver* sunraster_driver() { return nullptr; }
const img_driver* erdas_driver() { return nullptr; }

const img_driver* udf_driver() { return nullptr; }
