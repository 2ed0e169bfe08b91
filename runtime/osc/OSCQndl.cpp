// "/qndl/" addresses, which set parameters of any registered instance, and "/t3d/" touch
// bundles, which fill the process-wide touch table. Both run on the receive task.
#include "runtime/osc/OSCHelper.h"

#include "runtime/osc/QndlOSCMessage.h"
#include "runtime/osc/SoundplaneData.h"
#include "runtime/registry/QndlInstanceTracker.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace QN {

namespace {

// A whole component of decimal digits within 0..INT32_MAX.
bool ReadNumber(const std::string& text, int32_t& number) {
    // Without this test an empty component would read as 0.
    if (text.empty())
        return false;
    // The limit is checked after every digit, so the 64-bit value cannot overflow however long the
    // text is. "007" gives 7; "2147483648" fails at its last digit, and number is left unchanged
    // on failure.
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return false;
    }
    number = static_cast<int32_t>(value);
    return true;
}

// Reads the address one "/"-separated component at a time.
class Components {
public:
    // Keeps a reference to the address, which must outlive this object.
    explicit Components(const std::string& address, size_t start) : m_address(address), m_position(start) {}
    // The text up to the next "/" or the end.
    std::string Next() {
        // Stops on the "/" without taking it, so the caller has to call Slash before the next
        // component. A second Next without it answers an empty string, as does the gap in "a//b".
        const size_t slash = m_address.find('/', m_position);
        const size_t end = slash == std::string::npos ? m_address.size() : slash;
        std::string component = m_address.substr(m_position, end - m_position);
        m_position = end;
        return component;
    }
    // Takes a "/" when one follows.
    bool Slash() {
        if (m_position < m_address.size() && m_address[m_position] == '/') {
            ++m_position;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return m_position >= m_address.size(); }

private:
    const std::string& m_address;
    size_t m_position;
};

} // namespace

// Reads the address as a chain of groups, each naming an instance and a parameter and using up one
// float argument. "/qndl/1/2/3/4" with 0.5 and 0.7 sets parameter 2 of instance 1 to 0.5, then
// parameter 4 of instance 3 to 0.7. Groups are applied as they are read, so an error in a later
// group leaves the earlier ones set.
void OSCHelper::ProcessQNDLMessage(const osc::ReceivedMessage& message, const IpEndpointName&) {
    const std::string address = message.AddressPattern();
    const auto fail = [&]() { throw std::runtime_error(address); };
    // The length of "/qndl/"; the caller must have matched that prefix already.
    size_t start = 6;
    bool multi = false;
    // "+multi1/" is the one accepted modifier; it adds a third component to every group of the
    // address.
    if (address.compare(start, 1, "+") == 0) {
        if (address.compare(start, 8, "+multi1/") != 0)
            fail();
        multi = true;
        start += 8;
    }
    Components parts(address, start);
    osc::ReceivedMessageArgumentIterator argument = message.ArgumentsBegin();
    const osc::ReceivedMessageArgumentIterator end = message.ArgumentsEnd();

    for (;;) {
        QndlOSCMessage group{nullptr, 0, nullptr, -1, 0};
        const std::string instance = parts.Next();
        if (instance.empty() || !parts.Slash())
            fail();
        // Declared outside the branch because group.oscName points into it until HandleQNDLMessage
        // returns; parameter below has the same duty for parameterName.
        std::string oscName;
        // The first character decides: a digit means an instance number, anything else a name
        // followed by a number or "*". "3x" is therefore an error, not a name.
        if (instance[0] >= '0' && instance[0] <= '9') {
            if (!ReadNumber(instance, group.instanceNumber))
                fail();
        } else {
            oscName = instance;
            const std::string luid = parts.Next();
            // ReadNumber accepts no sign, so -1 can only come from "*".
            if (luid == "*")
                group.instanceNumber = -1;
            else if (!ReadNumber(luid, group.instanceNumber))
                fail();
            if (!parts.Slash())
                fail();
            group.oscName = oscName.c_str();
        }
        const std::string parameter = parts.Next();
        if (parameter.empty())
            fail();
        if (parameter[0] >= '0' && parameter[0] <= '9') {
            if (!ReadNumber(parameter, group.parameterIndex))
                fail();
        } else {
            group.parameterName = parameter.c_str();
        }
        // The address counts from 1 and the offset from 0, so a component of "1" gives offset 0.
        if (multi) {
            int32_t n = 0;
            if (!parts.Slash() || !ReadNumber(parts.Next(), n))
                fail();
            group.parameterOffset = n - 1;
        }
        // Only a float tag is accepted; an integer argument is refused, as is an address with more
        // groups than arguments.
        if (argument == end || argument->TypeTag() != osc::FLOAT_TYPE_TAG)
            fail();
        const float value = argument->AsFloat();
        ++argument;
        if (!std::isfinite(value))
            fail();
        QndlInstanceTracker::HandleQNDLMessage(group, value);

        if (parts.AtEnd())
            return;
        // Another group must follow the "/", so an address ending in "/" is an error.
        if (!parts.Slash() || parts.AtEnd())
            fail();
    }
}

