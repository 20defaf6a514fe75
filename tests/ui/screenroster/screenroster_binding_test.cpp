// The binding over a fake library of the test's own, which sits beside the test
// program where the binding looks first. The binding is one per process, so the
// tests below run in order, the one that disposes it last.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <string>
#include <vector>

#include "base/errors.h"
#include "screenroster_binding.h"

namespace quorvel {
namespace {

using screenroster::DisplayInfo;

// The fake's controls, from the same loaded copy the binding uses.
class FakeLibrary {
  public:
    // dlopen of a library already in the process returns that same copy, so these controls set and
    // read the globals that the binding's calls reach; RTLD_NOW resolves every symbol when the
    // library is opened.
    FakeLibrary()
        : _handle(dlopen((DynamicLibrary::executableDirectory() + "/libscreenroster.so").c_str(),
                         RTLD_NOW)) {}
    ~FakeLibrary() {
        // dlclose releases only this handle's reference.
        if (_handle) dlclose(_handle);
    }
    bool loaded() const { return _handle != nullptr; }

    void setInitResult(int32_t result) {
        symbol<void(int32_t)>("fake_screenroster_set_init_result")(result);
    }
    int initCalls() { return symbol<int()>("fake_screenroster_init_calls")(); }
    int shutdownCalls() { return symbol<int()>("fake_screenroster_shutdown_calls")(); }
    // The fake calls back on a thread of its own and joins it, so when this returns the callback
    // has run and the fake has already filled its array with 0xFF.
    void playChange(const std::vector<display_info_t>& records) {
        symbol<void(const display_info_t*, int32_t)>("fake_screenroster_emit")(
            records.data(), static_cast<int32_t>(records.size()));
    }

  private:
    template <typename Function>
    Function* symbol(const char* name) {
        // Looks up an export by name in this handle's copy and casts it to the function type the
        // caller names.
        return reinterpret_cast<Function*>(dlsym(_handle, name));
    }
    void* _handle;
};

// One pass over pending events: changes the binding queued from the fake's thread are delivered
// here, on the application thread.
void runUiLoop() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Fields in order: id, x, y, width, height, primary flag, scale factor, as the text forms below
// show.
const display_info_t kPrimary{0, 0, 0, 1920, 1080, 1, 1.0};
const display_info_t kSecond{1, 1920, 0, 1024, 768, 0, 1.25};

TEST(DisplayInfoTest, TextFormsListEveryField) {
    const DisplayInfo primary = DisplayInfo::fromRecord(kPrimary);
    const DisplayInfo second = DisplayInfo::fromRecord(kSecond);
    EXPECT_EQ(primary.toString(),
              "DisplayInfo(id: 0, x: 0, y: 0, width: 1920, height: 1080, isPrimary: true, "
              "scaleFactor: 1.0)");
    const DisplayChangedEvent event{{primary, second}};
    EXPECT_EQ(event.toString(), "DisplayChangedEvent(displays: [" + primary.toString() + ", " +
                                    second.toString() + "])");
    EXPECT_EQ(DisplayChangedEvent{}.toString(), "DisplayChangedEvent(displays: [])");
    const display_info_t left{0, -1280, 0, 1280, 1024, 0, 1.5};
    EXPECT_EQ(DisplayInfo::fromRecord(left).toString(),
              "DisplayInfo(id: 0, x: -1280, y: 0, width: 1280, height: 1024, isPrimary: false, "
              "scaleFactor: 1.5)");
}

TEST(DisplayInfoTest, EqualWhenEveryFieldIsEqual) {
    const DisplayInfo a = DisplayInfo::fromRecord(kSecond);
    const DisplayInfo b = DisplayInfo::fromRecord(kSecond);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    // Seven copies, each with one field changed, so every field is shown to take part in equality.
    std::vector<DisplayInfo> others(7, a);
    others[0].id = 2;
    others[1].x = 0;
    others[2].y = 1;
    others[3].width = 1;
    others[4].height = 1;
    others[5].isPrimary = true;
    others[6].scaleFactor = 1.0;
    for (const DisplayInfo& other : others) EXPECT_NE(a, other) << other.toString();

    DisplayInfo notANumber = a;
    notANumber.scaleFactor = std::nan("");
    // A NaN scale factor makes a value unequal even to itself, so scale factors compare as plain
    // doubles.
    EXPECT_NE(notANumber, notANumber);
}

class ScreenrosterBindingTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fake.loaded()) << dlerror(); }
    FakeLibrary fake;
    // One binding per process: whatever one test leaves initialised is still initialised in the
    // next.
    Screenroster& screenroster = Screenroster::instance();
};

