/*
 * Moves text in and out of the process as UTF-8. Output goes through a writer that re-encodes for
 * a Windows console and otherwise writes the bytes and flushes at once. The stream set-up has to
 * run before anything is printed. Arguments and environment values are read through the wide APIs
 * on Windows and converted; elsewhere they are taken as the bytes are.
 */
#include "main/output.hpp"

#ifndef _WIN32
#include <csignal>

#include "platform/folders.hpp"
#endif
#ifdef _WIN32
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>
// the C runtime's stream modes
#include <fcntl.h>
#include <io.h>

#include <string>
#endif

namespace vantry::cli {

void write_text(std::FILE* stream, std::string_view text) {
    if (text.empty()) return;
#ifdef _WIN32
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // Whatever stdio has buffered is flushed first, so the direct console write cannot
        // overtake text printed earlier through the stream.
        std::fflush(stream);
        // The conversion runs twice: first to learn the UTF-16 length, then into a buffer of
        // exactly that size.
        const int size =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            size);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#endif
    // Files and pipes, and every stream off Windows, get the bytes unchanged. They are flushed at
    // once, so the order stays the same as on the console path.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void prepare_output_streams() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace vantry::cli

namespace vantry::cli {

std::vector<std::string> process_arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> out;
    int count = 0;
    // The wide command line holds the program's path as its first entry, which the loop skips by
    // starting at 1.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return out;
    for (int i = 1; i < count; ++i) {
        // With -1 as the length, the size counts the terminating NUL, which is trimmed off below.
        // A failed conversion (size 0) still allocates one byte, so the trim yields an empty
        // string instead of underflowing.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
        text.resize(text.size() - 1);  // the terminating NUL
        out.push_back(std::move(text));
    }
    // The array is freed only after every entry has been copied into the output.
    LocalFree(wide);
    return out;
#else
    // This skips argv[0] when it is present; with argc 0 the range is empty.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
#endif
}

std::optional<std::string> environment_text(const char* name) {
#ifdef _WIN32
    // Each byte becomes one wide character, which is exact only for ASCII names.
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide_name.c_str());
    if (value == nullptr) return std::nullopt;
    const std::wstring_view text(value);
    // A high surrogate followed by a low one is a pair and is stepped over together. Any other
    // surrogate makes the value none, for example 0xDC00 alone or 0xD800 as the last unit.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    // An empty value is an empty string, not none, and skips a conversion whose size query would
    // return 0.
    if (text.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
#else
    return platform::env_text(name);
#endif
}

}  // namespace vantry::cli
