// The check of an engine module's file before it is loaded: the module as built passes;
// a file cut short (which loading would map, and die of on its first missing page), one
// that is not an ELF shared library of this machine, one without the engine's stamp and
// one of another build are refused with the reason, without being loaded; and the file
// loaded is the file checked, whatever took its path since.

#include "platform/engine/EngineStamp.h"
#include "platform/engine/ModuleFile.h"
#include "platform/foundation/AppPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ModuleFileTest : public kvntest::TempHomeTest {
protected:
    static std::string module() {
        const auto bytes = fnd::AppPaths::readFile(KVN_WINDOW_MODULE);
        EXPECT_TRUE(bytes) << KVN_WINDOW_MODULE;
        return bytes.value_or("");
    }
    // A file of `bytes` in the home.
    fs::path fixture(const std::string& name, const std::string& bytes) const {
        const fs::path path = home() / name;
        EXPECT_TRUE(fnd::AppPaths::writeFileAtomically(path, bytes));
        return path;
    }
    static std::string problem(const fs::path& path, std::string_view stamp = KVN_ENGINE_STAMP) {
        return engine::moduleFileProblem(path.string(), stamp).value_or("(loads)");
    }
};

TEST_F(ModuleFileTest, TheModuleAsBuiltCarriesTheProgramsStamp) {
    EXPECT_EQ(problem(KVN_WINDOW_MODULE), "(loads)");
    EXPECT_EQ(problem(KVN_WEB_MODULE), "(loads)");
}

TEST_F(ModuleFileTest, ADamagedOrForeignFileIsRefusedWithTheReason) {
    const std::string built = module();
    ASSERT_GT(built.size(), 64 * 1024u);
    const auto patched = [&built](const std::function<void(std::string&)>& change) {
        std::string bytes = built;
        change(bytes);
        return bytes;
    };
    const std::string stamp = KVN_ENGINE_STAMP;
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;   // the start of the reason given
    };
    const std::vector<Case> cases = {
        {"cut to 4 KB", built.substr(0, 4096), "cut short: 4096 bytes of at least "},
        {"cut by its last byte", built.substr(0, built.size() - 1), "cut short: "},
        {"cut inside its header", built.substr(0, 40), "cut short: 40 bytes of at least 64"},
        {"empty", "", "not an ELF file (0 bytes)"},
        {"text", "#!/bin/sh\necho not a library\n", "not an ELF file"},
        {"another machine", patched([](std::string& b) { b[offsetof(ElfW(Ehdr), e_machine)] ^= 0x7f; }),
         "built for another machine"},
        {"an executable", patched([](std::string& b) { b[offsetof(ElfW(Ehdr), e_type)] = ET_EXEC; }),
         "not a shared library"},
        {"program headers past the end",
         patched([](std::string& b) {
             ElfW(Ehdr) header;
             std::memcpy(&header, b.data(), sizeof header);
             header.e_phoff = ~ElfW(Off){0} - 8;
             std::memcpy(b.data(), &header, sizeof header);
         }),
         "damaged: its program headers lie past any file"},
        {"another build's stamp",
         patched([&stamp](std::string& b) { b.replace(b.find(stamp), stamp.size(), std::string(64, 'f')); }),
         "of another build: its stamp ffffffffffff… is not this program's " + stamp.substr(0, 12)},
        {"a damaged stamp",
         patched([&stamp](std::string& b) { b.replace(b.find(stamp), stamp.size(), std::string(64, '\x1b')); }),
         "of another build: its stamp (damaged)"},
        {"no stamp",
         patched([&stamp](std::string& b) {
             b.replace(b.find(std::string("Korvena", sizeof "Korvena") + stamp), 7, "Another");
         }),
         "not a module of this app: it carries no engine stamp"},
    };
    for (const auto& c : cases) {
        const std::string reason = problem(fixture(std::string("libkorvena-window.so.") + c.name, c.bytes));
        EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << c.name << ": " << reason;
    }
}

TEST_F(ModuleFileTest, AModuleOfAnotherBuildOrNoneAtAllIsRefused) {
    EXPECT_EQ(problem(KVN_WINDOW_MODULE, std::string(64, '0')).substr(0, 16), "of another build");
    EXPECT_EQ(problem(home() / "libkorvena-web.so"), "not there");
    // A shared library of this machine, not one of the app's modules: the C library.
    Dl_info c{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::printf), &c), 0);
    EXPECT_EQ(problem(c.dli_fname), "not a module of this app: it carries no engine stamp");
}

// Only a regular file is opened: a FIFO (whose open waits for a writer for ever), a
// device, a folder, or a link to one of them, is refused at once; a link to the module
// loads as the module does.
TEST_F(ModuleFileTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
    const fs::path fifo = home() / "fifo.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(home() / "folder.so");
    fs::create_symlink(fifo, home() / "to-fifo.so");
    fs::create_symlink(KVN_WINDOW_MODULE, home() / "to-module.so");
    fs::create_symlink(home() / "gone.so", home() / "dangling.so");
    const struct {
        fs::path path;
        std::string problem;
    } cases[] = {
        {fifo, "not a regular file"},
        {home() / "to-fifo.so", "not a regular file"},
        {home() / "folder.so", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {home() / "dangling.so", "not there"},
        {home() / "to-module.so", "(loads)"},
        {KVN_WINDOW_MODULE, "(loads)"},
    };
    for (const auto& c : cases) {
        auto answer = std::async(std::launch::async, [&c] { return problem(c.path); });
        // A guard, not a delay: the check answers at once.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << c.path << ": the check waits";
            // A writer lets a waiting open of the FIFO go on.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            answer.wait();
            if (writer >= 0) ::close(writer);
            continue;
        }
        EXPECT_EQ(answer.get(), c.problem) << c.path;
    }
}

// A file put in the checked one's place before the load (a module of another build, or
// one cut short, would then run unchecked) is not what loads: the file opened for the
// check is. A module loaded later through a descriptor of its own is itself, not the
// first (the loader knows a module by its descriptor's name).
TEST_F(ModuleFileTest, TheFileLoadedIsTheFileChecked) {
    const fs::path path = home() / "libkorvena-web.so";
    fs::copy_file(KVN_FIRST_MODULE, path);
    engine::ModuleFile checked(path.string());
    ASSERT_EQ(checked.problem(KVN_ENGINE_STAMP).value_or("(loads)"), "(loads)");
    fs::copy_file(KVN_SECOND_MODULE, home() / "second.so");
    fs::rename(home() / "second.so", path);

    const auto nameOf = [](engine::ModuleFile& file) -> std::string {
        std::string error;
        void* module = file.load(RTLD_NOW | RTLD_LOCAL, error);
        if (!module) return "(not loaded: " + error + ")";
        const auto name = reinterpret_cast<const char* (*)()>(::dlsym(module, "kvnModuleName"));
        return name ? name() : "(no name)";
    };
    EXPECT_EQ(nameOf(checked), "first");
    engine::ModuleFile next(path.string());
    ASSERT_EQ(next.problem(KVN_ENGINE_STAMP).value_or("(loads)"), "(loads)");
    EXPECT_EQ(nameOf(next), "second");
}

}  // namespace
