#include "platform/engine/ModuleFile.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

// The program's own ELF header (the linker's symbol): a module must match its class,
// byte order and machine.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace engine {

namespace {

// How much of the notes is read; the module's own are a few hundred bytes.
constexpr std::uint64_t kMaxNotesBytes = 64 * 1024;

// Reads `size` bytes at `offset` of `fd`; false when the file has fewer.
bool readAt(int fd, std::uint64_t offset, void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The end of `count` entries of `size` bytes from `offset`, or none past 64 bits.
std::optional<std::uint64_t> extent(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    if (size != 0 && count > (UINT64_MAX - offset) / size) return std::nullopt;
    return offset + count * size;
}

std::string cutShort(std::uint64_t size, std::uint64_t needed) {
    return "cut short: " + std::to_string(size) + " bytes of at least " + std::to_string(needed);
}

// The stamp in the notes `notes`, each padded to `alignment` (4 or 8) bytes; none when
// they hold no stamp note.
std::optional<std::string> stampIn(const std::vector<char>& notes, std::size_t alignment) {
    std::size_t at = 0;
    const auto aligned = [alignment](std::size_t n) { return (n + alignment - 1) & ~(alignment - 1); };
    while (notes.size() - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes.data() + at, sizeof header);
        at += sizeof header;
        const std::size_t name = aligned(header.n_namesz), desc = aligned(header.n_descsz);
        if (name > notes.size() - at || desc > notes.size() - at - name) return std::nullopt;
        if (header.n_type == kStampNoteType && header.n_namesz == sizeof kStampNoteName &&
            std::memcmp(notes.data() + at, kStampNoteName, sizeof kStampNoteName) == 0)
            return std::string(notes.data() + at + name, header.n_descsz);
        at += name + desc;
    }
    return std::nullopt;
}

}  // namespace

ModuleFile::ModuleFile(const std::string& path) {
    const auto unreadable = [] { return errno == ENOENT ? "not there" : std::string("cannot be read: ") + std::strerror(errno); };
    // Anything but a regular file (a FIFO, a device, a folder) is refused before it is
    // opened; and the file opened is asked again, in case another took its place.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        openProblem_ = unreadable();
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        openProblem_ = "not a regular file";
        return;
    }
    // (Without waiting, should it be something else by now.)
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) openProblem_ = unreadable();
}

ModuleFile::~ModuleFile() {
    if (fd_ >= 0) ::close(fd_);
}

void* ModuleFile::load(int flags, std::string& error) {
    if (fd_ < 0) {
        error = openProblem_;
        return nullptr;
    }
    // The open file's own name: the loader opens the file it names, the one checked.
    const std::string name = "/proc/self/fd/" + std::to_string(fd_);
    void* module = ::dlopen(name.c_str(), flags);
    if (!module) {
        const char* why = ::dlerror();
        error = why ? why : "it does not load";
        return nullptr;
    }
    fd_ = -1;   // kept open: see load()
    return module;
}

std::optional<std::string> ModuleFile::problem(std::string_view programStamp) const {
    if (fd_ < 0) return openProblem_;
    const auto unreadable = [] { return std::string("cannot be read: ") + std::strerror(errno); };
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return unreadable();
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    const auto size = static_cast<std::uint64_t>(status.st_size);

    ElfW(Ehdr) header;
    if (size < 4 || !readAt(fd_, 0, &header, 4)) return "not an ELF file (" + std::to_string(size) + " bytes)";
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
    if (size < sizeof header || !readAt(fd_, 0, &header, sizeof header)) return cutShort(size, sizeof header);
    const ElfW(Ehdr)& own = __ehdr_start;
    if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || header.e_ident[EI_DATA] != own.e_ident[EI_DATA] ||
        header.e_machine != own.e_machine)
        return "built for another machine";
    if (header.e_type != ET_DYN) return "not a shared library";
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0) return "damaged: no program headers";

    // Every part the loader maps, and every section, the tables of program and section
    // headers too, lies inside the file.
    std::uint64_t needed = sizeof header;
    const auto headersEnd = extent(header.e_phoff, header.e_phnum, header.e_phentsize);
    if (!headersEnd) return "damaged: its program headers lie past any file";
    needed = std::max(needed, *headersEnd);
    if (header.e_shoff != 0) {
        const auto sectionsEnd = extent(header.e_shoff, header.e_shnum, header.e_shentsize);
        if (!sectionsEnd) return "damaged: its section headers lie past any file";
        needed = std::max(needed, *sectionsEnd);
    }
    if (needed > size) return cutShort(size, needed);
    std::vector<ElfW(Phdr)> parts(header.e_phnum);
    if (!readAt(fd_, header.e_phoff, parts.data(), parts.size() * sizeof(ElfW(Phdr)))) return cutShort(size, needed);
    for (const auto& part : parts) {
        const auto end = extent(part.p_offset, 1, part.p_filesz);
        if (!end) return "damaged: a part lies past any file";
        needed = std::max(needed, *end);
    }
    if (header.e_shoff != 0 && header.e_shnum > 0) {
        if (header.e_shentsize != sizeof(ElfW(Shdr))) return "damaged: its section headers are not ELF ones";
        std::vector<ElfW(Shdr)> sections(header.e_shnum);
        if (!readAt(fd_, header.e_shoff, sections.data(), sections.size() * sizeof(ElfW(Shdr))))
            return cutShort(size, needed);
        for (const auto& section : sections) {
            if (section.sh_type == SHT_NOBITS) continue;
            const auto end = extent(section.sh_offset, 1, section.sh_size);
            if (!end) return "damaged: a section lies past any file";
            needed = std::max(needed, *end);
        }
    }
    if (needed > size) return cutShort(size, needed);

    std::optional<std::string> stamp;
    for (const auto& part : parts) {
        if (part.p_type != PT_NOTE || part.p_filesz > kMaxNotesBytes) continue;
        std::vector<char> notes(part.p_filesz);
        if (!readAt(fd_, part.p_offset, notes.data(), notes.size())) return cutShort(size, needed);
        if ((stamp = stampIn(notes, part.p_align == 8 ? 8 : 4))) break;
    }
    if (!stamp) return "not a module of this app: it carries no engine stamp";
    if (*stamp != programStamp) {
        const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        const bool hex = stamp->size() == programStamp.size() && std::all_of(stamp->begin(), stamp->end(), isHex);
        return "of another build: its stamp " + (hex ? stamp->substr(0, 12) + "…" : std::string("(damaged)")) +
               " is not this program's " + std::string(programStamp.substr(0, 12)) + "…";
    }
    return std::nullopt;
}

std::optional<std::string> moduleFileProblem(const std::string& path, std::string_view programStamp) {
    return ModuleFile(path).problem(programStamp);
}

}  // namespace engine
