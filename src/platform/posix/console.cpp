#include "platform/console.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace vantry::platform {

bool has_standard_output() {
    return ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

bool attach_parent_console() {
    return false;
}

}  // namespace vantry::platform
