/*
 * Tests that each Error and IndexError value reads as the expected user-facing message. It also
 * checks that I/O errors read as the system's text followed by "(os error N)", whether they are
 * built from a raw system code or from a standard library error_code, with the path in front when
 * wrapped in Error::io.
 */
#include "error.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/sandbox.hpp"

namespace vantry {
namespace {

// The refused variant shows only its own text, and custom text passes through unchanged.
// IoError::other carries its text without a code suffix.
TEST(Error, EachVariantReadsAsItsMessage) {
    struct Case {
        Error error;
        std::string text;
    };
    const Case cases[] = {
        {Error::unreachable("timed out"), "the vantry's service can't be reached: timed out"},
        {Error::bad_answer("404 Not Found"),
         "the vantry's service answered wrongly: 404 Not Found"},
        {Error::set_up("icacls failed"), "setting up: icacls failed"},
        {Error::bad_index(IndexError::SignatureMismatch{}),
         "the index does not match its signature"},
        {Error::refused({RefusalReason::too_many, "Slow down."}), "Slow down."},
        {Error::no_product("xyz"), "no product called xyz"},
        {Error::custom("as it is"), "as it is"},
        {Error::archive("bad entry"), "the archive can't be unpacked: bad entry"},
        {Error::no_index(), "the vantry has not read the index yet"},
        {Error::no_formats(), "choose CLAP, VST3 or both"},
        {Error::io(IoError::other("early end"), "C:\\x\\state.json"),
         "C:\\x\\state.json: early end"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

// System texts differ by platform, so each branch checks the text its own system gives for its
// code.
TEST(Error, IoCarriesTheSystemTextAndCode) {
#ifdef _WIN32
    auto e = Error::io(IoError::from_code(5), "C:\\x\\state.json");  // ERROR_ACCESS_DENIED
    EXPECT_EQ(e.message(), "C:\\x\\state.json: Access denied. (os error 5)");
#else
    auto e = Error::io(IoError::from_code(13), "/home/state.json");
    EXPECT_EQ(e.message(), "/home/state.json: Permission denied (os error 13)");
#endif
}

// Making, renaming and deleting through the standard library: whatever category its error code
// has, the text is the system's message with the code.
TEST(Error, IoFromTheStandardLibraryCarriesTheSystemTextAndCode) {
    namespace fs = std::filesystem;
    testing::TempDir dir;
    const fs::path root = dir.path();
    testing::write_file(root / "file", "a file where a folder belongs");
    std::error_code ec;
    // Asking for a folder below a regular file forces a real failure from the standard library,
    // giving an error_code of whatever category it uses.
    fs::create_directories(root / "file" / "below", ec);
    ASSERT_TRUE(ec);
    const auto text = IoError::from_error_code(ec).text();
    // The pattern allows only text without parentheses, ending in a space and "(os error N)". It
    // checks the shape rather than the exact wording, since the wording varies by system.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"([^()]+ \(os error [0-9]+\))"))) << text;
    // These portable codes come from the generic category, so the conversion must also give system
    // text and a number for them.
    for (auto code : {std::errc::not_a_directory, std::errc::no_such_file_or_directory,
                      std::errc::permission_denied, std::errc::directory_not_empty}) {
        const auto other = IoError::from_error_code(std::make_error_code(code)).text();
        EXPECT_TRUE(std::regex_match(other, std::regex(R"([^()]+ \(os error [0-9]+\))"))) << other;
    }
}

TEST(IndexError, Texts) {
    EXPECT_EQ(IndexError(IndexError::SignatureUnreadable{"x"}).message(),
              "the index's signature can't be read: x");
    EXPECT_EQ(IndexError(IndexError::UntrustedKey{}).message(),
              "the index is signed by a key this vantry does not trust");
    EXPECT_EQ(IndexError(IndexError::Unreadable{"y"}).message(), "the index can't be read: y");
    EXPECT_EQ(IndexError(IndexError::WrongFormat{2}).message(),
              "the index's format is 2; this vantry reads 1");
    // The larger number must appear in full in the message.
    EXPECT_EQ(IndexError(IndexError::Older{4, 18446744073709551615ull}).message(),
              "the index is older (4) than the last one accepted (18446744073709551615)");
    EXPECT_EQ(IndexError(IndexError::Invalid{"z"}).message(), "the index is invalid: z");
}

}  // namespace
}  // namespace vantry
