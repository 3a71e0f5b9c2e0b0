#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format.hpp"
#include "installer/releases.hpp"
#include "installer/status_rows.hpp"
#include "main/answer.hpp"
#include "paths.hpp"
#include "protocol/feedback.hpp"
#include "state.hpp"

// The answers' JSON forms and texts that do not depend on an operation's run.
namespace vantry::cli {

// {"id", "name", "from", "to"}, absent versions as null.
Json change_json(const Change& change);
// The reported changes only: a product whose record does not read as its change is not listed.
Json changes_json(const std::vector<Change>& changes);

// One line per reported change; "nothing to do\n" when no line results and nothing was left in
// place.
std::string change_report(const std::vector<Change>& changes);

// {"done": changes} with the change report as text, and what with_left_in_place adds.
Answer done_answer(const std::vector<Change>& changes);
// When the changes left paths in place: the answer gains "left_in_place" (the paths' texts, each
// once) and fails with the text naming them.
Answer with_left_in_place(Answer answer, const std::vector<Change>& changes);

std::string_view row_state_name(RowState state);
std::string row_state_text(RowState state);
Json status_row_json(const StatusRow& row);

// {"products": rows} with the product table, or "the index lists nothing yet\n".
Answer list_answer(const std::vector<StatusRow>& rows);

// ["clap", "vst3", …] in list order, duplicates kept.
Json format_list_json(const std::vector<Format>& formats);

// "CLAP and VST3": the labels joined by " and "; the empty text for no format.
std::string formats_text(const std::vector<Format>& formats);

// {"version", "kept", "paths"} of one installed product.
Json installed_json(const Installed& installed);

// What the status command reports besides the state.
struct StatusReport {
    std::string version;                 // the program's
    std::string platform;                // the platform word
    std::string base;                    // the base address as received
    std::optional<std::string> offline;  // the reason, none when the service answered
    std::optional<std::uint64_t> sequence;
    std::vector<Format> formats;  // the chosen formats
};

Answer status_answer(const StatusReport& report, const State& state, const Paths& paths);

// One thread of the feedback listing: the thread and whether it had a reply not yet seen.
struct ListedThread {
    TesterThread thread;
    bool unread = false;
};

Answer feedback_answer(const std::vector<ListedThread>& threads);

Answer sent_answer(const Posted& posted);

}  // namespace vantry::cli
