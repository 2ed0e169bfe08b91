#include "runtime/osc/BonjourService.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

namespace QN {

namespace {

// Name collisions and daemon restarts are not followed: the service is simply not visible then.
void ClientCallback(AvahiClient*, AvahiClientState, void*) {}
void GroupCallback(AvahiEntryGroup*, AvahiEntryGroupState, void*) {}

} // namespace

bool BonjourService::Publish(const std::string& name, int port) {
    Unpublish();
    if (port < 1 || port > 65535)
        return false;
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        return false;
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL this fails at once when no daemon is reachable.
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), static_cast<AvahiClientFlags>(0), ClientCallback, this,
                                &error);
    if (!m_client) {
        Unpublish();
        return false;
    }
    m_group = avahi_entry_group_new(m_client, GroupCallback, this);
    if (!m_group ||
        avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, static_cast<AvahiPublishFlags>(0),
                                      name.c_str(), "_osc._udp", nullptr, nullptr, static_cast<uint16_t>(port),
                                      nullptr) < 0 ||
        avahi_entry_group_commit(m_group) < 0 || avahi_threaded_poll_start(m_poll) < 0) {
        Unpublish();
        return false;
    }
    return true;
}

void BonjourService::Unpublish() {
    if (m_poll)
        avahi_threaded_poll_stop(m_poll);
    // Freeing the client frees its entry groups.
    if (m_client)
        avahi_client_free(m_client);
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
    m_group = nullptr;
    m_client = nullptr;
    m_poll = nullptr;
}

} // namespace QN
