// The launcher runs the app program beside its own file and nothing else: found through
// the system's link to the running program, else through the name it was started by
// (PATH searched as the shell did), always by an absolute path, never itself.

#include "app/launcher/AppProgram.h"
#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kvn::launcher::AppProgram;
using Text = std::optional<std::string>;   // a C string of the launcher's, or none

AppProgram locate(const Text& argv0, const Text& searchPath, const std::string& selfLink) {
    return kvn::launcher::findAppProgram(argv0 ? argv0->c_str() : nullptr, searchPath ? searchPath->c_str() : nullptr,
                                         selfLink);
}

class LauncherTest : public kvntest::TempHomeTest {
protected:
    void SetUp() override {
        root_ = fs::canonical(home());
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "plain");
        fs::create_directories(root_ / "nothing");
        executable(root_ / "bin" / "korvena");
        std::ofstream(root_ / "plain" / "korvena") << "not a program";   // not executable
        fs::create_symlink(root_ / "bin" / "korvena", root_ / "link");
    }
    static void executable(const fs::path& file) {
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    const fs::path& root() const { return root_; }
    // Where a system without /proc would have its link.
    std::string noLink() const { return (root_ / "no-proc" / "exe").string(); }

private:
    fs::path root_;
};

TEST_F(LauncherTest, TheAppIsFoundBesideTheLaunchersOwnFileByAnAbsolutePath) {
    const std::string app = (root() / "bin" / "korvena-app").string();
    const std::string bin = (root() / "bin").string();
    const std::string searched = (root() / "nothing").string() + ":" + (root() / "plain").string() + ":" + bin;
    const struct {
        const char* label;
        std::string selfLink;
        Text argv0;
        Text path;
    } cases[] = {
        // The system's link wins over whatever the launcher was called.
        {"the system's link", (root() / "link").string(), "korvena", "/nowhere"},
        // Without it, a bare name is looked for in PATH, skipping what is not a program.
        {"PATH searched", noLink(), "korvena", searched},
        // A name with a slash is the file itself, its links resolved.
        {"a path by its links", noLink(), (root() / "link").string(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = locate(c.argv0, c.path, c.selfLink);
        EXPECT_EQ(found.path, app) << c.label << ": " << found.problem;
    }
}

TEST_F(LauncherTest, WithoutTheSystemsWordANameItCannotPlaceIsRefused) {
    const std::string nothing = (root() / "nothing").string();
    const struct {
        const char* label;
        Text argv0;
        Text path;
        const char* says;
    } cases[] = {
        {"no name", "", "/usr/bin", "started without a name"},
        {"no name at all", std::nullopt, "/usr/bin", "started without a name"},
        {"not in PATH", "korvena", nothing, "korvena is not in PATH"},
        {"no PATH", "korvena", std::nullopt, "korvena is not in PATH"},
        // A plain file of that name is not what the shell ran.
        {"only a plain file", "korvena", (root() / "plain").string(), "korvena is not in PATH"},
        {"a path to nothing", (root() / "nothing" / "korvena").string(), std::nullopt, "cannot tell where this program is"},
    };
    for (const auto& c : cases) {
        const auto found = locate(c.argv0, c.path, noLink());
        EXPECT_TRUE(found.path.empty()) << c.label << ": " << found.path;
        EXPECT_NE(found.problem.find(c.says), std::string::npos) << c.label << ": " << found.problem;
        EXPECT_NE(found.problem.find("start it by its full path"), std::string::npos) << c.label;
    }
}

TEST_F(LauncherTest, AnAppProgramThatIsTheLauncherItselfIsRefused) {
    const fs::path launcher = root() / "bin" / "korvena";
    const fs::path app = root() / "bin" / "korvena-app";
    for (const char* kind : {"symbolic link", "hard link"}) {
        fs::remove(app);
        if (std::string(kind) == "hard link")
            fs::create_hard_link(launcher, app);
        else
            fs::create_symlink(launcher, app);
        for (const std::string& selfLink : {(root() / "link").string(), noLink()}) {
            const auto found = locate("korvena", (root() / "bin").string(), selfLink);
            EXPECT_TRUE(found.path.empty()) << kind << ": " << found.path;
            EXPECT_EQ(found.problem, app.string() + " is this launcher, not the app program") << kind;
        }
    }
}

// The program itself, copied into a folder whose korvena-app is the launcher again (a
// link to it, or another copy): it says so and ends, where it ran itself for ever.
TEST_F(LauncherTest, TheProgramEndsWhereItsAppProgramIsTheLauncher) {
    const fs::path folder = root() / "copied";
    fs::create_directories(folder);
    const fs::path launcher = folder / "korvena";
    const fs::path app = folder / "korvena-app";
    ASSERT_TRUE(fs::copy_file(KVN_APP_PROGRAM, launcher));
    for (const char* kind : {"link", "copy"}) {
        SCOPED_TRACE(kind);
        fs::remove(app);
        if (std::string(kind) == "link")
            fs::create_symlink(launcher, app);
        else
            ASSERT_TRUE(fs::copy_file(launcher, app));
        kvntest::ChildProcess program({launcher.string(), "--no-window", "--home", (root() / "app-home").string()},
                                      root() / "output.txt");
        ASSERT_TRUE(program.started()) << program.error();
        const auto status = program.waitForExit(60);   // a guard: it ends at once
        ASSERT_TRUE(status) << "still running (it runs itself again and again):\n" << program.output();
        ASSERT_TRUE(WIFEXITED(*status)) << kvntest::ChildProcess::describe(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_NE(program.output().find("korvena: " + app.string() + " is this launcher, not the app program"),
                  std::string::npos)
            << program.output();
    }
}

}  // namespace
