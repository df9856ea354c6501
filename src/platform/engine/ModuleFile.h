#pragma once
// The check of an engine module's file before the program loads it. Loading maps the
// file: a file cut short kills the process (SIGBUS) when a missing page is first
// touched, and a module of another build calls into a program whose classes it does not
// know. So the file is read first: a shared library for this machine, every part the
// loader maps inside the file, and the engine's stamp in its note, the same as the
// program's (a digest of the headers between the program and its modules, written into
// both at build time). The file checked is the one loaded: it is opened once, checked
// through its descriptor and loaded through it, whatever takes its path meanwhile.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The stamp's ELF note: its name and type; its content is the stamp's 64 hex digits.
inline constexpr char kStampNoteName[] = "Korvena";
inline constexpr unsigned kStampNoteType = 1;

// A module's file, opened for its check and its load (anything but a regular file is
// passed over unopened: opening a FIFO waits for a writer, a device may wait too).
class ModuleFile {
public:
    explicit ModuleFile(const std::string& path);
    ~ModuleFile();
    ModuleFile(const ModuleFile&) = delete;
    ModuleFile& operator=(const ModuleFile&) = delete;

    // Why the file cannot be loaded by a program whose stamp is `programStamp`: not
    // there, not a regular file, unreadable, cut short, not an ELF shared library of this
    // machine, without the stamp, or of another build. None when it can be loaded.
    std::optional<std::string> problem(std::string_view programStamp) const;
    // Loads the file opened (with dlopen's `flags`), not whatever has its path now: its
    // handle, or null with the loader's `error`. The loader knows a module loaded by the
    // name of its descriptor, so that descriptor stays open to the end of the process
    // (another file opened under the same number would be taken for the module).
    void* load(int flags, std::string& error);

private:
    int fd_ = -1;
    std::string openProblem_;   // why it was not opened
};

// ModuleFile(path).problem(programStamp).
std::optional<std::string> moduleFileProblem(const std::string& path, std::string_view programStamp);

}  // namespace engine
