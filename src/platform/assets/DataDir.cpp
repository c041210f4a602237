/*
 * Picks the data folder by trying places in order of precedence, the first match winning.
 */
#include "platform/assets/DataDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sonotouch {

namespace fs = std::filesystem;

std::string DataDir() {
    // Taken as given, without checking that the folder exists; an empty value counts as unset.
    if (const char* env = std::getenv("SONOTOUCH_DATA"); env != nullptr && *env != '\0') return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/x/bin/app this tries /opt/x, then /opt/x/share/sonotouch.
        for (const fs::path& candidate : {exe.parent_path().parent_path(), exe.parent_path().parent_path() / "share" / "sonotouch"}) {
            if (fs::exists(candidate / "scenes" / "Baseline_Cube.json")) return candidate.string();
        }
    }
    if (fs::exists(fs::path(SONOTOUCH_INSTALL_DATADIR) / "scenes")) return SONOTOUCH_INSTALL_DATADIR;
    // Last resort, returned unchecked.
    return fs::current_path().string();
}

} // namespace sonotouch
