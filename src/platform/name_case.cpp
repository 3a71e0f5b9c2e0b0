/*
 * Trims the trailing dots and spaces, then upper-cases each UTF-16 unit outside the surrogate
 * range through the table it is given.
 */
#include "platform/name_case.hpp"

namespace vantry::platform {

std::u16string windows_name_key(std::u16string_view name, UpcaseUnit upcase) {
    if (name != u"." && name != u"..")
        while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.remove_suffix(1);
    std::u16string key(name);
    for (char16_t& unit : key)
        if (unit < 0xD800 || unit > 0xDFFF) unit = upcase(unit);
    return key;
}

}  // namespace vantry::platform
