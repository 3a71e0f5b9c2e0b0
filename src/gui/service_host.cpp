/*
 * Reduces the built-in service address to its bare host for the window's texts.
 */
#include "gui/service_host.hpp"

#include <string_view>

#include "build_config.hpp"

namespace vantry::gui {

std::string service_host() {
    std::string_view url = build::service_url;
    if (auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("/:?#"));
    return std::string(url);
}

}  // namespace vantry::gui