// The first element alone decides: a bundle led by a "/t3d/frm" message goes whole to the touch
// input. Others take oscpack's way, which hands each element back to the virtual ProcessMessage or
// ProcessBundle, so a nested touch bundle is recognized too.
void OSCHelper::ProcessBundle(const osc::ReceivedBundle& bundle, const IpEndpointName& remoteEndpoint) {
    if (bundle.ElementCount() > 0) {
        const osc::ReceivedBundleElement first = *bundle.ElementsBegin();
        if (first.IsMessage() && std::strncmp(osc::ReceivedMessage(first).AddressPattern(), "/t3d/frm", 8) == 0) {
            ProcessT3DBundle(bundle);
            return;
        }
    }
    osc::OscPacketListener::ProcessBundle(bundle, remoteEndpoint);
}

void OSCHelper::ProcessT3DBundle(const osc::ReceivedBundle& bundle) {
    try {
        for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) {
            if (it->IsBundle())
                continue;
            const osc::ReceivedMessage message(*it);
            const char* address = message.AddressPattern();
            if (std::strncmp(address, "/t3d/frm", 8) == 0 || std::strncmp(address, "/t3d/tch", 8) != 0)
                continue;
            // The loop stops as soon as the number passes kSoundplaneTouches, so a long run of
            // digits cannot overflow the int. Missing digits, 0 and numbers too high skip this
            // message only.
            int touch = 0;
            const char* digit = address + 8;
            for (; *digit >= '0' && *digit <= '9' && touch <= kSoundplaneTouches; ++digit)
                touch = touch * 10 + (*digit - '0');
            if (digit == address + 8 || touch < 1 || touch > kSoundplaneTouches)
                continue;
            float x = 0.0f, y = 0.0f, z = 0.0f, note = 0.0f;
            // oscpack throws when one of the four is missing or not a float. All are read and
            // checked before the first store, so a bad message leaves its table entry as it was.
            message.ArgumentStream() >> x >> y >> z >> note;
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(note))
                throw std::runtime_error("touch value is not finite");
            // Touches count from 1 in the address and from 0 in the table: "/t3d/tch3" fills entry
            // 2.
            SoundplaneTouch& entry = gSoundplaneData[touch - 1];
            entry.x.store(x, std::memory_order_relaxed);
            entry.y.store(y, std::memory_order_relaxed);
            entry.z.store(z, std::memory_order_relaxed);
            entry.note.store(note, std::memory_order_relaxed);
            // Stored last, with release order, so a reader that acquires this flag also sees the
            // values written before it. A touch counts as active while z is above 0.
            entry.active.store(z > 0.0f, std::memory_order_release);
            AddToRecentList(message);
        }
    } catch (const std::exception& e) {
        // An error ends this bundle only: touches stored before it stay, later ones are not read.
        std::printf("error while parsing message: %s\n", e.what());
        std::fflush(stdout);
    }
}

} // namespace QN
