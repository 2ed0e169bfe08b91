// Preferences, bundle resources, script folders, alerts, the log, locks and worker tasks.
#include "platform/Alerts.h"
#include "platform/BinarySemaphore.h"
#include "platform/BundlePath.h"
#include "platform/CriticalSection.h"
#include "platform/EventFlags.h"
#include "platform/FileLoader.h"
#include "platform/HostTime.h"
#include "platform/Log.h"
#include "platform/PreferenceKeys.h"
#include "platform/Preferences.h"
#include "platform/SupportFolders.h"
#include "platform/Task.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A fresh folder, removed with everything in it.
class TempFolder {
public:
    // The folder has one owner. The destructor deletes whatever path_ names, so a copy of this
    // object would remove the folder while the other still used it.
    TempFolder()
    {
        // mkdtemp writes the generated name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal. When it fails, path_ stays empty and marks that
        // there is nothing to remove.
        char pattern[] = "/tmp/tl-platform-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempFolder()
    {
        // The empty check keeps a failed creation from running rm at all. The single quotes hold
        // as long as the path contains no quote of its own, which the fixed pattern ensures.
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Binary mode keeps \r, NUL and bytes above 0x7F as given, which the tests on line ends and whole
// resources depend on.
void WriteFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one has to check for it separately.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void MakeFolder(const std::string& path)
{
    // A fatal assertion only returns from this helper and needs it to be void. The calling test is
    // marked as failed but runs on. The quotes let folder names contain spaces, as the support
    // folder tests need, and -p accepts a folder that already exists.
    ASSERT_EQ(std::system(("mkdir -p '" + path + "'").c_str()), 0);
}

// Lists hidden names too, so a leftover temporary file shows up whatever it is called. A folder
// that cannot be opened gives an empty list. The names are sorted because readdir promises no
// order, and the callers compare whole lists.
std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Restores the variables the tests change.
class EnvironmentGuard {
public:
    EnvironmentGuard()
    {
        for (const char* name : kNames) {
            // The value is copied into a string at once, because a later setenv may invalidate the
            // pointer getenv returned. The flag keeps an unset variable apart from one set to an
            // empty value, so the destructor can restore either state.
            const char* value = std::getenv(name);
            saved_.push_back({value != nullptr, value ? value : ""});
        }
    }
    ~EnvironmentGuard()
    {
        // saved_ was filled in the order of kNames, so index i refers to the same variable in
        // both.
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first)
                setenv(kNames[i], saved_[i].second.c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    // A test that changes another variable has to add it here, or the change leaks into the tests
    // that run after it.
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    std::vector<std::pair<bool, std::string>> saved_;
};

// Points XDG_CONFIG_HOME at a temporary folder for one test.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no preference is
        // written when there is no temporary folder to hold it.
        ASSERT_FALSE(config_.Path().empty());
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    }
    std::string Folder() const { return config_.Path() + "/quendel"; }
    std::string File() const { return Folder() + "/Tidelock2.conf"; }

    // Constructed before SetUp runs, so it records the values from before the fixture changes
    // them. As the first member it is destroyed last, after config_ has removed its folder.
    EnvironmentGuard environment_;
    TempFolder config_;
};

TEST_F(PreferencesTest, FileLivesInTheConfigHome)
{
    EXPECT_EQ(QN::GetPreferencesPath(), File());
    SetPrefInt(QN::kPrefOSCBasePort, 7100);
    // SetUp creates only the config home, so finding the file here also shows that the first write
    // made the folder above it.
    struct stat info {};
    EXPECT_EQ(stat(File().c_str(), &info), 0);
}

TEST_F(PreferencesTest, RelativeConfigHomeIsIgnored)
{
    // The XDG rules accept absolute paths only, so a relative value has to count as unset and the
    // path falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/folder", 1);
    setenv("HOME", config_.Path().c_str(), 1);
    EXPECT_EQ(QN::GetPreferencesPath(), config_.Path() + "/.config/quendel/Tidelock2.conf");
}

TEST_F(PreferencesTest, MissingFileGivesTheDefaults)
{
    EXPECT_EQ(GetPrefInt(QN::kPrefOSCBasePort, QN::kPrefOSCBasePortDefault), 7000);
    // GetPrefString has no default argument: the caller's variable carries the default in and must
    // come back untouched when the key has no usable value.
    std::string skin = "preset";
    GetPrefString(QN::kPrefSkin, skin);
    EXPECT_EQ(skin, "preset");
}

TEST_F(PreferencesTest, IntegersRoundTrip)
{
    const struct {
        const char* key;
        int value;
    } cases[] = {
        {"OSC Base Port", 9000}, {"zero", 0}, {"minus one", -1}, {"lowest", INT_MIN},
        {"highest", INT_MAX},    {"key=with equals", 5}, {"key\\with backslash", 6},
    };
    // All keys are written before the first is read, so a write that damages an entry stored
    // earlier is caught as well. The read default of 42 is none of the stored values, so a lost
    // key cannot pass for a stored one.
    for (const auto& c : cases)
        SetPrefInt(c.key, c.value);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(GetPrefInt(c.key, 42), c.value);
    }
}

TEST_F(PreferencesTest, StringsRoundTrip)
{
    // These values contain characters that could break a file of one key=value entry per line:
    // separators, line ends, backslashes, control bytes and a leading hash. Strings holding a NUL
    // or given with a length are built with an explicit count, since a plain literal would end at
    // the first NUL.
    const struct {
        const char* key;
        std::string value;
    } cases[] = {
        {"Skin", "Dark Blue"},       {"empty", ""},
        {"equals", "a=b=c"},         {"line break", "one\ntwo\r\n"},
        {"backslashes", "C:\\x\\n"}, {"tab and control", std::string("\t\x01\x7F", 3)},
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F"}, {"NUL inside", std::string("a\0b", 3)},
        {"hash first", "# not a comment"},
    };
    for (const auto& c : cases)
        SetPrefString(c.key, c.value);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::string value = "unset";
        GetPrefString(c.key, value);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(PreferencesTest, WrongTypeGivesTheDefault)
{
    // Text that looks like a number is not converted: the stored type has to match the type asked
    // for, so the result is 7000 and not 8000.
    SetPrefString(QN::kPrefOSCBasePort, "8000");
    EXPECT_EQ(GetPrefInt(QN::kPrefOSCBasePort, QN::kPrefOSCBasePortDefault), 7000);

    SetPrefInt(QN::kPrefSkin, 3);
    std::string skin = "preset";
    GetPrefString(QN::kPrefSkin, skin);
    EXPECT_EQ(skin, "preset");
}

TEST_F(PreferencesTest, LaterWriteReplacesTheTypeAndValue)
{
    SetPrefString(QN::kPrefOSCBasePort, "text");
    SetPrefInt(QN::kPrefOSCBasePort, 7200);
    EXPECT_EQ(GetPrefInt(QN::kPrefOSCBasePort, 7000), 7200);
    SetPrefInt(QN::kPrefOSCBasePort, 7300);
    EXPECT_EQ(GetPrefInt(QN::kPrefOSCBasePort, 7000), 7300);
}

TEST_F(PreferencesTest, ReadsAHandWrittenFile)
{
    MakeFolder(Folder());
    // The C++ escapes hide the file's own: the Skin line reads Dark\=Blue\n2 on disk, where \=
    // stands for an equals sign and \n for a line break. The first entry ends in \r\n to show that
    // a carriage return before the line end is not part of the number.
    WriteFile(File(),
              "# written by hand\n"
              "int OSC Base Port=7100\r\n"
              "string Skin=Dark\\=Blue\\n2\n"
              "int Enable eye candy=99999999999\n"  // beyond 32 bits
              "int VC output arrangement=2x\n"      // not a number
              "float Some Future Key=1.5\n"          // a type we do not know
              "string Bad Escape=a\\q\n"
              "int Enable constant redraw=0\n"
              "int Enable constant redraw=1\n");    // the last line of a key holds
    EXPECT_EQ(GetPrefInt("OSC Base Port", 7000), 7100);
    std::string skin;
    GetPrefString("Skin", skin);
    EXPECT_EQ(skin, "Dark=Blue\n2");
    // Both defaults are 1, while clamping 99999999999 or reading only the leading digit of 2x
    // would give another number. A malformed integer therefore has to be rejected whole.
    EXPECT_EQ(GetPrefInt("Enable eye candy", 1), 1);
    EXPECT_EQ(GetPrefInt("VC output arrangement", 1), 1);
    std::string bad = "preset";
    GetPrefString("Bad Escape", bad);
    // \q is no known escape, so the entry counts as unreadable and the preset stays; a partly
    // decoded value must not come back.
    EXPECT_EQ(bad, "preset");
    EXPECT_EQ(GetPrefInt("Enable constant redraw", 5), 1);
}

TEST_F(PreferencesTest, WriteKeepsLinesItCannotRead)
{
    MakeFolder(Folder());
    WriteFile(File(), "float Some Future Key=1.5\nint Enable eye candy=0\n");
    SetPrefInt("OSC Base Port", 7400);
    const std::string text = ReadFile(File());
    // Entries of an unknown type must survive a rewrite byte for byte, so that a setting this code
    // cannot interpret is not lost when another key changes.
    EXPECT_NE(text.find("float Some Future Key=1.5\n"), std::string::npos);
    EXPECT_EQ(GetPrefInt("Enable eye candy", 1), 0);
    EXPECT_EQ(GetPrefInt("OSC Base Port", 7000), 7400);
}

TEST_F(PreferencesTest, UnreadableFileIsNeitherReadNorReplaced)
{
    // A folder where the file should be: it cannot be read, and a write must not clobber it.
    MakeFolder(File());
    WriteFile(File() + "/inside", "x");
    EXPECT_EQ(GetPrefInt("OSC Base Port", 7000), 7000);
    SetPrefInt("OSC Base Port", 7500);
    struct stat info {};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    // The folder holds a file, so a write that removed or replaced the path would show here or in
    // the check of the inner file.
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(ReadFile(File() + "/inside"), "x");
}

// Far beyond any file read, even in a sanitized build.
constexpr auto kFifoWatchdog = std::chrono::seconds(10);

// Runs work on a thread of its own; true when it returned before the watchdog. Past the watchdog
// it opens the FIFO for writing until work returns, which releases a reader blocked on it, so a
// hang fails the test instead of stalling the run.
bool ReturnsBesideAnIdleFifo(const std::string& fifo, const std::function<void()>& work)
{
    // The worker sets the promise after work has returned, so waiting on the future with a time
    // limit tells whether work is still running, which a plain join could not do without blocking.
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    const bool inTime = returned.wait_for(kFifoWatchdog) == std::future_status::ready;
    const auto pending = [&] { return returned.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; };
    // When work returned in time, pending is false at once and nothing is opened. Otherwise each
    // of up to 1000 rounds waits 10 ms, about 10 seconds in all. With O_NONBLOCK an open for
    // writing fails instead of blocking when no reader is there, and closing the descriptor again
    // gives a released reader its end of file.
    for (int i = 0; i < 1000 && pending(); ++i) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    }
    // The worker is still stuck here. Joining would hang and destroying a joinable thread would
    // call terminate, so the process ends at once. _Exit need not flush stdio buffers, hence the
    // explicit flush before it.
    if (returned.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: a preferences call blocked on a FIFO\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    // The join comes before the return because work and the thread use this function's locals and
    // the caller's by reference.
    worker.join();
    return inTime;
}

TEST_F(PreferencesTest, FifoIsNeitherWaitedOnNorReplaced)
{
    MakeFolder(Folder());
    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    // Starts at a value other than the expected 7000, so the later check proves that the call ran
    // and gave its default.
    int port = 0;
    std::string skin = "preset";
    const bool returned = ReturnsBesideAnIdleFifo(File(), [&] {
        port = GetPrefInt("OSC Base Port", 7000);
        GetPrefString("Skin", skin);
        SetPrefInt("OSC Base Port", 7500);
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(port, 7000);
    EXPECT_EQ(skin, "preset");
    struct stat info {};
    // lstat looks at the entry itself, and the folder listing after it shows that the refused
    // write left no temporary file behind.
    ASSERT_EQ(lstat(File().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"Tidelock2.conf"});
}

TEST_F(PreferencesTest, LongStringIsCutAt1023BytesOnACharacterBoundary)
{
    SetPrefString("ascii", std::string(2000, 'a'));
    std::string value;
    GetPrefString("ascii", value);
    EXPECT_EQ(value, std::string(1023, 'a'));

    // 1022 letters and a two-byte character: the character does not fit whole.
    SetPrefString("utf8", std::string(1022, 'a') + "\xC3\xA9");
    GetPrefString("utf8", value);
    EXPECT_EQ(value, std::string(1022, 'a'));
}

TEST_F(PreferencesTest, AnotherProcessSeesAWrite)
{
    SetPrefInt("OSC Base Port", 7001);
    // The child reports through its exit status, because a googletest failure recorded in its copy
    // of the process would never reach the parent. It has to leave through _exit: returning from
    // the test would run the fixture's destructors, which delete the shared folder, and then the
    // remaining tests a second time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool sawParent = GetPrefInt("OSC Base Port", 0) == 7001;
        SetPrefString("Skin", "from child");
        _exit(sawParent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string skin;
    GetPrefString("Skin", skin);
    EXPECT_EQ(skin, "from child");
    // The child wrote only the skin, so the port must still hold the parent's value: a write in
    // one process keeps the keys set by another.
    EXPECT_EQ(GetPrefInt("OSC Base Port", 0), 7001);
}

TEST_F(PreferencesTest, WritesLeaveNoTemporaryFiles)
{
    for (int i = 0; i < 20; ++i)
        SetPrefInt("OSC Base Port", 7000 + i);
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"Tidelock2.conf"});
}

TEST_F(PreferencesTest, ConcurrentWritersLoseNoUpdate)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 15;
    std::vector<std::thread> threads;
    // Each thread owns one key but all share one file, so a read-change-write that is not held
    // together would drop another thread's latest value. Rounds run from 0 to 15, so each key must
    // end at 15; -1 would mean the key vanished.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            const std::string key = "writer " + std::to_string(t);
            for (int round = 0; round <= kRounds; ++round)
                SetPrefInt(key.c_str(), round);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(GetPrefInt(("writer " + std::to_string(t)).c_str(), -1), kRounds) << t;
}

TEST(PreferenceKeysTest, TableOfKeysAndDefaults)
{
    // The key texts are also the names stored in the file, so changing one would orphan the
    // settings saved under it.
    EXPECT_STREQ(QN::kPrefOSCBasePort, "OSC Base Port");
    EXPECT_EQ(QN::kPrefOSCBasePortDefault, 7000);
    EXPECT_STREQ(QN::kPrefDefaultInterfaceCategory, "Default interface category");
    EXPECT_EQ(QN::kPrefDefaultInterfaceCategoryDefault, 0);
    EXPECT_STREQ(QN::kPrefEnableEyeCandy, "Enable eye candy");
    EXPECT_EQ(QN::kPrefEnableEyeCandyDefault, 1);
    EXPECT_STREQ(QN::kPrefEnableConstantRedraw, "Enable constant redraw");
    EXPECT_EQ(QN::kPrefEnableConstantRedrawDefault, 1);
    EXPECT_STREQ(QN::kPrefEnableFloatingTooltip, "Enable floating tooltip");
    EXPECT_EQ(QN::kPrefEnableFloatingTooltipDefault, 0);
    EXPECT_STREQ(QN::kPrefSkin, "Skin");
    EXPECT_STREQ(QN::kPrefSkinDefault, "");
    EXPECT_STREQ(QN::kPrefVCOutputArrangement, "VC output arrangement");
    EXPECT_EQ(QN::kPrefVCOutputArrangementDefault, 1);
    EXPECT_STREQ(QN::kPrefOSCListenAddress, "OSC Listen Address");
}

// A bundle folder laid out as the suite's: X.vst3/Contents/Resources.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bundle_ = folder_.Path() + "/Test.vst3";
        resources_ = bundle_ + "/Contents/Resources";
        MakeFolder(resources_);
    }
    TempFolder folder_;
    std::string bundle_;
    std::string resources_;
};

