#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/sandbox.hpp"

// Every test program runs sandboxed: a private root under the system's temporary folder holds
// the home, the XDG folders and every folder the program may write to.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "qel-vantry-test-XXXXXX").string();
    const char* made = ::mkdtemp(templ.data());
    if (made == nullptr) return 2;
    fs::path root = made;
    vantry::testing::sandbox_environment(root);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
