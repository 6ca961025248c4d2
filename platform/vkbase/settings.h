// Settings of the host: environment variables and the product home.
#pragma once
#include <string>

// The value of an environment variable, or nullptr when it is not set.
const char* KEVO_getenv(const char* name);
// The product home: $QORHOME when set, else the folder above the running
// program's own folder (build/bin/.. in a build tree). Data files the
// programs ship (datum tables, templates, usage files) are under its share/.
std::string product_home();
// product_home() + "/share/" + relative.
std::string product_file(const std::string& relative);
