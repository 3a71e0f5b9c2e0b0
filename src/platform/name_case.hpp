#pragma once

#include <string>
#include <string_view>

namespace vantry::platform {

// Windows' own upper case of one UTF-16 unit that is no surrogate.
using UpcaseUnit = char16_t (*)(char16_t unit);

// The key under which Windows' file systems find a name (one path component, in UTF-16): the
// trailing dots and spaces that Windows drops when it opens a name left out ("." and ".." kept),
// and the letters upper-cased as NTFS folds them: one UTF-16 unit at a time through its table,
// which covers only the Basic Multilingual Plane. A letter written with a surrogate pair (Deseret,
// Osage, Adlam…) keeps its case there, so "𐐨" and "𐐀" are two files; `upcase` is given no
// surrogate. Two names are one entry there exactly when their keys are equal.
std::u16string windows_name_key(std::u16string_view name, UpcaseUnit upcase);

}  // namespace vantry::platform
