/*
 * Turns a pause in seconds into a Sleep in milliseconds; zero or less returns at once.
 */
#include "vkbase/command_wait.h"

#include "win32/win32.h"

void CMDTIM(const char*, int, const int& seconds) {
  if (seconds > 0) Sleep(static_cast<DWORD>(seconds) * 1000u);
}
