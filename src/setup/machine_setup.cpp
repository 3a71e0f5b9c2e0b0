#include "setup/machine_setup.hpp"

#include <fmt/format.h>

#include <charconv>

#include "installer/place.hpp"
#include "path_text.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "setup/registration.hpp"
#include "setup/run_checked.hpp"
#include "setup/windows_commands.hpp"

namespace vantry {
namespace {

namespace fs = std::filesystem;

// The length of the white space character (Unicode's White_Space) that begins `text` in UTF-8,
// or 0. The multi-byte ones begin with a lead byte, so a match is never part of another character.
std::size_t space_length(std::string_view text) {
    static constexpr std::string_view multi_byte[] = {
        "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
        "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a",
        "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    char c = text.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (auto space : multi_byte)
        if (text.starts_with(space)) return space.size();
    return 0;
}

// An unsigned 32-bit decimal number with an optional leading "+".
std::optional<std::uint32_t> read_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string joined(const std::vector<std::string>& names) {
    return fmt::format("{}", fmt::join(names, " and "));
}

}  // namespace

fs::path write_probe(const fs::path& folder) {
    return folder / ".qel-vantry-probe";
}

bool folder_is_writable(const fs::path& folder, Platform& platform) {
    auto probe = write_probe(folder);
    // A probe left by a stopped run may have been marked read-only by a backup or sync tool,
    // which Windows refuses to open for writing even where the folder takes files.
    (void)platform.remove(probe);
    if (!platform.create_file(probe)) return false;
    (void)platform.remove(probe);
    return true;
}

void sweep_write_probes(const Paths& paths, Platform& platform) {
    for (const auto* folder : {&paths.clap, &paths.vst3}) {
        auto probe = write_probe(*folder);
        if (something_at(probe)) (void)platform.remove(probe);
    }
}

std::optional<RuntimeVersion> parse_vc_runtime_version(std::string_view output) {
    // Split at white space and take the first word beginning with a lowercase v. (Invalid UTF-8
    // never reads as a digit, a dot or a v, so it needs no replacing to be judged the same.)
    std::string_view word;
    std::size_t i = 0;
    while (i < output.size()) {
        while (i < output.size()) {
            auto n = space_length(output.substr(i));
            if (n == 0) break;
            i += n;
        }
        std::size_t start = i;
        while (i < output.size() && space_length(output.substr(i)) == 0) ++i;
        if (i > start && output[start] == 'v') {
            word = output.substr(start, i - start);
            break;
        }
    }
    if (word.empty()) return std::nullopt;
    while (word.starts_with('v')) word.remove_prefix(1);

    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = word.find('.');
        parts.push_back(word.substr(0, dot));
        if (dot == std::string_view::npos) break;
        word.remove_prefix(dot + 1);
    }
    if (parts.size() < 2) return std::nullopt;
    auto major = read_number(parts[0]);
    auto minor = read_number(parts[1]);
    if (!major || !minor) return std::nullopt;
    std::uint32_t build = 0;
    if (parts.size() > 2) build = read_number(parts[2]).value_or(0);
    return RuntimeVersion{*major, *minor, build};
}

std::optional<RuntimeVersion> vc_runtime_version(Platform& platform) {
    // Without the value reg.exe ends with a code that is not looked at and writes a message of its
    // own to standard error, which is not the user's to see.
    auto query = windows_tool("reg", {"query", std::string(setup::vc_runtime_key), "/v", "Version"},
                              platform);
    query.output = platform::Output::capture;
    query.empty_input = true;
    query.discard_errors = true;
    auto finished = platform.run(query);
    if (!finished) return std::nullopt;
    return parse_vc_runtime_version(finished->output);
}

bool runtime_new_enough(const RuntimeVersion& version) {
    return version.major > 14 || (version.major == 14 && version.minor >= 40);
}

std::vector<std::string> needed_machine_setup(const Paths& paths, Platform& platform) {
    std::vector<std::string> missing;
    if (!folder_is_writable(paths.clap, platform) || !folder_is_writable(paths.vst3, platform))
        missing.emplace_back(plugin_folders_piece);
    if (platform.needs_vc_runtime()) {
        auto version = vc_runtime_version(platform);
        if (!version || !runtime_new_enough(*version)) missing.emplace_back(vc_runtime_piece);
    }
    return missing;
}

Result<std::vector<std::string>> setup_machine(const Paths& paths, Platform& platform) {
    std::vector<std::string> lines;
    for (const auto* folder : {&paths.clap, &paths.vst3}) {
        std::error_code ec;
        fs::create_directories(*folder, ec);
        if (ec) return fail(io_error_at(*folder, io_error_of(ec)));
        auto text = path_text(*folder);
        if (auto granted = run_checked("icacls", setup::icacls_grant_arguments(text), platform);
            !granted)
            return fail(granted.error());
        lines.push_back(fmt::format("{} made writable", text));
    }
    if (!platform.needs_vc_runtime()) return lines;
    if (auto version = vc_runtime_version(platform); version && runtime_new_enough(*version))
        return lines;

    auto installer = platform.temp_folder() / setup::vc_runtime_file;
    // An installer left by a stopped run may be read-only, which would refuse the download.
    (void)platform.remove(installer);
    if (auto fetched = platform.download(std::string(setup::vc_runtime_url), installer); !fetched)
        return fail(fetched.error());
    // Downloaded code about to run with administrator rights: only Microsoft's signed installer
    // is started, and it is held unchanged from the check until it has been started.
    auto hold = platform.hold_unchanged(installer);
    if (!hold) return fail(io_error_at(installer, hold.error()));
    if (auto signed_by =
            platform.verify_publisher(installer, std::string(setup::vc_runtime_publisher));
        !signed_by) {
        hold->reset();
        (void)platform.remove(installer);
        return fail(Error::set_up(
            fmt::format("Microsoft's runtime installer carries no valid signature of Microsoft: {}",
                        signed_by.error().text())));
    }
    platform::Command run;
    run.program = installer;
    run.arguments = {"/install", "/quiet", "/norestart"};
    auto finished = platform.run(run);
    hold->reset();
    if (!finished) return fail(io_error_at(installer, finished.error()));
    (void)platform.remove(installer);
    auto code = finished->exit_code;
    if (code != 0 && code != 1638 && code != 3010)
        return fail(
            Error::set_up(fmt::format("Microsoft's runtime installer stopped with {}", code)));
    lines.emplace_back("Microsoft's Visual C++ runtime installed");
    return lines;
}

Status run_elevated_setup(Platform& platform) {
    auto own = own_program(platform);
    if (!own) return fail(own.error());
    auto run = platform.run_elevated(*own, "setup-machine");
    switch (run.outcome) {
        case platform::ElevatedRun::Outcome::declined:
            return fail(Error::set_up(
                "Windows' question was answered No; run QEL Vantry again to set it up"));
        case platform::ElevatedRun::Outcome::failed:
            return fail(Error::io(run.error, "asking Windows for the administrator's part"));
        case platform::ElevatedRun::Outcome::no_process:
            return fail(Error::set_up("Windows started no administrator's part"));
        case platform::ElevatedRun::Outcome::finished:
            break;
    }
    if (run.exit_code == 0) return {};
    return fail(
        Error::set_up(fmt::format("the administrator's part stopped with {}", run.exit_code)));
}

void print_notice(std::string_view text) {
    platform::write_standard(platform::StandardStream::output, text);
}

void print_notice_to_stderr(std::string_view text) {
    platform::write_standard(platform::StandardStream::error, text);
}

Result<std::vector<std::string>> ensure_set_up(
    const Paths& paths, Platform& platform, const std::function<void(std::string_view)>& notice) {
    auto location = install_for_user(platform);
    if (!location) return fail(location.error());
    std::vector<std::string> lines{fmt::format("QEL Vantry is in {}", path_text(*location))};
    auto missing = needed_machine_setup(paths, platform);
    if (missing.empty()) return lines;
    notice(fmt::format("Windows will ask once to let QEL Vantry set up {}.\n", joined(missing)));
    if (auto elevated = run_elevated_setup(platform); !elevated) return fail(elevated.error());
    auto still = needed_machine_setup(paths, platform);
    if (!still.empty()) return fail(Error::set_up(fmt::format("{} still missing", joined(still))));
    lines.push_back(fmt::format("{} set up", joined(missing)));
    return lines;
}

}  // namespace vantry
