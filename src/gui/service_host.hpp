#pragma once

#include <string_view>

#include "build_config.hpp"

namespace vantry::gui {

// The name of the maker's service host the window's texts show: the host of the built-in base
// address, whatever address this run was given.
constexpr std::string_view service_host() {
    std::string_view url = build::service_url;
    if (auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    return url.substr(0, url.find_first_of("/:"));
}

}  // namespace vantry::gui
