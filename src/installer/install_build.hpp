#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "format.hpp"
#include "index/records.hpp"
#include "installer/download.hpp"
#include "installer/releases.hpp"
#include "state.hpp"

namespace vantry {

struct Installation;

// The stored format choice, or clap and vst3 when none is stored.
std::vector<Format> chosen_formats(const State& state);

// The words of the formats, in order ("clap", "vst3").
std::vector<std::string> format_words(const std::vector<Format>& formats);

// Whether an install for the format words fetches the part: it belongs to every format (no
// format) or to one of the words.
bool part_is_fetched(const Part& part, const std::vector<std::string>& format_words);

// The archives of a build: its own file when it has no parts, otherwise every part that belongs
// to every format or to one of the format words given, in order (possibly none).
std::vector<ArchiveRef> archives_of_build(const Build& build,
                                          const std::vector<std::string>& format_words);

// A desktop entry with every "Exec=" line pointing at the program; LF line ends throughout.
std::string rewrite_exec_line(std::string_view text, const std::filesystem::path& program);

// Deletes one recorded path and, below the content folder, the folders above it that it left
// empty (never the content folder itself). Fails when the path itself stays; the folders above
// are left as they are when they can't go.
IoResult<void> remove_recorded_path(const std::filesystem::path& content,
                                    const std::filesystem::path& path);

// Fetches, unpacks and places one build of a product for the chosen formats, then records it in
// state.json. The whole placement is written to the journal first; the files it replaces are
// kept as backups until the new record is saved, and a failure before then puts them back. The
// old record's paths that the new install did not place again are deleted only after the save.
// A destination that another product's record holds fails the install before anything moves.
// Once installed, the product no longer waits to be installed again for a format it lacked.
Result<Change> install_build(Installation& installation, const Product& product,
                             const Version& version, const Build& build, bool kept);
// The same for the formats given in place of the stored choice.
Result<Change> install_build(Installation& installation, const Product& product,
                             const Version& version, const Build& build, bool kept,
                             const std::vector<Format>& formats);

// The recorded paths of a product that may be deleted: inside the folders the program places
// into, and claimed by no other product's record.
std::vector<std::filesystem::path> paths_to_remove(const Installation& installation,
                                                   std::string_view id,
                                                   const std::vector<std::filesystem::path>& paths);

// The recorded paths of a product that a change drops but must leave where they are and keep
// recorded: outside every folder the program manages now, claimed by no other product, and still
// there (one deleted by hand is dropped).
std::vector<std::filesystem::path> paths_kept_outside(
    const Installation& installation, std::string_view id,
    const std::vector<std::filesystem::path>& paths);

// The registered program's folder (see install_target); none when it can't be had.
std::optional<std::filesystem::path> program_folder();

// Whether the path is the folder, lies below it or holds it.
bool meets_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The same judged as written and as the file system finds both (platform::final_path), so that
// another spelling of the folder (a link or junction on the way, a short name, another drive's
// name for it) meets it too; and whether the path lies strictly below the folder, judged so.
bool meets_folder_as_found(const std::filesystem::path& path, const std::filesystem::path& folder);
bool below_folder_as_found(const std::filesystem::path& path, const std::filesystem::path& folder);

// The failure of an install or removal that would place or delete `path`, which is, lies in or
// holds the program's own folder; `done` is "installed" or "removed".
Error own_folder_refused(std::string_view done, std::string_view name,
                         const std::filesystem::path& path, const std::filesystem::path& folder);

// The failure of an install of the product called `name` that would place `path`, which the
// record of the product `holder` (an id) holds.
Error held_by_other(std::string_view name, const std::filesystem::path& path,
                    std::string_view holder);
// The holder's id when the error is that failure of the product called `name`, the holder one of
// the installed products.
std::optional<std::string> holder_of_refusal(const Error& error, std::string_view name,
                                             const State& state);
// The failure of a change that left the path in place because it lies outside the folders the
// program manages now.
Error left_outside(const std::filesystem::path& path);

// The failure of a change that left the path in place because it is, holds or lies in the
// program's own folder.
Error left_in_own_folder(const std::filesystem::path& path, const std::filesystem::path& folder);

struct Journal;
struct LeftInPlace;
// Saves state.json as the step that records a change.
Status record_change(Installation& installation);
// Deletes what a recorded change replaced or dropped, then its journal. A dropped path that could
// not be deleted goes back into the record of the product that held it, and state.json is saved
// with it before the journal goes. Returns those paths.
std::vector<LeftInPlace> close_change(Installation& installation, const Journal& journal);

// The paths a change dropped from the records but left in place: those kept outside the managed
// folders, then those that could not be deleted.
std::vector<LeftPath> left_paths(const std::vector<std::filesystem::path>& kept_outside,
                                 const std::vector<LeftInPlace>& not_deleted);

// Every path the changes left in place, each once, in order.
std::vector<LeftPath> left_in_place(const std::vector<Change>& changes);

// The failure a run ends with once every product is done when its changes left paths in place,
// naming each once: those outside the managed folders together, then each deletion that failed.
// Nothing when none was left.
Status left_in_place_outcome(const std::vector<Change>& changes);

}  // namespace vantry
