#include "platform/console.hpp"

#include <windows.h>

#include <cstdio>

namespace vantry::platform {

bool has_standard_output() {
    return GetStdHandle(STD_OUTPUT_HANDLE) != nullptr;
}

bool attach_parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    // A GUI-subsystem program starts with its C streams bound to nothing: bind them to the
    // console just attached so that what is printed later reaches it.
    FILE* ignored = nullptr;
    freopen_s(&ignored, "CONOUT$", "w", stdout);
    freopen_s(&ignored, "CONOUT$", "w", stderr);
    return true;
}

}  // namespace vantry::platform
