#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "installer/releases.hpp"
#include "platform/platform_word.hpp"

namespace vantry {

struct Installation;

// Installs one product at the named version (then kept: never offered an update) or at the
// newest offered one.
Result<Change> install_release(Installation& installation, std::string_view text,
                               const std::optional<std::string>& version,
                               std::string_view platform = platform::platform_word());

// Installs the product at its newest offered version, then the content serving it that is not
// installed yet, in index order.
Result<std::vector<Change>> install_products(Installation& installation, std::string_view text,
                                             std::string_view platform = platform::platform_word());

// Removes one installed product by id or name. Without an index, or for a product the index no
// longer lists, the text is the id. The record is saved before the files are deleted; a path that
// stays (outside the managed folders, in the program's own folder, or not deletable) keeps the
// product recorded with it, and the change is then not reported as a removal.
Result<Change> remove_product(Installation& installation, std::string_view text);

// Removes the product, then the installed content that no longer serves any installed product.
Result<std::vector<Change>> remove_products(Installation& installation, std::string_view text);

// Removes every installed product, in id order.
Result<std::vector<Change>> remove_all_products(Installation& installation);

// What an update run did, in order, and, when some plug-ins a format addition left without the
// added format could not be installed again, the failure naming them: the run ends with it once
// its changes are reported.
struct UpdateReport {
    std::vector<Change> changes;
    std::optional<Error> unfinished;
};

// Installs the newest offered release of every product with an update (kept ones never), then
// the plug-ins a format addition left without the added format.
Result<UpdateReport> update_installed(Installation& installation,
                                      std::string_view platform = platform::platform_word());

// The failure an update run ends with: the paths its changes left in place, then the plug-ins it
// could not install again; nothing when there are neither.
Status update_outcome(const UpdateReport& report);

// The ids of the index's content products that serve the product (index order).
std::vector<std::string> content_serving(const Installation& installation, std::string_view id);
// The ids of installed content products with a non-empty serves list none of which is installed.
std::vector<std::string> orphaned_content(const Installation& installation);

}  // namespace vantry
