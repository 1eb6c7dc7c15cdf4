#pragma once

// Opening and closing JACK clients, for every client of the process (the process's own, probes, and
// those of tests). libjack can deadlock when two threads of one process open clients at the same time,
// so these take turns; and libjack's messages are silenced, as it prints every failure, including the
// plain absence of a server, to standard error.

#include <jack/jack.h>

namespace tilebeat {

// Never starts a server. `serverName` null means the default server (JACK_DEFAULT_SERVER, else "default").
// Null when no server accepts the client.
jack_client_t* openJackClient(const char* name, const char* serverName = nullptr);
void closeJackClient(jack_client_t*);

// For a client whose server has gone, from its shutdown callback, where no JACK call may be made: the
// client is closed before any other client of the process is opened or closed, as libjack crashes when
// a dead client is closed after that.
void retireJackClient(jack_client_t*) noexcept;
void closeRetiredJackClient();

} // namespace tilebeat