TEST_F(BundleTest, LoadsAResourceWhole)
{
    // The explicit length carries the contents past the NUL at index 11 to the 0xFF byte at index
    // 12. A loader that treats the file as a C string would return only the first 11 bytes.
    const std::string contents("print('hi')\0\xFF tail", 17);
    WriteFile(resources_ + "/midi.lua", contents);
    MakeFolder(resources_ + "/skins");
    // The name starts with two dots but is not a parent step. The check for ".." has to compare
    // whole path components, not search for the characters.
    WriteFile(resources_ + "/skins/..dots", "dots");

    QN::FileLoader loader("midi.lua", bundle_.c_str());
    ASSERT_NE(loader.Data(), nullptr);
    EXPECT_EQ(std::string(loader.Chars(), loader.Size()), contents);

    QN::FileLoader nested("skins/..dots", bundle_.c_str());
    EXPECT_EQ(std::string(nested.Chars(), nested.Size()), "dots");
}

TEST_F(BundleTest, FailuresGiveNoDataAndSizeZero)
{
    // This file exists one level above Resources, so "../secret.lua" and the absolute name both
    // point at something readable. They must fail because of the name, not because the file is
    // missing.
    WriteFile(bundle_ + "/Contents/secret.lua", "secret");
    WriteFile(resources_ + "/empty.lua", "");
    MakeFolder(resources_ + "/folder.lua");
    const std::string absolute = bundle_ + "/Contents/secret.lua";
    const struct {
        const char* label;
        const char* name;
        const char* bundle;
    } cases[] = {
        {"missing resource", "missing.lua", bundle_.c_str()},
        {"missing bundle", "midi.lua", "/nonexistent/Nothing.vst3"},
        {"parent component", "../secret.lua", bundle_.c_str()},
        {"parent inside", "skins/../../secret.lua", bundle_.c_str()},
        {"absolute name", absolute.c_str(), bundle_.c_str()},
        {"empty name", "", bundle_.c_str()},
        {"null name", nullptr, bundle_.c_str()},
        {"a folder", "folder.lua", bundle_.c_str()},
        {"empty file", "empty.lua", bundle_.c_str()},
        {"own bundle outside one", "midi.lua", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A null bundle means the bundle of the running module. The test executable is in none, so
        // the last case has no folder to look in.
        QN::FileLoader loader(c.name, c.bundle);
        EXPECT_EQ(loader.Data(), nullptr);
        EXPECT_EQ(loader.Size(), 0u);
    }
}

TEST(BundlePathTest, BundleOfAModulePath)
{
    // The bundle is three folders above the module file: for
    // /Tidelock.vst3/Contents/x86_64-linux/Tidelock.so, dropping the file name, x86_64-linux and
    // Contents leaves /Tidelock.vst3. All three levels must match, so a missing .vst3 ending,
    // another architecture folder or another name for Contents each give an empty string.
    const struct {
        const char* module;
        const char* bundle;
    } cases[] = {
        {"/home/u/.vst3/Tidelock.vst3/Contents/x86_64-linux/Tidelock.so", "/home/u/.vst3/Tidelock.vst3"},
        {"/Tidelock.vst3/Contents/x86_64-linux/Tidelock.so", "/Tidelock.vst3"},
        {"/home/u/Tidelock/Contents/x86_64-linux/Tidelock.so", ""},
        {"/home/u/Tidelock.vst3/Contents/i386-linux/Tidelock.so", ""},
        {"/home/u/Tidelock.vst3/Other/x86_64-linux/Tidelock.so", ""},
        {"/usr/bin/platform_test", ""},
        {"Tidelock.so", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QN::BundlePathOfModule(c.module), c.bundle) << c.module;
}

TEST(BundlePathTest, TestExecutableIsNotInABundle)
{
    EXPECT_EQ(QN::GetBundlePath(), "");
}

TEST(BundlePathTest, ModuleInsideABundleFindsItAndItsResources)
{
    const std::string resources = std::string(TL_PROBE_BUNDLE) + "/Contents/Resources";
    MakeFolder(resources);
    WriteFile(resources + "/probe.txt", "12345");

    void* module = dlopen(TL_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using PathFunction = const char* (*)();
    using SizeFunction = unsigned long (*)(const char*);
    // The probe exports its functions with extern "C", so dlsym finds them under their plain
    // names.
    const auto bundlePath = reinterpret_cast<PathFunction>(dlsym(module, "ProbeBundlePath"));
    const auto resourceSize = reinterpret_cast<SizeFunction>(dlsym(module, "ProbeResourceSize"));
    ASSERT_NE(bundlePath, nullptr);
    ASSERT_NE(resourceSize, nullptr);

    char resolved[PATH_MAX];
    // The expected path is resolved first, because the configured one may be relative or run
    // through symbolic links while the probe is expected to report the real path.
    ASSERT_NE(realpath(TL_PROBE_BUNDLE, resolved), nullptr);
    // The probe returns a pointer into a static string of its own, so it has to be copied before
    // dlclose can unload the module.
    EXPECT_EQ(std::string(bundlePath()), resolved);
    EXPECT_EQ(resourceSize("probe.txt"), 5u);
    EXPECT_EQ(resourceSize("missing.txt"), 0u);
    EXPECT_EQ(resourceSize("../x86_64-linux/Probe.so"), 0u);
    dlclose(module);
    unlink((resources + "/probe.txt").c_str());
}

class SupportFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
        // The process id makes a match with a really installed plug-in folder unlikely, so the
        // script lists hold only what a test puts there. The space in the name checks that such
        // paths work too.
        name_ = "Tidelock Test " + std::to_string(getpid());
        scripts_ = data_.Path() + "/Quendel/" + name_ + "/Scripts";
        MakeFolder(scripts_);
    }
    EnvironmentGuard environment_;
    TempFolder data_;
    std::string name_;
    std::string scripts_;
};

TEST_F(SupportFoldersTest, DomainFolders)
{
    EXPECT_EQ(QN::GetApplicationSupportFolder(QN::kUserDomain), data_.Path());
    EXPECT_EQ(QN::GetApplicationSupportFolder(QN::kLocalDomain), "/usr/local/share");
    EXPECT_EQ(QN::GetApplicationSupportFolder(0), "");

    setenv("XDG_DATA_HOME", "not/absolute", 1);
    setenv("HOME", data_.Path().c_str(), 1);
    EXPECT_EQ(QN::GetApplicationSupportFolder(QN::kUserDomain), data_.Path() + "/.local/share");
}

TEST_F(SupportFoldersTest, OnlyReadableLuaFilesAreScripts)
{
    // Only a.lua may pass. The others fail by one trait each: another extension, nothing before
    // the extension, .lua not at the end, a folder, and a FIFO, which a check that opened it for
    // reading could block on.
    WriteFile(scripts_ + "/a.lua", "-- a");
    WriteFile(scripts_ + "/b.txt", "-- b");
    WriteFile(scripts_ + "/.lua", "-- hidden");
    WriteFile(scripts_ + "/x.lua.bak", "-- backup");
    MakeFolder(scripts_ + "/c.lua");
    ASSERT_EQ(mkfifo((scripts_ + "/d.lua").c_str(), 0644), 0);

    // The entry already in the list shows that scripts are appended and the caller's contents are
    // kept.
    std::vector<std::string> paths{"kept"};
    QN::GetScripts(paths, name_);
    EXPECT_EQ(paths, (std::vector<std::string>{"kept", scripts_ + "/a.lua"}));
}

TEST_F(SupportFoldersTest, UnreadableScriptIsSkipped)
{
    // Permission bits do not stop root, so the file would count as readable and the test would
    // fail for no fault in the code.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteFile(scripts_ + "/locked.lua", "-- locked");
    chmod((scripts_ + "/locked.lua").c_str(), 0);
    std::vector<std::string> paths;
    QN::GetScripts(paths, name_);
    EXPECT_TRUE(paths.empty());
}

TEST_F(SupportFoldersTest, UserScriptsComeBeforeLocalOnes)
{
    // The local domain is not ours to write; a second support folder stands in for it.
    TempFolder local;
    const std::string localScripts = local.Path() + "/Quendel/" + name_ + "/Scripts";
    MakeFolder(localScripts);
    WriteFile(localScripts + "/local.lua", "");
    WriteFile(scripts_ + "/user.lua", "");

    std::vector<std::string> paths;
    QN::GetScripts(paths, name_);
    QN::AppendScriptsOf(paths, local.Path(), name_);
    EXPECT_EQ(paths, (std::vector<std::string>{scripts_ + "/user.lua", localScripts + "/local.lua"}));

    std::vector<std::string> none;
    // Neither a plug-in without a folder nor an empty support folder is an error; both leave the
    // list as it was.
    QN::AppendScriptsOf(none, local.Path(), "No Such Plug-in");
    QN::AppendScriptsOf(none, "", name_);
    EXPECT_TRUE(none.empty());
}

TEST_F(SupportFoldersTest, FontFolders)
{
    // The order matters, as the whole list is compared. The fixture never creates the fonts folder
    // under data_, yet it is expected, so folders are listed without regard to whether they exist.
    const std::vector<std::string> expected{"/usr/local/share/fonts", data_.Path() + "/fonts", "/usr/share/fonts"};
    EXPECT_EQ(QN::GetFontFolders(), expected);
}

TEST(AlertsTest, HeadlessAlertsPrintOneLineAndAnswerTheSafeDefault)
{
    // Without a title a standard alert uses "Error" and a yes/no alert "Question", and a null
    // message prints as empty text. The percent signs must come out unchanged, so the message may
    // never serve as a format string.
    const struct {
        const char* label;
        bool yesNo;
        const char* title;
        const char* message;
        const char* line;
    } cases[] = {
        {"standard, no title", false, nullptr, "File not found", "Error: File not found\n"},
        {"standard, title", false, "Calibration", "Saved", "Calibration: Saved\n"},
        {"format characters", false, nullptr, "100% %s %n %d", "Error: 100% %s %n %d\n"},
        {"yes/no, no title", true, nullptr, "Overwrite?", "Question: Overwrite?\n"},
        {"yes/no, title", true, "Replace", "Replace the file?", "Replace: Replace the file?\n"},
        {"no message", true, nullptr, nullptr, "Question: \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::internal::CaptureStderr();
        if (c.yesNo)
            EXPECT_FALSE(QN::YesNoAlert(c.title, c.message));
        else
            EXPECT_EQ(QN::StandardAlert(c.title, c.message), QN::kAlertOK);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

struct PresentedAlert {
    QN::AlertKind kind;
    std::string title;
    std::string message;
};
// The presenter is a plain function without a context argument, so it can hand its records to the
// test only through a global. A test that uses it has to clear it first.
std::vector<PresentedAlert> gPresented;

bool AnswerYes(QN::AlertKind kind, const char* title, const char* message)
{
    gPresented.push_back({kind, title, message});
    return true;
}

TEST(AlertsTest, PresenterReplacesTheHeadlessLine)
{
    gPresented.clear();
    QN::SetAlertPresenter(&AnswerYes);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(QN::YesNoAlert(nullptr, "Go?"));
    EXPECT_EQ(QN::StandardAlert(nullptr, "Done"), QN::kAlertOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Passing null brings back the printed line. It is done before the fatal assertion below,
    // which could otherwise leave the presenter installed for later tests.
    QN::SetAlertPresenter(nullptr);

    ASSERT_EQ(gPresented.size(), 2u);
    EXPECT_EQ(gPresented[0].kind, QN::AlertKind::YesNo);
    EXPECT_EQ(gPresented[0].title, "Question");
    EXPECT_EQ(gPresented[0].message, "Go?");
    EXPECT_EQ(gPresented[1].kind, QN::AlertKind::Standard);
    EXPECT_EQ(gPresented[1].title, "Error");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(QN::YesNoAlert(nullptr, "Again?"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Question: Again?\n");
}

TEST(LogTest, KeepsTheRecentLinesOldestFirst)
{
    QN::ClearRecentLogLines();
    logToNSLog("first %s");
    // A null line is ignored and leaves no empty entry, so the history holds two lines, and "first
    // %s" stays as written because the text is not a format.
    logToNSLog(nullptr);
    logToNSLog("second");
    EXPECT_EQ(QN::RecentLogLines(), (std::vector<std::string>{"first %s", "second"}));

    QN::ClearRecentLogLines();
    const size_t total = QN::kLogHistoryLines + 10;
    for (size_t i = 0; i < total; ++i)
        logToNSLog(("line " + std::to_string(i)).c_str());
    const std::vector<std::string> lines = QN::RecentLogLines();
    ASSERT_EQ(lines.size(), QN::kLogHistoryLines);
    EXPECT_EQ(lines.front(), "line 10");
    EXPECT_EQ(lines.back(), "line " + std::to_string(total - 1));
}

TEST(LogTest, LongLineIsCutInTheHistory)
{
    QN::ClearRecentLogLines();
    logToNSLog(std::string(2 * QN::kLogHistoryLineBytes, 'x').c_str());
    // The history keeps one byte less than kLogHistoryLineBytes, so a line of twice that size is
    // cut to kLogHistoryLineBytes - 1 characters.
    EXPECT_EQ(QN::RecentLogLines(), std::vector<std::string>{std::string(QN::kLogHistoryLineBytes - 1, 'x')});
}

TEST(LogTest, ThreadsLogWholeLines)
{
    QN::ClearRecentLogLines();
    constexpr int kThreads = 4;
    constexpr int kLines = 16; // kThreads * kLines fit the history
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                logToNSLog(("thread " + std::to_string(t) + " line " + std::to_string(i)).c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::string> lines = QN::RecentLogLines();
    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            expected.push_back("thread " + std::to_string(t) + " line " + std::to_string(i));
    // The threads interleave in any order, so both lists are sorted before comparing. A lost,
    // repeated or mixed-up line still makes them differ.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST(CriticalSectionTest, SameThreadEntersAgainOthersWait)
{
    QN::CriticalSection section;
    section.Enter();
    section.Enter();
    std::atomic<bool> otherInside{false};
    std::thread other([&] {
        QN::CriticalSectionGuard guard(section);
        otherInside.store(true);
    });
    // Two calls of Enter need two of Leave. After the first the section is still held, so the
    // other thread cannot be inside, whether or not it has started running yet.
    section.Leave();
    EXPECT_FALSE(otherInside.load()); // still held once
    section.Leave();
    other.join();
    EXPECT_TRUE(otherInside.load());
}

TEST(CriticalSectionTest, GuardExcludesOtherThreads)
{
    QN::CriticalSection section;
    // Deliberately not atomic: if the guard let two threads in together, increments could be lost
    // and the total would fall short of 80000.
    long counter = 0; // guarded by section
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                QN::CriticalSectionGuard guard(section);
                ++counter;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 4 * 20000);
}

TEST(EventFlagsTest, ReadClearsAllBitsAtOnce)
{
    QN::EventFlags flags;
    EXPECT_EQ(flags.TryRead(), 0u);
    flags.Set(QN::kQuitFlag);
    flags.Set(QN::kWorkFlag);
    // Setting a bit twice leaves it set once: flags record that something happened, not how often.
    // A single read returns both bits and clears them.
    flags.Set(QN::kWorkFlag);
    EXPECT_EQ(flags.TryRead(), QN::kQuitFlag | QN::kWorkFlag);
    EXPECT_EQ(flags.TryRead(), 0u);
    flags.Set(QN::kWorkFlag);
    EXPECT_EQ(flags.Wait(1000), QN::kWorkFlag);
    EXPECT_EQ(flags.Wait(10), 0u);
}

TEST(EventFlagsTest, WaiterWakesOnSet)
{
    QN::EventFlags flags;
    uint32_t got = 0;
    std::thread waiter([&] { got = flags.Wait(); });
    // It does not matter whether Set runs before or after the thread reaches Wait, because a set
    // bit stays until it is read. The join makes reading the plain variable got well defined.
    flags.Set(QN::kWorkFlag);
    waiter.join();
    EXPECT_EQ(got, QN::kWorkFlag);

    std::thread timedWaiter([&] { got = flags.Wait(60000); });
    flags.Set(QN::kQuitFlag);
    timedWaiter.join();
    EXPECT_EQ(got, QN::kQuitFlag);
}

TEST(BinarySemaphoreTest, CountsToOneAndTimesOut)
{
    QN::BinarySemaphore semaphore;
    EXPECT_FALSE(semaphore.Wait(10));
    semaphore.Signal();
    // The second signal finds the count already at one and is dropped, so only the first of the
    // next two waits succeeds.
    semaphore.Signal();
    EXPECT_TRUE(semaphore.Wait(0));
    EXPECT_FALSE(semaphore.Wait(10));

    std::thread signaller([&] { semaphore.Signal(); });
    EXPECT_TRUE(semaphore.Wait(60000));
    signaller.join();
}

TEST(TaskTest, WorkerWakesForWorkAndEndsOnQuit)
{
    QN::Task task;
    std::atomic<int> works{0};
    QN::BinarySemaphore worked;
    ASSERT_TRUE(task.Start([&](QN::EventFlags& flags) {
        while (true) {
            const uint32_t bits = flags.Wait();
            // Quit is tested first, so work that arrives together with it is not carried out.
            if (bits & QN::kQuitFlag)
                break;
            if (bits & QN::kWorkFlag) {
                works.fetch_add(1);
                worked.Signal();
            }
        }
    }));
    EXPECT_TRUE(task.IsRunning());
    EXPECT_FALSE(task.Start([](QN::EventFlags&) {}));

    task.Wake();
    // Waiting for the worker between the two wakes is needed: two quick wakes could merge into one
    // work bit, and the count would be 1 instead of 2.
    ASSERT_TRUE(worked.Wait(60000));
    task.Wake();
    ASSERT_TRUE(worked.Wait(60000));
    EXPECT_EQ(works.load(), 2);

    // Stop prints its message only when the worker is late, so an orderly stop must leave stdout
    // empty.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(task.Stop(60000, "late"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(task.IsRunning());
    EXPECT_TRUE(task.Stop(0, "late")); // nothing to stop

    // A stopped task starts again with clean flags.
    std::atomic<uint32_t> firstBits{0};
    ASSERT_TRUE(task.Start([&](QN::EventFlags& flags) { firstBits.store(flags.Wait()); }));
    task.Wake();
    EXPECT_TRUE(task.Stop(60000));
    // Wake and Stop may both come before the worker first waits, so the quit bit may be set as
    // well and only the work bit is tested. A quit bit left over from the earlier run could end
    // this wait before the wake and fail the test.
    EXPECT_NE(firstBits.load() & QN::kWorkFlag, 0u);
}

TEST(TaskTest, LateWorkerIsReportedAndStillJoined)
{
    // Stop's line goes to a pipe; a helper releases the worker only once it has read the line,
    // so the time-out is certain and the worker still ends before Stop returns.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Text buffered so far has to go out before the redirection, or it would land in the pipe and
    // be taken for Stop's line.
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    ASSERT_GE(savedStdout, 0);
    ASSERT_GE(dup2(pipeFds[1], STDOUT_FILENO), 0);
    // Standard output is now the only write end in this process. Once it is restored below, the
    // helper's read sees end of file, so the helper ends even if no line was ever written.
    close(pipeFds[1]);

    QN::BinarySemaphore release;
    std::atomic<bool> workerEnded{false};
    std::string line;
    std::thread helper([&] {
        char c;
        while (read(pipeFds[0], &c, 1) == 1) {
            line += c;
            if (c == '\n')
                break;
        }
        release.Signal();
    });

    {
        QN::Task task;
        ASSERT_TRUE(task.Start([&](QN::EventFlags& flags) {
            while (!(flags.Wait() & QN::kQuitFlag)) {
            }
            // The wait is limited so that the worker, and the Stop that joins it, still finish if
            // the line never reaches the helper.
            release.Wait(60000);
            workerEnded.store(true);
        }));
        EXPECT_FALSE(task.Stop(0, "OSC: DestroyTask timeout on shutdown"));
        EXPECT_TRUE(workerEnded.load());
        EXPECT_FALSE(task.IsRunning());
    }

    // The order matters: flush into the pipe, restore stdout and so close the last write end, then
    // join the helper. Only after the join may the read end be closed and line be read, since the
    // helper uses both.
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    helper.join();
    close(pipeFds[0]);
    EXPECT_EQ(line, "OSC: DestroyTask timeout on shutdown\n");
}

TEST(TaskTest, DestructorStopsTheWorker)
{
    // Declared outside the block so that it outlives the task, whose worker writes to it while the
    // destructor is stopping it.
    std::atomic<bool> ended{false};
    {
        QN::Task task;
        ASSERT_TRUE(task.Start([&](QN::EventFlags& flags) {
            while (!(flags.Wait() & QN::kQuitFlag)) {
            }
            ended.store(true);
        }));
    }
    EXPECT_TRUE(ended.load());
}

TEST(HostTimeTest, MonotonicNanoseconds)
{
    const uint64_t before = QN::HostTimeNanos();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t after = QN::HostTimeNanos();
    EXPECT_GE(after - before, 5000000u); // a sleep lasts at least its time on the monotonic clock
}

} // namespace
