/*
 * Builds the per-user data folder path from XDG_DATA_HOME when it is absolute, else from the home
 * folder, which comes from HOME or, failing that, the user database.
 */
#include "platform/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "version.h"

namespace qm::platform {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    // No HOME (a service, a stripped environment): ask the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit, so a fixed 16384-byte buffer is used instead.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::string DefaultDataDir() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG rules require.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        base = WithoutTrailingSlash(HomeFolder()) + "/.local/share";
    }
    base = WithoutTrailingSlash(base);
    // A base of "/" is cleared so the result starts with one slash, not two.
    if (base == "/") base.clear();
    return base + "/" + qm::version::ProductName;
}

}  // namespace qm::platform
