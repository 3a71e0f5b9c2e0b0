#include "platform/console.hpp"

#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>
// the C runtime's stream modes
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/win32/wide.hpp"

namespace vantry::platform {

std::vector<std::string> process_arguments(int, char**) {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return out;
    for (int i = 1; i < count; ++i) out.push_back(win32::narrow(wide[i]));
    LocalFree(wide);
    return out;
}

void prepare_standard_streams() {
    // Only a stream the C runtime found a handle for has a mode to set.
    if (GetStdHandle(STD_OUTPUT_HANDLE) != nullptr) _setmode(_fileno(stdout), _O_BINARY);
    if (GetStdHandle(STD_ERROR_HANDLE) != nullptr) _setmode(_fileno(stderr), _O_BINARY);
}

namespace {

bool usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A console takes at most some tens of thousands of characters per call on older systems: long
// answers go in pieces, never splitting a surrogate pair.
void write_console(HANDLE console, std::wstring_view text) {
    constexpr std::size_t piece = 8192;
    while (!text.empty()) {
        std::size_t n = std::min(piece, text.size());
        if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        DWORD written = 0;
        if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(n), &written, nullptr) ||
            written == 0)
            return;
        text.remove_prefix(written);
    }
}

void write_file(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), n, &written, nullptr) || written == 0) return;
        bytes.remove_prefix(written);
    }
}

// Gives a standard stream the console's output buffer.
void bind_to_console(DWORD which) {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (usable(console)) SetStdHandle(which, console);
}

}  // namespace

void write_standard(StandardStream stream, std::string_view text) {
    if (text.empty()) return;
    HANDLE handle =
        GetStdHandle(stream == StandardStream::error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (!usable(handle)) return;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        write_console(handle, win32::widen(text));
    } else {
        write_file(handle, text);
    }
}

bool has_standard_output() {
    return GetStdHandle(STD_OUTPUT_HANDLE) != nullptr;
}

bool has_console() {
    // Fails, giving 0, when no console is attached; a console without a window counts too, since
    // a child sharing it shows none either. Wine 8 answers 0 always, so under Wine the tools
    // start without a window whatever console there is.
    DWORD id = 0;
    return GetConsoleProcessList(&id, 1) != 0;
}

bool attach_parent_console() {
    const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    // Access denied: the process has a console already (Wine gives one to a GUI program that a
    // console program starts). It is not counted as attached, so that the uninstall entry still
    // asks before removing anything, but what is printed reaches it all the same.
    if (!attached && GetLastError() != ERROR_ACCESS_DENIED) return false;
    // A GUI-subsystem program starts with its standard streams bound to nothing: bind them to the
    // console, the handles for this layer's writes and the C streams for whatever else prints.
    for (const auto& [which, stream] :
         {std::pair{STD_OUTPUT_HANDLE, stdout}, std::pair{STD_ERROR_HANDLE, stderr}}) {
        if (usable(GetStdHandle(which))) continue;  // redirected: it stays so
        bind_to_console(which);
        FILE* ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stream);
    }
    return attached;
}

}  // namespace vantry::platform
