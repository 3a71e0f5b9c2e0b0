#include "platform/random.hpp"

#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

namespace vantry::platform {

// BCryptGenRandom with the system-preferred generator draws from the same source as ProcessPrng
// and is declared by every SDK.
void random_bytes(std::span<std::byte> out) {
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                        static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        std::abort();
}

}  // namespace vantry::platform
