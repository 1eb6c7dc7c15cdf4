/*
 * Asks the daemon for its clock settings by running a private main loop on the calling thread
 * until the answers are in. A first round trip lists the daemon's globals, among which the
 * "settings" metadata is found and bound; a second one brings its properties, which fill the
 * clock. The end of the round trips, an error or the timer quits the loop, and whatever was
 * gathered by then is returned.
 */
#include "platform/pipewire/PipeWireGraphClock.h"

#include <cstdlib>
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <string_view>

// PipeWire's method macros (pw_core_sync, pw_registry_bind, ...) cast in the C style where they are used.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace tilebeat {

namespace {

// In seconds, cast to whole ones for the timer: 1.5 would wait only 1.
constexpr auto longestWait = 1.0;

struct ClockQuery {
    pw_main_loop* loop = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_metadata* settings = nullptr;
    spa_hook coreListener {};
    spa_hook registryListener {};
    spa_hook settingsListener {};
    // The sequence number of the round trip being waited for; a `done` with another number is
    // ignored.
    int pendingSync = 0;
    // The metadata's properties come in the round trip after it is bound.
    bool settingsAsked = false;
    PipeWireGraphClock clock;

    static int property(void* self, std::uint32_t subject, const char* key, const char*, const char* value)
    {
        auto& query = *static_cast<ClockQuery*>(self);
        // A null value tells that a property was removed: the number read before then stays.
        if (subject != PW_ID_CORE || !key || !value)
            return 0;
        // Text that does not start with a number gives 0, the same as a daemon that does not say.
        auto number = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        if (std::string_view(key) == "clock.rate")
            query.clock.rate = number;
        else if (std::string_view(key) == "clock.quantum")
            query.clock.quantum = number;
        return 0;
    }

    static void global(void* self, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
        const spa_dict* properties)
    {
        auto& query = *static_cast<ClockQuery*>(self);
        const char* name = properties ? spa_dict_lookup(properties, PW_KEY_METADATA_NAME) : nullptr;
        // The daemon can have several metadata objects, told apart by name. Only the first match
        // is bound, so that a second cannot replace the proxy that is destroyed at the end.
        if (query.settings || std::string_view(type) != PW_TYPE_INTERFACE_Metadata || !name
            || std::string_view(name) != "settings")
            return;
        // Static because the listener keeps a pointer to the table, which is used after this
        // function has returned.
        static const pw_metadata_events events = [] {
            pw_metadata_events handlers {};
            handlers.version = PW_VERSION_METADATA_EVENTS;
            handlers.property = property;
            return handlers;
        }();
        query.settings = static_cast<pw_metadata*>(
            pw_registry_bind(query.registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        if (query.settings)
            pw_metadata_add_listener(query.settings, &query.settingsListener, &events, &query);
    }

    static void done(void* self, std::uint32_t id, int sequence)
    {
        auto& query = *static_cast<ClockQuery*>(self);
        if (id != PW_ID_CORE || sequence != query.pendingSync)
            return;
        // With the settings bound, the first `done` starts another round trip and the second
        // quits. Without them the first one quits, and the clock stays at 0.
        if (query.settings && !query.settingsAsked) {
            query.settingsAsked = true;
            query.pendingSync = pw_core_sync(query.core, PW_ID_CORE, 0);
            return;
        }
        pw_main_loop_quit(query.loop);
    }

    static void error(void* self, std::uint32_t, int, int, const char*)
    {
        pw_main_loop_quit(static_cast<ClockQuery*>(self)->loop);
    }

    static void timedOut(void* self, std::uint64_t)
    {
        pw_main_loop_quit(static_cast<ClockQuery*>(self)->loop);
    }
};

} // namespace

PipeWireGraphClock pipeWireGraphClock()
{
    ClockQuery query;
    query.loop = pw_main_loop_new(nullptr);
    if (!query.loop)
        return {};
    auto* loop = pw_main_loop_get_loop(query.loop);
    auto* context = pw_context_new(loop, nullptr, 0);
    // A failed connection skips the query but still releases the context and the loop below.
    query.core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (query.core) {
        static const pw_core_events coreEvents = [] {
            pw_core_events handlers {};
            handlers.version = PW_VERSION_CORE_EVENTS;
            handlers.done = ClockQuery::done;
            handlers.error = ClockQuery::error;
            return handlers;
        }();
        static const pw_registry_events registryEvents = [] {
            pw_registry_events handlers {};
            handlers.version = PW_VERSION_REGISTRY_EVENTS;
            handlers.global = ClockQuery::global;
            return handlers;
        }();
        pw_core_add_listener(query.core, &query.coreListener, &coreEvents, &query);
        query.registry = pw_core_get_registry(query.core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(query.registry, &query.registryListener, &registryEvents, &query);
        // The daemon answers in order, so this sync is done only after the globals that the
        // registry request above brings.
        query.pendingSync = pw_core_sync(query.core, PW_ID_CORE, 0);
        auto* timer = pw_loop_add_timer(loop, ClockQuery::timedOut, &query);
        timespec timeout { static_cast<time_t>(longestWait), 0 };
        // With no interval the timer fires once.
        pw_loop_update_timer(loop, timer, &timeout, nullptr, false);
        pw_main_loop_run(query.loop);
        // The proxies belong to the connection, so they go before it, and the loop goes last.
        if (query.settings)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(query.settings));
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(query.registry));
        pw_core_disconnect(query.core);
    }
    if (context)
        pw_context_destroy(context);
    pw_main_loop_destroy(query.loop);
    return query.clock;
}

} // namespace tilebeat
