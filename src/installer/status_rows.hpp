#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "index/records.hpp"
#include "platform/platform_word.hpp"
#include "state.hpp"

namespace vantry {

struct Installation;

enum class RowState { up_to_date, update_available, kept, available, not_offered };

// One product of the index as the status list shows it.
struct StatusRow {
    std::optional<std::uint64_t> disk;  // on disk when installed, expected when not; none: unknown
    std::string id;
    std::string name;
    std::optional<std::string> installed;
    std::optional<std::string> newest;  // the last offered release's version
    bool kept = false;
    RowState state = RowState::not_offered;
    Kind kind = Kind::other;

    bool operator==(const StatusRow&) const = default;
};

// The row of one product; none for the program itself and for products of kind other.
std::optional<StatusRow> status_row(const Installation& installation, const Product& product,
                                    std::string_view platform = platform::platform_word());

// The rows of every product of the held index that has one, in index order; none without index.
std::vector<StatusRow> status_rows(const Installation& installation,
                                   std::string_view platform = platform::platform_word());

// status_rows, failing with NoIndex when no index is held.
Result<std::vector<StatusRow>> status_list(const Installation& installation,
                                           std::string_view platform = platform::platform_word());

// The bytes installing the build for the chosen formats is expected to take, or none.
std::optional<std::uint64_t> expected_install_size(const State& state, const Build& build);

// The bytes a file or folder tree takes, not following links; 0 when it cannot be examined.
std::uint64_t size_of(const std::filesystem::path& path);

// The ids of the rows with an update (update_available), in row order.
std::vector<std::string> updatable_ids(const std::vector<StatusRow>& rows);
// The ids to install for "everything": rows with an update or not yet installed, in row order.
std::vector<std::string> ids_to_install(const std::vector<StatusRow>& rows);

}  // namespace vantry
