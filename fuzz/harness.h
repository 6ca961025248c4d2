// Shared frame of the fuzz targets: each input is written into a private
// scratch directory (one file, or the parts of a small container), the reader
// runs on it through its public entry, and the directory is emptied again.
// A fatal message ends the run through the exit handler, which throws back
// here instead of ending the process, so it counts as an answer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace fuzz {

namespace fs = std::filesystem;

// The scratch directory of this process (made on first use).
const fs::path& scratch();
// The directory of the current run, a new one inside scratch() for every
// run, so no reader can answer from what it kept of an earlier input.
const fs::path& here();

// Write the input as here()/name; its path.
std::string put(const uint8_t* data, size_t size, const std::string& name);

// Unpack a container into here(): one byte holding the number of parts,
// then per part one byte of name length, the name (a relative path of
// letters, digits, '.', '_', '-' and '/', no empty or ".." component), a
// 32-bit little-endian size and the bytes. Parts cut short end the list.
// The path of the first part, or "" when the container holds none.
std::string unpack(const uint8_t* data, size_t size);

// Run one reader in a fresh here(): messages are dropped, a fatal message
// returns here, and the run's directory is removed afterwards.
// FUZZ_MESSAGES set in the environment shows the messages.
void run(const std::function<void()>& reader);

}  // namespace fuzz
