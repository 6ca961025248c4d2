// Environment variables in path names: "$NAME" and "${NAME}" replaced by
// their values from the product's settings.
#pragma once
#include <string>

// A copy of the path with every reference to a set variable replaced by its
// value. A reference to a variable that is not set stays as it stands, so
// that opening the name then fails on the name the user gave.
std::string sub_env(const std::string& path);
