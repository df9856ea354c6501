#pragma once
// The check of an engine module's file before the program loads it. Loading maps the
// file: a file cut short kills the process (SIGBUS) when a missing page is first
// touched, and a module of another build calls into a program whose classes it does not
// know. So the file is read first: a shared library for this machine, every part the
// loader maps inside the file, and the engine's stamp in its note, the same as the
// program's (a digest of the headers between the program and its modules, written into
// both at build time).

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The stamp's ELF note: its name and type; its content is the stamp's 64 hex digits.
inline constexpr char kStampNoteName[] = "Korvena";
inline constexpr unsigned kStampNoteType = 1;

// Why the module file at `path` cannot be loaded by a program whose stamp is
// `programStamp`: not there, not a regular file, unreadable, cut short, not an ELF
// shared library of this machine, without the stamp, or of another build. None when it
// can be loaded.
std::optional<std::string> moduleFileProblem(const std::string& path, std::string_view programStamp);

}  // namespace engine
