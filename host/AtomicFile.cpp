/*
 * Reserves a temporary file beside the target, leaves the writing to the caller through
 * tempPath(), and ends with either a rename in commit() or a removal in the destructor.
 */
#include "host/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/Error.h"

namespace TLHost {

namespace {
std::atomic<unsigned> g_counter{0}; // makes temporary names unique within the process
}

// For "/a/b.txt" the temporary name is "/a/.b.txt.tmp-PID-N". Sharing the folder keeps both names
// on one file system, which rename needs.
AtomicFile::AtomicFile(std::string path) : m_path(std::move(path)) {
    if (m_path.empty() || m_path.back() == '/')
        throw Error("cannot write " + m_path + ": not a file name");
    const size_t slash = m_path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_tempPath = folder + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(g_counter++);
        // O_EXCL makes open fail on an existing file instead of reusing it; that one error leads
        // to another try with the next number.
        const int fd = open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return;
        }
        if (errno != EEXIST)
            throw Error("cannot write " + m_path + ": " + std::strerror(errno));
    }
    throw Error("cannot write " + m_path + ": no free temporary name");
}

AtomicFile::~AtomicFile() {
    if (!m_committed)
        unlink(m_tempPath.c_str());
}

void AtomicFile::commit() {
    if (m_committed)
        return;
    // Replaces an existing target in one step. On failure m_committed stays false, so the
    // destructor still removes the temporary file.
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        throw Error("cannot write " + m_path + ": " + std::strerror(errno));
    m_committed = true;
}

} // namespace TLHost
