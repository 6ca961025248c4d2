// Helpers shared by the GRASS-format files: line reading with a length
// bound, an owning file stream, element directories and growth of vectors
// that ends the run when memory is exhausted.
#pragma once
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// Read one line (without its line feed): 1 read, 0 longer than `max`
// characters (the rest of the line is passed over and `line` holds the first
// `max`), -1 at the end of the file.
int grass_line_read(std::FILE* f, std::string& line, size_t max);

struct grass_file {
  std::FILE* f = nullptr;
  grass_file(const char* path, const char* mode);
  ~grass_file();
  grass_file(const grass_file&) = delete;
  grass_file& operator=(const grass_file&) = delete;
  int close();  // fclose result, -1 when not open
};

// Make {location}/{mapset}/{element} when the mapset directory exists:
// 1 when the directory is there afterwards, else -1.
int grass_element_make(const char* element, const char* mapset);

[[noreturn]] void grass_out_of_memory(const char* which);

template <class T>
void grass_push(std::vector<T>& v, T value) {
  try {
    v.push_back(std::move(value));
  } catch (const std::bad_alloc&) {
    grass_out_of_memory("G_realloc: out of memory");
  }
}

template <class T>
void grass_resize(std::vector<T>& v, size_t n, const T& fill = T{}) {
  try {
    v.resize(n, fill);
  } catch (const std::bad_alloc&) {
    grass_out_of_memory("G_realloc: out of memory");
  } catch (const std::length_error&) {
    grass_out_of_memory("G_realloc: out of memory");
  }
}
