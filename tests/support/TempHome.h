#pragma once
// A fresh temporary app home for one test: made on construction and set as the app
// home (the user defaults read it afresh; the keychain reads its file on every call);
// removed with everything in it on destruction, when the home goes back to the
// default choice.

#include <gtest/gtest.h>

#include <filesystem>

namespace kvntest {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// For TEST_F: every test of the suite runs in its own temporary home.
class TempHomeTest : public ::testing::Test {
protected:
    const std::filesystem::path& home() const { return home_.path(); }

private:
    TempHome home_;
};

}  // namespace kvntest
