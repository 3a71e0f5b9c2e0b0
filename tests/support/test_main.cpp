#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.hpp"
#include "support/sandbox.hpp"
#include "support/test_os.hpp"

// Every test program runs sandboxed: a private root under the system's temporary folder holds
// the home, the XDG folders and every folder the program may write to.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    namespace fs = std::filesystem;
    const fs::path root =
        vantry::testing::make_unique_folder(fs::temp_directory_path(), "qel-vantry-test-");
    if (root.empty()) return 2;
    vantry::testing::sandbox_environment(root);
    int rc = RUN_ALL_TESTS();
    // The platform's own deletion: the standard library's can go round for ever on Windows over an
    // entry that is listed but can no longer be opened (a file deleted while held open).
    (void)vantry::platform::remove_tree(root);
    return rc;
}
