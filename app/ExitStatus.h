#pragma once

namespace tilebeat {

// What the process tells its caller when it ends.
enum ExitStatus : int {
    Success = 0,
    // A run-time failure: a loop or directory that cannot be read, an output that cannot be opened or
    // written.
    RunTimeFailure = 1,
    // The command line was refused.
    UsageError = 2,
};

} // namespace tilebeat
