// Issuing a message of a literal text at one of the base library's levels.
#pragma once
#include <string_view>

#include "vkbase/messages.h"

inline void say(void (*level)(const char*, int, int), std::string_view text) {
  level(text.data(), static_cast<int>(text.size()), 0);
}
[[noreturn]] inline void say_fatal(std::string_view text) {
  FATAL(text.data(), static_cast<int>(text.size()), 0);
}
