/*
 * Carries out, on POSIX, the reg, powershell and icacls command lines the set-up builds,
 * recognizing each by its exact argument shape. run_windows_tool dispatches by program name to
 * reg, powershell or icacls and keeps output only for a capturing caller. start_windows_tool first
 * checks for the remover script and hands its process id and folder to start_waiter; any other
 * command runs to completion. Scripts are matched against fixed head and tail texts, and their
 * quoted parts are unwrapped by single_quoted.
 */
#include "platform/posix/windows_tools.hpp"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <string_view>

#include "platform/command_line.hpp"
#include "platform/posix/registry_file.hpp"

namespace vantry::platform::posix {

// Defined with the process functions: starts the remover's waiter.
IoResult<void> start_waiter(std::uint32_t pid, const std::filesystem::path& folder,
                            const std::optional<std::filesystem::path>& working_folder);

namespace {

namespace fs = std::filesystem;

// The shortcut script is recognized only when it begins and ends with exactly these texts; what
// lies between is the single-quoted target path.
constexpr std::string_view shortcut_head =
    "$s = (New-Object -ComObject WScript.Shell).CreateShortcut(\"$env:APPDATA\\Microsoft\\Windows"
    "\\Start Menu\\Programs\\QEL Vantry.lnk\"); $s.TargetPath = '";
constexpr std::string_view shortcut_tail = "'; $s.Save()";
constexpr std::string_view shortcut_removal =
    "Remove-Item -ErrorAction SilentlyContinue \"$env:APPDATA\\Microsoft\\Windows\\Start "
    "Menu\\Programs\\QEL Vantry.lnk\"";
// The remover script is these three pieces around a decimal process id and a single-quoted folder.
constexpr std::string_view remover_head = "Wait-Process -Id ";
constexpr std::string_view remover_middle =
    " -ErrorAction SilentlyContinue; Remove-Item -LiteralPath '";
constexpr std::string_view remover_tail = "' -Recurse -Force -ErrorAction SilentlyContinue";

Finished ended(std::uint32_t code, std::string output = {}) {
    return {code, std::move(output)};
}


// The text of a single-quoted PowerShell string: two single quotes stand for the second; a lone
// one ends it early.
std::optional<std::string> single_quoted(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto first = platform::powershell_single_quote_length(text.substr(i));
        if (first == 0) {
            out.push_back(text[i++]);
            continue;
        }
        // A quote must be followed at once by another, whose text is kept: a''b gives a'b, while
        // a'b gives none.
        auto second = platform::powershell_single_quote_length(text.substr(i + first));
        if (second == 0) return std::nullopt;
        out.append(text.substr(i + first, second));
        i += first + second;
    }
    return out;
}

std::optional<std::string_view> between(std::string_view text, std::string_view head,
                                        std::string_view tail) {
    // The size check keeps head and tail from overlapping: with head "ab" and tail "ba", "aba" is
    // refused and "abxba" gives "x".
    if (text.size() < head.size() + tail.size() || !text.starts_with(head) || !text.ends_with(tail))
        return std::nullopt;
    return text.substr(head.size(), text.size() - head.size() - tail.size());
}

// Quotes a path for the Exec key of a desktop entry: double quotes with ", `, $ and \ escaped,
// % doubled, then the general escaping of the entry's string values.
std::string exec_quoted(const std::string& path) {
    // Example: a"b becomes "a\"b" in the first pass and "a\\"b" after the second, which doubles
    // every backslash, including those the first pass added.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string out;
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out;
}

Finished make_launcher(const std::string& target) {
    auto file = launcher_file();
    std::error_code ec;
    // A folder that cannot be made shows up as the file failing to open, so the launcher ends with
    // 1.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=QEL Vantry\nExec=" << exec_quoted(target)
        << "\nTerminal=false\nCategories=AudioVideo;Audio;\n";
    out.close();
    return ended(out ? 0 : 1);
}

Finished powershell(const Command& c) {
    const auto& a = c.arguments;
    // Both scripts arrive as the fifth of exactly five arguments after these fixed options; any
    // other shape ends with 1.
    if (a.size() != 5 || a[0] != "-NoProfile" || a[1] != "-ExecutionPolicy" || a[2] != "Bypass" ||
        a[3] != "-Command")
        return ended(1);
    std::string_view script = a[4];
    if (auto inner = between(script, shortcut_head, shortcut_tail)) {
        auto target = single_quoted(*inner);
        return target ? make_launcher(*target) : ended(1);
    }
    if (script == shortcut_removal) {
        std::error_code ec;
        fs::remove(launcher_file(), ec);
        return ended(0);
    }
    return ended(1);
}

// The remover's script: the process id and the folder, or none when the script is another one.
std::optional<std::pair<std::uint32_t, std::string>> remover(const Command& c) {
    const auto& a = c.arguments;
    if (a.size() != 5 || a[0] != "-NoProfile" || a[1] != "-ExecutionPolicy" || a[2] != "Bypass" ||
        a[3] != "-Command")
        return std::nullopt;
    std::string_view script = a[4];
    if (!script.starts_with(remover_head)) return std::nullopt;
    script.remove_prefix(remover_head.size());
    auto middle = script.find(remover_middle);
    if (middle == std::string_view::npos) return std::nullopt;
    std::uint32_t pid = 0;
    auto digits = script.substr(0, middle);
    // The whole text before the middle must be digits: "12a", an empty id or one past 4294967295
    // gives none.
    auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (err != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // From the first occurrence of the middle on, the rest must be middle, quoted folder and tail,
    // with nothing after.
    auto quoted = between(script.substr(middle), remover_middle, remover_tail);
    if (!quoted) return std::nullopt;
    auto folder = single_quoted(*quoted);
    if (!folder) return std::nullopt;
    return std::pair{pid, *folder};
}

Finished reg(const Command& c) {
    const auto& a = c.arguments;
    // Only three forms are understood: add of a REG_SZ value with /f, delete of a whole key with
    // /f, and query of one value.
    if (a.size() == 9 && a[0] == "add" && a[2] == "/v" && a[4] == "/t" && a[5] == "REG_SZ" &&
        a[6] == "/d" && a[8] == "/f")
        return ended(set_registry_value(a[1], a[3], a[7]) ? 0 : 1);
    if (a.size() == 3 && a[0] == "delete" && a[2] == "/f") {
        auto deleted = delete_registry_key(a[1]);
        // 0 only when the deletion gives a result and that result is true.
        return ended(deleted && *deleted ? 0 : 1);
    }
    if (a.size() == 4 && a[0] == "query" && a[2] == "/v") {
        auto value = registry_value(a[1], a[3]);
        if (!value) return ended(1);
        // The answer is laid out in reg query's own lines, so a caller reading captured output
        // finds the value after REG_SZ.
        return ended(0, "\n" + a[1] + "\n    " + a[3] + "    REG_SZ    " + *value + "\n\n");
    }
    return ended(1);
}

// Write and search rights for the owner on the folder and everything inside it.
Finished icacls(const Command& c) {
    const auto& a = c.arguments;
    // The only grant accepted is the fixed recursive, quiet one on the folder named first.
    if (a.size() != 5 || a[1] != "/grant" || a[2] != "*S-1-5-32-545:(OI)(CI)M" || a[3] != "/T" ||
        a[4] != "/Q")
        return ended(1);
    auto grant = [](const fs::path& p, bool folder) {
        struct stat st {};
        // Missing entries and symbolic links count as granted without being changed, so a link's
        // target keeps its mode.
        if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return true;
        // Example: a file at 0444 becomes 0644 and a folder at 0555 becomes 0755.
        mode_t mode = st.st_mode | S_IRUSR | S_IWUSR | (folder ? S_IXUSR : 0);
        return ::chmod(p.c_str(), mode & 07777) == 0;
    };
    fs::path root = a[0];
    std::error_code ec;
    if (!fs::is_directory(root, ec) || !grant(root, true)) return ended(1);
    bool ok = true;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        ok = grant(it->path(), it->is_directory(ec)) && ok;
    return ended(ok && !ec ? 0 : 1);
}

}  // namespace

fs::path launcher_file() {
    return local_data_folder() / "applications" / "qel-vantry.desktop";
}

bool is_windows_tool(const Command& command) {
    // Whole paths are compared, so a program given with a folder, such as /usr/bin/reg, is not
    // taken.
    auto p = command.program;
    return p == "reg" || p == "powershell" || p == "icacls";
}

IoResult<Finished> run_windows_tool(const Command& command) {
    Finished done;
    // Any program other than reg or powershell is treated as icacls, so callers check
    // is_windows_tool first.
    if (command.program == "reg")
        done = reg(command);
    else if (command.program == "powershell")
        done = powershell(command);
    else
        done = icacls(command);
    if (command.output != Output::capture) done.output.clear();
    return done;
}

IoResult<void> start_windows_tool(const Command& command) {
    // Only the remover is started without waiting; any other command runs to completion here and
    // its exit code is not reported.
    if (auto r = remover(command)) return start_waiter(r->first, r->second, command.working_folder);
    if (auto done = run_windows_tool(command); !done) return std::unexpected(done.error());
    return {};
}

}  // namespace vantry::platform::posix