TEST_F(ScreenrosterBindingTest, FailedStartRaisesItsCodeAndOnlyARetryStartsAgain) {
    fake.setInitResult(-2);
    try {
        screenroster.init();
        FAIL() << "init succeeded although the library did not start";
    } catch (const StateError& error) {
        EXPECT_STREQ(error.what(), "screenroster_init failed: -2");
    }
    EXPECT_FALSE(screenroster.initialized());

    fake.setInitResult(0);
    screenroster.init();
    // A second init after success does not reach the library again: the count of 2 is the failed
    // start plus the one that worked.
    screenroster.init();
    EXPECT_TRUE(screenroster.initialized());
    EXPECT_EQ(fake.initCalls(), 2);
}

TEST_F(ScreenrosterBindingTest, ChangesArriveOnTheUiLoopInOrderAsCopies) {
    ASSERT_NO_THROW(screenroster.init());
    std::vector<DisplayChangedEvent> received;
    std::vector<QThread*> threads;
    Subscription subscription = screenroster.events().listen([&](const DisplayChangedEvent& event) {
        received.push_back(event);
        threads.push_back(QThread::currentThread());
    });

    fake.playChange({kPrimary, kSecond});  // the fake scribbles over its array afterwards
    fake.playChange({});
    fake.playChange({kPrimary});
    EXPECT_TRUE(received.empty()) << "delivered inside the library's callback";
    runUiLoop();

    ASSERT_EQ(received.size(), 3u);
    // Matching the original records after the 0xFF overwrite shows that each event holds its own
    // copy.
    EXPECT_EQ(received[0].displays,
              (std::vector{DisplayInfo::fromRecord(kPrimary), DisplayInfo::fromRecord(kSecond)}));
    EXPECT_TRUE(received[1].displays.empty());
    ASSERT_EQ(received[2].displays.size(), 1u);
    // The same record played twice gives equal values with equal hashes.
    EXPECT_EQ(received[2].displays[0], received[0].displays[0]);
    EXPECT_EQ(received[2].displays[0].hashCode(), received[0].displays[0].hashCode());
    for (QThread* thread : threads) EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST_F(ScreenrosterBindingTest, ChangesWithoutAListenerAreDropped) {
    ASSERT_NO_THROW(screenroster.init());
    // Played and drained with no listener, then a listener is added; it must get nothing, so a
    // change is not kept for later listeners.
    fake.playChange({kPrimary});
    runUiLoop();

    std::vector<DisplayChangedEvent> received;
    Subscription subscription = screenroster.events().listen(
        [&](const DisplayChangedEvent& event) { received.push_back(event); });
    runUiLoop();
    EXPECT_TRUE(received.empty());
}

TEST_F(ScreenrosterBindingTest, DisposeStopsTheLibraryAndEndsTheStream) {
    ASSERT_NO_THROW(screenroster.init());
    int events = 0;
    int done = 0;
    Subscription subscription = screenroster.events().listen(
        [&](const DisplayChangedEvent&) { ++events; }, [&] { ++done; });
    fake.playChange({kPrimary});  // queued, not yet delivered

    // Disposing with a change still queued: the listener gets the done callback once and never the
    // queued change.
    screenroster.dispose();
    runUiLoop();

    EXPECT_EQ(fake.shutdownCalls(), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(screenroster.initialized());
    // A second dispose does not shut the library down again.
    screenroster.dispose();
    EXPECT_EQ(fake.shutdownCalls(), 1);
}

}  // namespace
}  // namespace quorvel
