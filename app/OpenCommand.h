#pragma once

#include "app/CommandLine.h"
#include "platform/linux/ResourceDirectory.h"

namespace tilebeat {

// Opens the application window on the bundle `resources`: installs the real platform services and
// hands the process to the application loop, which ends it. Returns only when the loop folder or the
// audio output that the command line names cannot be opened, with the exit status.
int openApplication(const char* programName, ResourceDirectory& resources, const CommandLine&);

} // namespace tilebeat
