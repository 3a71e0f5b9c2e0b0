/*
 * The real Platform behind the setup code: most operations forward to the platform layer's
 * functions, while download drives libcurl and writes the body straight into the target file.
 * Download and on_body share the open file and any write error through libcurl's user pointer.
 * system_platform hands out one instance that lives to the end of the process.
 */
#include "setup/system_platform.hpp"

#include <curl/curl.h>

#include <cstdio>
#include <thread>

#include "path_text.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/platform_word.hpp"
#include "platform/registry.hpp"
#include "platform/signature.hpp"

namespace vantry {
namespace {

// Shared by download and on_body through CURLOPT_WRITEDATA. It keeps the first write error, so
// that after curl_easy_perform returns a failed disk write can be told apart from a network
// failure.
struct Download {
    platform::OutputFile* file;
    std::optional<IoError> write_error;
};

// libcurl's write callback, where each call brings size*count bytes. Returning any other count, 0
// here, makes curl_easy_perform stop with CURLE_WRITE_ERROR, and the stored IoError is reported
// instead of that code.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* download = static_cast<Download*>(user);
    if (auto w = download->file->write({data, size * count}); !w) {
        download->write_error = w.error();
        return 0;  // ends the transfer
    }
    return size * count;
}

class SystemPlatform final : public Platform {
  public:
    std::optional<std::filesystem::path> known_folder(platform::KnownFolder which) override {
        return platform::known_folder(which);
    }
    std::filesystem::path temp_folder() override { return platform::temp_folder(); }
    std::optional<std::filesystem::path> own_executable() override {
        return platform::own_executable();
    }
    std::uint32_t process_id() override { return platform::current_process_id(); }
    bool has_console() override { return platform::has_console(); }
    IoResult<platform::Finished> run(const platform::Command& command) override {
        return platform::run_process(command);
    }
    IoResult<void> start_detached(const platform::Command& command) override {
        return platform::start_detached(command);
    }
    platform::ElevatedRun run_elevated(const std::filesystem::path& program,
                                       const std::string& parameters) override {
        return platform::run_elevated(program, parameters);
    }
    std::optional<std::string> user_registry_text(const std::string& subkey,
                                                  const std::string& name,
                                                  std::size_t buffer_bytes) override {
        return platform::user_registry_text(subkey, name, buffer_bytes);
    }
    IoResult<void> set_user_registry_text(const std::string& subkey, const std::string& name,
                                          const std::string& data) override {
        return platform::set_user_registry_text(subkey, name, data);
    }
    IoResult<void> remove(const std::filesystem::path& path) override {
        return platform::remove_tree(path);
    }
    // Only the making counts: the file is closed at once and left empty, and folder_is_writable
    // deletes it afterwards.
    IoResult<void> create_file(const std::filesystem::path& path) override {
        auto file = platform::OutputFile::create(path);
        if (!file) return std::unexpected(file.error());
        file->close();
        return {};
    }
    IoResult<void> copy_file(const std::filesystem::path& from,
                             const std::filesystem::path& to) override {
        return platform::copy_file(from, to);
    }
    IoResult<void> flush_file(const std::filesystem::path& path) override {
        return platform::flush_file(path);
    }
    IoResult<void> rename(const std::filesystem::path& from,
                          const std::filesystem::path& to) override {
        return platform::rename_replace(from, to);
    }
    void start_detached_thread(std::function<void()> work) override {
        // The std::thread constructor throws std::system_error when no thread can be started.
        // Catching it keeps startup_housekeeping from failing.
        try {
            std::thread(std::move(work)).detach();
        } catch (const std::system_error&) {
            // No thread: the work is left for a later start.
        }
    }
    void sleep(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
    // The runtime check and its install are done only in a Windows build.
    bool needs_vc_runtime() override { return platform::built_for_windows(); }
    Status download(const std::string& url, const std::filesystem::path& file) override;
    IoResult<void> verify_publisher(const std::filesystem::path& file,
                                    const std::string& publisher) override {
        return platform::verify_publisher(file, publisher);
    }
    IoResult<std::shared_ptr<void>> hold_unchanged(const std::filesystem::path& file) override {
        return platform::hold_unchanged(file);
    }
};

// libcurl with its defaults, but for following redirects and judging the status.
Status SystemPlatform::download(const std::string& url, const std::filesystem::path& file) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return fail(Error::unreachable("the HTTPS client can't be started"));
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Redirects are followed, but CURLOPT_REDIR_PROTOCOLS_STR below holds them to HTTPS like the
    // first request. FAILONERROR turns an HTTP status of 400 or more into
    // CURLE_HTTP_RETURNED_ERROR, so an error page is not saved as the installer.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals for its timeouts, which libcurl requires when other threads
    // run.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    // The body is written as it arrives, so the file is made before the request; a failed
    // request takes it away again.
    auto out = platform::OutputFile::create(file);
    if (!out) {
        curl_easy_cleanup(curl);
        return fail(Error::io(out.error(), path_text(file)));
    }
    // Points into the OutputFile held by `out`, which lives to the end of this function, past
    // curl_easy_perform.
    Download download{&*out, std::nullopt};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Closed before the removal below, so the file is no longer open here when it is removed.
    out->close();
    // Either failure removes the partly written file. The write error is checked first because it
    // also makes rc a write error, and the stored text says more.
    if (download.write_error || rc != CURLE_OK) (void)remove(file);
    if (download.write_error) return fail(Error::unreachable(download.write_error->text()));
    if (rc != CURLE_OK)
        return fail(
            Error::unreachable(error_text[0] != '\0' ? error_text : curl_easy_strerror(rc)));
    return {};
}

}  // namespace

// Each call returns the same instance. The function-local static is made once, even when the first
// calls come from several threads.
Platform& system_platform() {
    // Never destroyed: the housekeeping's detached thread may still use it while the process ends.
    static auto* platform = new SystemPlatform;
    return *platform;
}

}  // namespace vantry
