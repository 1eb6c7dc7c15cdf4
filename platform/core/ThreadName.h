#pragma once

#include <pthread.h>

namespace tilebeat {

// Names the calling thread for what it does, as ps, top and debuggers show it: at most 15 characters,
// "tb-" and the job.
inline void nameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

} // namespace tilebeat
