// How many processors this process may run on, and how many workers its
// limit of open files allows.
#pragma once

namespace platform {

// The processors the system lets this process use (its affinity: a program
// started on a subset of them counts that subset); at least 1.
unsigned ProcessorCount();

// How many workers that each hold up to `files_each` files open at once the
// process can run side by side without running out of files; at least 1. On
// Linux from its limit of open files, less what is open already. On Windows
// the limit is far off, but under Wine each thread holds about four of the
// Unix process's files besides its own, and the limit is then commonly 1024.
unsigned WorkersWithinFileLimit(unsigned files_each);

}  // namespace platform
