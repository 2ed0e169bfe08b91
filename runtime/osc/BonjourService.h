#pragma once
// Publishes one "_osc._udp" service through the Avahi daemon, so OSC controllers on the network
// find an instance's server. Without a reachable daemon nothing happens and nothing is printed.
// Owned and used by one thread (the OSC receive task); Avahi runs its own poll thread while a
// service is published, ended by Unpublish.
#include <string>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

namespace QN {

class BonjourService {
public:
    BonjourService() = default;
    ~BonjourService() { Unpublish(); }
    BonjourService(const BonjourService&) = delete;
    BonjourService& operator=(const BonjourService&) = delete;

    // Registers name on port (1..65535); false when no daemon is reachable or registration fails.
    bool Publish(const std::string& name, int port);
    void Unpublish();
    bool Published() const { return m_group != nullptr; }

private:
    AvahiThreadedPoll* m_poll = nullptr; // receive task only
    AvahiClient* m_client = nullptr;     // receive task only; used by Avahi's poll thread under its lock
    AvahiEntryGroup* m_group = nullptr;  // receive task only
};

} // namespace QN
