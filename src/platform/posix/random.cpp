#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace vantry::platform {

void random_bytes(std::span<std::byte> out) {
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();  // the kernel's random source does not fail once the system is up
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace vantry::platform
