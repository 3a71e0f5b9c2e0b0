#include "json/write.hpp"

namespace vantry::json {

namespace {

constexpr auto replace = nlohmann::json::error_handler_t::replace;

}  // namespace

// With the replace handler, dump() has nothing left to throw for.
std::string pretty(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', false, replace);
}
std::string pretty(const nlohmann::json& value) {
    return value.dump(2, ' ', false, replace);
}
std::string compact(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, replace);
}
std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, replace);
}

}  // namespace vantry::json
