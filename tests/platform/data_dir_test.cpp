/*
 * Tests where DefaultDataDir puts the data folder, decided by XDG_DATA_HOME and HOME. Each case
 * sets or removes both variables through ScopedEnv, so the process environment is restored after
 * every case.
 */
#include "platform/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace qm::platform {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is saved before anything changes. This lets the destructor tell an unset
    // variable (old_ empty) from one set to an empty string, and restore whichever it was.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DefaultDataDir, FollowsTheXdgDataHomeRules) {
    struct Case {
        std::optional<std::string> xdg;
        std::string home;
        std::string expected;
    };
    // An absolute XDG_DATA_HOME is used with its trailing slash dropped. An unset, empty or
    // relative value falls back to HOME plus .local/share, again without a doubled slash.
    const Case cases[] = {
        {"/srv/data", "/home/ann", "/srv/data/Quillmoor"},
        {"/srv/data/", "/home/ann", "/srv/data/Quillmoor"},
        {std::nullopt, "/home/ann", "/home/ann/.local/share/Quillmoor"},
        {"", "/home/ann", "/home/ann/.local/share/Quillmoor"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/Quillmoor"},
        {std::nullopt, "/home/ann/", "/home/ann/.local/share/Quillmoor"},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DefaultDataDir(), c.expected) << "XDG_DATA_HOME=" << c.xdg.value_or("(unset)");
    }
}

// With HOME unset, the result must still be an absolute path ending in the usual suffix, with the
// home folder taken from the user database.
TEST(DefaultDataDir, WithoutHomeAsksTheUserDatabase) {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    std::string dir = DefaultDataDir();
    EXPECT_EQ(dir.front(), '/');
    EXPECT_TRUE(dir.ends_with("/.local/share/Quillmoor")) << dir;
}

}  // namespace
}  // namespace qm::platform
