// When an instance becomes visible to the rest of the process, and when it stops being visible.
#include "runtime/registry/QndlInstanceTracker.h"
#include "support/RecordingPlugin.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Steinberg;

namespace {

// Records what the registry says about it while its own constructor and destructor run.
class ObservedPlugin : public TLTest::RecordingPlugin {
public:
    // The -1 initialiser has already been applied when this body runs, so a 0 seen later must come
    // from this lookup and cannot be a leftover default.
    ObservedPlugin() { numberDuringConstruction = QndlInstanceTracker::GlobalNumber(this); }
    // Writes through the pointer without a null check, so a test must set it before the last
    // release. The result goes outside the object because the object's own fields are gone once
    // release returns.
    ~ObservedPlugin() override { *numberDuringDestruction = QndlInstanceTracker::GlobalNumber(this); }
    int32_t numberDuringConstruction = -1;
    int32_t* numberDuringDestruction = nullptr;
};

class ThrowingPlugin : public TLTest::RecordingPlugin {
public:
    ThrowingPlugin() { throw std::runtime_error("no room"); }
};

TEST(InstanceLifetime, PublishedOnlyOnceWholeAndWithdrawnBeforeDestruction) {
    const uint32_t before = QndlInstanceTracker::InstanceCount();
    FUnknown* unknown = QndlTidelockBase::Create<ObservedPlugin>();
    ASSERT_NE(unknown, nullptr);
    // static_cast checks nothing at run time: this chain relies on Create returning the FUnknown
    // that belongs to the IAudioProcessor base.
    auto* plugin = static_cast<ObservedPlugin*>(static_cast<QndlTidelockBase*>(
        static_cast<Vst::IAudioProcessor*>(unknown)));
    EXPECT_EQ(plugin->numberDuringConstruction, 0);
    EXPECT_GT(QndlInstanceTracker::GlobalNumber(plugin), 0);
    // Counts are compared with the value taken at the start, so instances that already exist do
    // not matter.
    EXPECT_EQ(QndlInstanceTracker::InstanceCount(), before + 1);
    int32_t numberDuringDestruction = -1;
    plugin->numberDuringDestruction = &numberDuringDestruction;
    // Drops the only reference, so the destructor runs inside this call and fills the local
    // variable.
    unknown->release();
    EXPECT_EQ(numberDuringDestruction, 0);
    EXPECT_EQ(QndlInstanceTracker::InstanceCount(), before);
}

TEST(InstanceLifetime, ThrowingConstructorYieldsNoInstance) {
    const uint32_t before = QndlInstanceTracker::InstanceCount();
    // The exception must be absorbed inside Create and turned into null; if it escaped, the test
    // would fail here.
    EXPECT_EQ(QndlTidelockBase::Create<ThrowingPlugin>(), nullptr);
    EXPECT_EQ(QndlInstanceTracker::InstanceCount(), before);
}

TEST(InstanceLifetime, GlobalNumbersAreTheSmallestFree) {
    FUnknown* a = QndlTidelockBase::Create<TLTest::RecordingPlugin>();
    FUnknown* b = QndlTidelockBase::Create<TLTest::RecordingPlugin>();
    FUnknown* c = QndlTidelockBase::Create<TLTest::RecordingPlugin>();
    auto number = [](FUnknown* u) {
        return QndlInstanceTracker::GlobalNumber(static_cast<QndlTidelockBase*>(static_cast<Vst::IAudioProcessor*>(u)));
    };
    // These are absolute numbers, so no other instance may be alive in the process when this test
    // starts.
    EXPECT_EQ(number(a), 1);
    EXPECT_EQ(number(b), 2);
    EXPECT_EQ(number(c), 3);
    // Frees 2 while 1 and 3 stay taken, so the next instance must get 2 and not 4.
    b->release();
    FUnknown* d = QndlTidelockBase::Create<TLTest::RecordingPlugin>();
    EXPECT_EQ(number(d), 2);
    for (FUnknown* u : {a, c, d})
        u->release();
}

} // namespace
