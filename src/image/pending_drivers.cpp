// Formats whose drivers are not built in yet: their types are refused.
#include "image/drivers.h"





const img_driver* udf_driver() { return nullptr; }
