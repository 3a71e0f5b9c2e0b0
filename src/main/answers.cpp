/*
 * Builds the JSON value and the text of each answer from data the commands pass in: changes,
 * status rows, the installed state, formats and feedback threads. Each builder returns an Answer
 * whose text carries its own line ends. The status and feedback texts pass ids, versions and
 * message lines through escape_value. change_report, list_answer and feedback_answer replace an
 * empty text with a fixed sentence. done_answer hands its result to with_left_in_place, which
 * turns paths left in place into the answer's failure while keeping what was done.
 */
#include "main/answers.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "installer/install_build.hpp"
#include "main/text_layout.hpp"
#include "path_text.hpp"

namespace vantry::cli {

Json change_json(const Change& change) {
    // An absent version becomes JSON null rather than a missing key, so every change object
    // carries all four keys: a change with no `from` gives "from": null.
    auto version = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    return Json::object({{"id", change.id},
                         {"name", change.name},
                         {"from", version(change.from)},
                         {"to", version(change.to)}});
}

Json changes_json(const std::vector<Change>& changes) {
    Json list = Json::array();
    // Changes not marked reported are dropped here and in change_report alike, so the JSON list
    // and the text name the same products.
    for (const Change& c : changes)
        if (c.reported) list.push_back(change_json(c));
    return list;
}

std::string change_report(const std::vector<Change>& changes) {
    std::string text;
    for (const Change& c : changes)
        if (c.reported) text += change_line(c.name, c.from, c.to);
    // A run that only left paths in place did something: the failure naming them says what.
    if (text.empty() && left_in_place(changes).empty()) return "nothing to do\n";
    return text;
}

Answer done_answer(const std::vector<Change>& changes) {
    return with_left_in_place(
        {Json::object({{"done", changes_json(changes)}}), change_report(changes)}, changes);
}

Answer with_left_in_place(Answer answer, const std::vector<Change>& changes) {
    auto outcome = left_in_place_outcome(changes);
    // left_in_place_outcome succeeds when nothing was left in place. The answer then goes back
    // unchanged, with no "left_in_place" key and no failure.
    if (outcome) return answer;
    Json paths = Json::array();
    for (const auto& left : left_in_place(changes)) paths.push_back(path_text(left.path));
    answer.json["left_in_place"] = std::move(paths);
    // With the failure set, print_outcome still prints this answer's JSON or text but ends the run
    // with exit code 1.
    answer.failure = outcome.error();
    return answer;
}

std::string_view row_state_name(RowState state) {
    switch (state) {
        case RowState::up_to_date:
            return "up_to_date";
        case RowState::update_available:
            return "update_available";
        case RowState::kept:
            return "kept";
        case RowState::available:
            return "available";
        // not_offered falls out of the switch to the shared return below, so any value outside the
        // listed cases also reads as "not_offered".
        case RowState::not_offered:
            break;
    }
    return "not_offered";
}

// The list's text of a state is its JSON name with blanks for underscores.
std::string row_state_text(RowState state) {
    std::string text(row_state_name(state));
    // For example, update_available becomes "update available".
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

Json status_row_json(const StatusRow& row) {
    auto text = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    // Kind and state are written as their words; installed, newest and disk are null when absent.
    return Json::object({{"id", row.id},
                         {"name", row.name},
                         {"kind", std::string(kind_word(row.kind))},
                         {"installed", text(row.installed)},
                         {"kept", row.kept},
                         {"newest", text(row.newest)},
                         {"state", std::string(row_state_name(row.state))},
                         {"disk", row.disk ? Json(*row.disk) : Json(nullptr)}});
}

Answer list_answer(const std::vector<StatusRow>& rows) {
    Json products = Json::array();
    std::string text;
    for (const StatusRow& row : rows) {
        products.push_back(status_row_json(row));
        text += list_line(row.name, row.installed, row.newest, row.disk, row_state_text(row.state));
    }
    // With no rows the text is replaced by the sentence, while "products" stays an empty array.
    if (rows.empty()) text = "the index lists nothing yet\n";
    return {Json::object({{"products", products}}), std::move(text)};
}

Json format_list_json(const std::vector<Format>& formats) {
    Json list = Json::array();
    // Formats are listed in the order given, with duplicates kept.
    for (Format f : formats) list.push_back(std::string(format_word(f)));
    return list;
}

std::string formats_text(const std::vector<Format>& formats) {
    std::string text;
    // Labels "CLAP" and "VST3" give "CLAP and VST3", and three labels give "A and B and C". No
    // format gives the empty text, so the status line reads "formats: " with nothing after it.
    for (const std::string& label : format_labels(formats)) {
        if (!text.empty()) text += " and ";
        text += label;
    }
    return text;
}

Json installed_json(const Installed& installed) {
    Json paths = Json::array();
    for (const auto& p : installed.paths) paths.push_back(path_text(p));
    return Json::object(
        {{"version", installed.version}, {"kept", installed.kept}, {"paths", paths}});
}

Answer status_answer(const StatusReport& report, const State& state, const Paths& paths) {
    Json installed = Json::object();
    std::string lines;
    // Walking the state's map in key order gives the same product order in the JSON object and the
    // text lines.
    for (const auto& [id, record] : state.installed) {  // the map is in ascending byte order
        installed[id] = installed_json(record);
        lines += fmt::format("  {} {}{}\n", escape_value(short_id(id)),
                             escape_value(record.version), record.kept ? " (kept)" : "");
    }
    Json json = Json::object();
    json["version"] = report.version;
    json["platform"] = report.platform;
    json["service"] = report.base;
    // Both keys derive from report.offline: when a reason is present, "online" is false and
    // "offline" holds the reason; otherwise "online" is true and "offline" is null.
    json["online"] = !report.offline.has_value();
    json["offline"] = report.offline ? Json(*report.offline) : Json(nullptr);
    json["install_id"] = state.install_id;
    json["index_sequence"] = report.sequence ? Json(*report.sequence) : Json(nullptr);
    json["installed"] = installed;
    json["formats"] = format_list_json(report.formats);
    // "missing" is always an empty array here.
    json["missing"] = Json::array();
    json["places"] = Json::object({{"home", path_text(paths.home)},
                                   {"clap", path_text(paths.clap)},
                                   {"vst3", path_text(paths.vst3)},
                                   {"presets", path_text(paths.presets)},
                                   {"apps", path_text(paths.apps)},
                                   {"content", path_text(paths.content)}});
    std::string text = fmt::format("QEL Vantry {} on {}\n", report.version, report.platform);
    text += fmt::format("service: {} ({})\n", escape_value(report.base),
                        report.offline ? "offline" : "online");
    text += fmt::format("formats: {}\n", formats_text(report.formats));
    // The count is the number of installed records, which equals the number of lines appended
    // next.
    text += fmt::format("installed: {}\n", state.installed.size());
    text += lines;
    return {std::move(json), std::move(text)};
}

Answer feedback_answer(const std::vector<ListedThread>& threads) {
    Json list = Json::array();
    Json unread = Json::array();
    std::string text;
    for (const auto& [thread, is_unread] : threads) {
        list.push_back(thread_json(thread));
        if (is_unread) unread.push_back(thread.id);
        // An empty `about` reads "in general", "vantry" reads "QEL Vantry", and any other value is
        // shown as its escaped short id.
        const std::string subject = thread.about.empty() ? std::string("in general")
                                    : thread.about == "vantry"
                                        ? std::string("QEL Vantry")
                                        : escape_value(short_id(thread.about));
        text +=
            fmt::format("#{} about {}{}\n", thread.id, subject, thread.read ? ", read by QEL" : "");
        for (const Message& m : thread.messages) {
            text += fmt::format("  {} {}:\n", utc_date(m.at), m.from_qel ? "QEL" : "You");
            // Each line of a message is escaped and indented on its own, so a message of several
            // lines keeps its shape under its header.
            for (const std::string& line : text_lines(m.text))
                text += fmt::format("    {}\n", escape_value(line));
        }
    }
    // With no threads the text is replaced, while "threads" and "unread" stay empty arrays.
    if (threads.empty()) text = "no feedback sent from this computer yet\n";
    return {Json::object({{"threads", list}, {"unread", unread}}), std::move(text)};
}

Answer sent_answer(const Posted& posted) {
    // The thread number in the text lets the user find the reply in the feedback listing.
    return {Json::object({{"sent", posted_json(posted)}}),
            fmt::format("sent, in thread #{}: QEL's reply shows with `qel-vantry feedback`\n",
                        posted.thread)};
}

}  // namespace vantry::cli
