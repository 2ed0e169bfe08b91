#include "platform/Preferences.h"

#include "platform/AtomicFile.h"
#include "platform/PreferenceTable.h"
#include "platform/UserFolders.h"

#include <mutex>

namespace {

// A preferences file is a few hundred bytes; a much larger one is not ours to parse.
constexpr size_t kMaxFileBytes = 1024 * 1024;
// Longest text GetPrefString hands out (bytes).
constexpr size_t kMaxStringBytes = 1023;

std::mutex gWriteMutex; // any thread that sets a preference: one read-modify-write at a time

// The file as it is now; Failed when it exists but cannot be read.
QN::ReadResult Load(QN::PreferenceTable& table)
{
    const std::string path = QN::GetPreferencesPath();
    if (path.empty())
        return QN::ReadResult::Failed;
    std::string text;
    const QN::ReadResult result = QN::ReadSmallFile(path, kMaxFileBytes, text);
    table = QN::PreferenceTable::Parse(text);
    return result;
}

template <typename Change>
void Update(const char* key, Change change)
{
    if (key == nullptr || key[0] == '\0')
        return;
    std::lock_guard<std::mutex> lock(gWriteMutex);
    QN::PreferenceTable table;
    // A file that exists but cannot be read is left alone: rewriting it would lose every value.
    if (Load(table) == QN::ReadResult::Failed)
        return;
    change(table);
    const std::string configHome = QN::GetConfigHome();
    if (!QN::MakeFolders(configHome, 0700) || !QN::MakeFolders(configHome + "/quendel", 0755))
        return;
    QN::WriteFileAtomically(QN::GetPreferencesPath(), table.Serialise());
}

// At most maxBytes bytes, cut before a UTF-8 sequence that would not fit whole.
std::string Truncated(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

namespace QN {

std::string GetPreferencesPath()
{
    const std::string configHome = GetConfigHome();
    if (configHome.empty())
        return {};
    return configHome + "/quendel/Tidelock2.conf";
}

} // namespace QN

int GetPrefInt(const char* key, int defaultValue)
{
    if (key == nullptr)
        return defaultValue;
    QN::PreferenceTable table;
    Load(table);
    const QN::PreferenceTable::Value* value = table.Find(key);
    if (value == nullptr || value->type != QN::PreferenceTable::Type::Int)
        return defaultValue;
    return value->number;
}

void SetPrefInt(const char* key, int value)
{
    Update(key, [&](QN::PreferenceTable& table) { table.SetInt(key, value); });
}

void GetPrefString(const char* key, std::string& value)
{
    if (key == nullptr)
        return;
    QN::PreferenceTable table;
    Load(table);
    const QN::PreferenceTable::Value* found = table.Find(key);
    if (found == nullptr || found->type != QN::PreferenceTable::Type::String)
        return;
    value = Truncated(found->text, kMaxStringBytes);
}

void SetPrefString(const char* key, const std::string& value)
{
    Update(key, [&](QN::PreferenceTable& table) { table.SetString(key, value); });
}
