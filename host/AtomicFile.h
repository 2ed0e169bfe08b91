#pragma once
// A file written under a temporary name in its final folder and renamed into place by commit(),
// so readers see either no file or the whole file. Without commit() the temporary file is
// removed when the object goes away.
#include <string>

namespace TLHost {

class AtomicFile {
public:
    // Creates the (empty) temporary file now; throws Error naming the path when the folder
    // cannot be written.
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& path() const { return m_path; }
    // Where the content is to be written before commit(): ".NAME.tmp-PID-N" beside path().
    const std::string& tempPath() const { return m_tempPath; }
    // Renames the temporary file to path(); throws Error when that fails.
    void commit();
    bool committed() const { return m_committed; }

private:
    std::string m_path;
    std::string m_tempPath;
    bool m_committed = false;
};

} // namespace TLHost
