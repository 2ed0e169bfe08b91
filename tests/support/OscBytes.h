#pragma once
// OSC packets written byte by byte, independent of oscpack: the expected side of the OSC tests,
// and malformed input that no packet writer would make.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TLTest {

using Bytes = std::vector<uint8_t>;

inline void PutBigEndian32(Bytes& out, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(word >> shift));
}

// A string with its terminating zero, padded with zeros to a multiple of four bytes.
inline void PutPadded(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// One message: Msg("/get").I(1).S("127.0.0.1:9000").S("/v").Bytes().
class Msg {
public:
    explicit Msg(std::string address) : m_address(std::move(address)), m_tags(",") {}
    Msg& I(int32_t v) { m_tags += 'i'; PutBigEndian32(m_data, static_cast<uint32_t>(v)); return *this; }
    Msg& F(float v) {
        uint32_t word = 0;
        std::memcpy(&word, &v, sizeof(word));
        m_tags += 'f';
        PutBigEndian32(m_data, word);
        return *this;
    }
    Msg& H(int64_t v) {
        m_tags += 'h';
        PutBigEndian32(m_data, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
        PutBigEndian32(m_data, static_cast<uint32_t>(v));
        return *this;
    }
    Msg& D(double v) {
        uint64_t word = 0;
        std::memcpy(&word, &v, sizeof(word));
        m_tags += 'd';
        PutBigEndian32(m_data, static_cast<uint32_t>(word >> 32));
        PutBigEndian32(m_data, static_cast<uint32_t>(word));
        return *this;
    }
    Msg& S(const std::string& v) { m_tags += 's'; PutPadded(m_data, v); return *this; }
    Msg& B(const Bytes& blob) {
        m_tags += 'b';
        PutBigEndian32(m_data, static_cast<uint32_t>(blob.size()));
        m_data.insert(m_data.end(), blob.begin(), blob.end());
        while (m_data.size() % 4 != 0)
            m_data.push_back(0);
        return *this;
    }
    Msg& Tag(char tag) { m_tags += tag; return *this; }  // T, F, N: no data
    TLTest::Bytes Bytes() const {
        TLTest::Bytes out;
        PutPadded(out, m_address);
        PutPadded(out, m_tags);
        out.insert(out.end(), m_data.begin(), m_data.end());
        return out;
    }

private:
    std::string m_address;
    std::string m_tags;
    TLTest::Bytes m_data;
};

// A bundle with the immediate time tag holding the given elements.
inline Bytes Bundle(const std::vector<Bytes>& elements) {
    Bytes out;
    PutPadded(out, "#bundle");
    PutBigEndian32(out, 0);
    PutBigEndian32(out, 1);
    for (const Bytes& element : elements) {
        PutBigEndian32(out, static_cast<uint32_t>(element.size()));
        out.insert(out.end(), element.begin(), element.end());
    }
    return out;
}

// What every reply of the server looks like: one message in an immediate bundle.
inline Bytes Reply(const Msg& message) { return Bundle({message.Bytes()}); }

} // namespace TLTest
