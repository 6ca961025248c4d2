// KERNEL32 of the in-memory window system: the last error and its texts,
// local and global memory, modules, the version and the virtual clock.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "win32/internal.h"
#include "win32/win32_testing.h"

namespace w32 {

// Answers basic system calls from one shared State object, created on first use, which the menu
// and message code reads and changes too. Calls that can be told to fail ask failing() first and
// otherwise do their work on the host's own heap and on a clock held in memory. Calls built on
// others, such as GlobalAlloc on LocalAlloc, also meet a failure armed for the inner one. Errors
// end up in the shared last error, which GetLastError reads back.
State& state() {
  static State s;
  return s;
}

// The counter moves before it is returned, so menus, icons and accelerator tables draw distinct
// values from one sequence, 4 apart.
std::uintptr_t new_handle() { return state().next_handle += 4; }

// Works once per arming: the stored code becomes the last error, then the entry goes, so the next
// call of that function runs normally.
bool failing(const char* function) {
  auto& f = state().fail_next;
  auto it = f.find(function);
  if (it == f.end()) return false;
  state().last_error = it->second;
  f.erase(it);
  return true;
}

// Changes ASCII letters only, whatever the locale; class and module names are compared in this
// form.
std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::string text_of(const char* s) { return s ? std::string(s) : std::string(); }

namespace {
// The module handles: the program itself and the host's resource library.
HMODULE program_module() { return handle_of<HMODULE>(0x400000); }
HMODULE resource_module() { return handle_of<HMODULE>(0x500000); }
}  // namespace

bool is_resource_module(HINSTANCE instance) { return instance == resource_module(); }

}  // namespace w32

using namespace w32;

DWORD GetLastError() { return state().last_error; }
// Successful calls such as LocalAlloc leave the code as it was, so read it only right after a
// failure.
void SetLastError(DWORD code) { state().last_error = code; }

namespace {
const std::map<DWORD, const char*>& system_texts() {
  static const std::map<DWORD, const char*> t = {
      {ERROR_SUCCESS, "The operation completed successfully."},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
      {ERROR_INVALID_HANDLE, "The handle is invalid."},
      {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
      {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
      {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
      {ERROR_INVALID_MENU_HANDLE, "Invalid menu handle."},
      {ERROR_INVALID_CURSOR_HANDLE, "Invalid cursor handle."},
      {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class."},
      {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
      {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
  };
  return t;
}

// Breaks a text into lines of at most `width` characters at blanks.
std::string break_lines(const std::string& text, unsigned width) {
  // Width 0 means no wrapping: the text stays whole and gets one line end.
  if (width == 0) return text + "\r\n";
  std::string out, line, word;
  // Adds the pending word, first closing the line if a blank and the word would pass the width.
  // With width 15, "Invalid window" takes 14 characters and "handle." would make 22, so it starts
  // a new line. A word longer than the width is not split.
  auto flush_word = [&] {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\r\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ') {
      // The test for an empty word makes a run of blanks count as one.
      if (!word.empty()) flush_word();
    } else {
      word += c;
    }
  }
  // The last word has no blank after it and must be added here.
  if (!word.empty()) flush_word();
  return out + line + "\r\n";
}
}  // namespace

// Returns the length without the terminator, or 0 on failure.
DWORD FormatMessage(DWORD flags, const void*, DWORD code, DWORD, char* buffer, DWORD size,
                    void*) {
  if (failing("FormatMessage")) return 0;
  auto it = system_texts().find(code);
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || it == system_texts().end())
    return fail<DWORD>(ERROR_MR_MID_NOT_FOUND, 0);
  std::string text = break_lines(it->second, flags & FORMAT_MESSAGE_MAX_WIDTH_MASK);
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // `buffer` is the address of a pointer that receives local memory;
    // `size` is the least number of characters to allocate.
    std::size_t n = std::max<std::size_t>(text.size() + 1, size);
    // The caller owns this block and releases it with LocalFree.
    char* mem = static_cast<char*>(LocalAlloc(LMEM_FIXED, n));
    if (!mem) return 0;
    std::memcpy(mem, text.c_str(), text.size() + 1);
    *reinterpret_cast<char**>(buffer) = mem;
  } else {
    // The terminator needs room too: "The handle is invalid." is 22 characters, 24 with its line
    // end, so `size` must be at least 25.
    if (!buffer || size <= text.size()) return fail<DWORD>(ERROR_INVALID_PARAMETER, 0);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
  }
  return static_cast<DWORD>(text.size());
}

// A request for 0 bytes takes 1, since malloc(0) may return null and null here has to mean
// failure.
HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
  if (failing("LocalAlloc")) return nullptr;
  void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                    : std::malloc(bytes ? bytes : 1);
  if (!p) state().last_error = ERROR_NOT_ENOUGH_MEMORY;
  return p;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

// The flags are ignored and the memory is always zeroed. The handle is the block's address, which
// is why GlobalLock can hand it straight back.
HANDLE GlobalAlloc(UINT, std::size_t bytes) {
  if (failing("GlobalAlloc")) return nullptr;
  return LocalAlloc(LMEM_ZEROINIT, bytes);
}
void* GlobalLock(HANDLE memory) { return memory; }
BOOL GlobalUnlock(HANDLE) { return TRUE; }
HANDLE GlobalFree(HANDLE memory) { return LocalFree(memory); }

HMODULE GetModuleHandle(const char* name) {
  if (failing("GetModuleHandle")) return nullptr;
  if (!name) return program_module();
  std::string n = lower(name);
  if (n == "vkqorres" || n == "vkqorres.dll") return resource_module();
  return fail<HMODULE>(126 /* module not found */, nullptr);
}

// A null name must not reach GetModuleHandle as null, which would answer with the program's own
// module.
HMODULE LoadLibrary(const char* name) {
  if (failing("LoadLibrary")) return nullptr;
  return GetModuleHandle(name ? name : "");
}

namespace {
// The version reported: Windows NT 4.0 unless a test sets another.
DWORD version_platform = VER_PLATFORM_WIN32_NT, version_major = 4, version_minor = 0;
}  // namespace

void win32_set_version(DWORD platform, DWORD major, DWORD minor) {
  version_platform = platform;
  version_major = major;
  version_minor = minor;
}

// The caller must fill in dwOSVersionInfoSize first; any other size is refused and nothing is
// written.
BOOL GetVersionEx(OSVERSIONINFO* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO))
    return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  info->dwPlatformId = version_platform;
  info->dwMajorVersion = version_major;
  info->dwMinorVersion = version_minor;
  info->dwBuildNumber = 1381;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

DWORD GetTickCount() { return state().clock; }

// Returns at once. Timers that fall due meanwhile are posted only when the program next asks for a
// message and none is ready.
void Sleep(DWORD ms) { state().clock += ms; }

// The product is formed in 64 bits so that it can't overflow. 7 * 3 / 2 gives (21 + 1) / 2 = 11,
// and -7 * 3 / 2 gives -11. A zero denominator returns -1.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long p = static_cast<long long>(number) * numerator;
  long long q = denominator;
  // Rounded half away from zero.
  long long r = (p >= 0) == (q > 0) ? (std::llabs(p) + std::llabs(q) / 2) / std::llabs(q)
                                    : -((std::llabs(p) + std::llabs(q) / 2) / std::llabs(q));
  return static_cast<int>(r);
}

BOOL MessageBeep(UINT) { return TRUE; }

BOOL WinHelp(HWND, const char* file, UINT command, UINT_PTR) {
  std::fprintf(stderr, "help \"%s\" command %u\n", file ? file : "", command);
  return TRUE;
}
