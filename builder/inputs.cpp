/*
 * Stops a build whose output would replace one of its inputs or land in a folder it packs,
 * comparing files by identity instead of by spelling.
 */
#include "builder/inputs.h"

#include "builder/package.h"

namespace setupkit {

namespace fs = std::filesystem;

bool LiesInside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    // Resolves links and ".." as far as the path exists, so that the climb below follows real
    // parents.
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) p = fs::absolute(path, ec).lexically_normal();
    // Each existing folder above it, by device and inode (file index on Windows).
    for (;;) {
        // A part that does not exist yet only sets the error code and counts as no match.
        if (fs::equivalent(p, folder, ec)) return true;
        fs::path up = p.parent_path();
        // The root is its own parent, which ends the climb.
        if (up.empty() || up == p) return false;
        p = up;
    }
}

void CheckOutputPath(const fs::path& output, const BuildInputs& inputs) {
    std::string named = "the output '" + output.u8string() + "'";
    std::error_code ec;
    for (const auto& f : inputs.files)
        if (fs::equivalent(output, f, ec)) {
            // Only words the message: a link or another spelling is named as such.
            bool sameName = fs::absolute(output, ec).lexically_normal() == fs::absolute(f, ec).lexically_normal();
            throw BuildError(named + " is " + (sameName ? "" : "'" + f.u8string() + "' under another name, ") +
                             "a file this build reads; write the setup elsewhere");
        }
    for (const auto& d : inputs.folders)
        if (LiesInside(output, d))
            throw BuildError(named + " lies inside '" + d.u8string() +
                             "', a folder this build packs, so the next build would pack it too; write the setup elsewhere");
}

}  // namespace setupkit
