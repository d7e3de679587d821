// The processors that a run may use.
#pragma once

namespace platform {

// The processors that the process may run on: its affinity, which taskset or a container's limit narrows, not
// the number the machine has. At least 1.
unsigned usableProcessors();

} // namespace platform
