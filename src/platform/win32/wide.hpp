#pragma once

#include <string>
#include <string_view>

namespace vantry::platform::win32 {

// UTF-8 to UTF-16 and back; ill-formed input becomes U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace vantry::platform::win32
