// How many processors this process may run on.
#pragma once

namespace platform {

// The processors the system lets this process use (its affinity: a program
// started on a subset of them counts that subset); at least 1.
unsigned ProcessorCount();

}  // namespace platform
