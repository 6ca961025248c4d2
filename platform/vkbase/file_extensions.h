// File-name extensions of the base library (terminated strings): the
// extension of a path's last component, and a path with an extension added.
#pragma once

// The extension of the last component of `path`, the dot included (".exe"),
// into `out` (at least 256 bytes); "" when the component has none. A leading
// dot (".profile") does not start an extension.
void eextsnC(const char* path, char* out);
// `path` with `extension` appended into `out` (at least 256 bytes; longer
// results are cut); a dot is put between them when `extension` has none.
void eextndC(const char* path, const char* extension, char* out);
