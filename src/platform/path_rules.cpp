/*
 * Compares paths without touching the file system. Both are split into lexically normal
 * components, with the empty one a trailing separator leaves dropped so that "a/b/" equals "a/b",
 * and the components are matched pairwise by same_name.
 */
#include "platform/path_rules.hpp"

#include <system_error>
#include <vector>

namespace vantry::platform {
namespace fs = std::filesystem;

namespace {

// The components of a lexically normal path, without the empty one a trailing separator leaves.
std::vector<fs::path> components(const fs::path& path) {
    std::vector<fs::path> out;
    for (const auto& part : path.lexically_normal())
        if (!part.empty()) out.push_back(part);
    return out;
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
    auto pa = components(a);
    auto pb = components(b);
    if (pa.size() != pb.size()) return false;
    for (size_t i = 0; i < pa.size(); ++i)
        if (!same_name(pa[i], pb[i])) return false;
    return true;
}

bool path_is_below(const fs::path& path, const fs::path& folder) {
    auto p = components(path);
    auto f = components(folder);
    // Equal lengths fail, so a folder is not below itself: "a/b" is below "a" but not below "a/b".
    if (p.size() <= f.size()) return false;
    for (size_t i = 0; i < f.size(); ++i)
        if (!same_name(p[i], f[i])) return false;
    return true;
}

}  // namespace vantry::platform
