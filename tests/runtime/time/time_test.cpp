// runtime/time/time: the scheduler in virtual time.
// Timers, delayed calls and frame callbacks in due order, cancels from inside callbacks, and
// subscriptions that outlive the scheduler.
#include "runtime/time/time.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/headless/virtual_clock.h"

namespace rt {
namespace {

// Gives each test its own scheduler at a clock the test moves by hand, and a log of what was
// called and when.
class SchedulerTest : public ::testing::Test {
 protected:
  // Moves the clock to each due time in turn, as the main loop does.
  void runUntil(double end) {
    // nextDue() is asked again on each pass because callbacks may add or cancel calls. Timers due
    // exactly at the end still run. Once nothing is left it must answer a time after the end, or
    // the loop would not finish.
    while (scheduler->nextDue() <= end) {
      clock.setNow(scheduler->nextDue());
      scheduler->runDue();
    }
    // Moves on to the end even if nothing was due there, so that a timer started afterwards counts
    // from it.
    clock.setNow(end);
    scheduler->runDue();
  }
  std::function<void()> note(const std::string& what) {
    // The clock is read when the callback runs, not when it is made, so the log shows the time of
    // the call.
    return [this, what] { log.push_back(what + "@" + std::to_string(int(clock.nowMs()))); };
  }

  // Declared before the scheduler, whose initializer uses it: members are built in the order they
  // are declared.
  headless::VirtualClock clock;
  std::shared_ptr<Scheduler> scheduler = std::make_shared<Scheduler>(clock);
  std::vector<std::string> log;
};

TEST_F(SchedulerTest, TimersAndDelayedCallsFireInDueOrder) {
  // The subscriptions are kept in variables because dropping one cancels its call.
  Subscription a = scheduler->after(300, note("a"));
  Subscription b = scheduler->every(200, note("tick"));
  Subscription c = scheduler->after(100, note("c"));
  Subscription d = scheduler->after(400, note("d"));  // same time as the second tick: added later
  runUntil(700);
  EXPECT_EQ(log, (std::vector<std::string>{"c@100", "tick@200", "a@300", "tick@400", "d@400",
                                           "tick@600"}));
  // A delayed call is finished once it has fired, while a repeating one stays active.
  EXPECT_FALSE(a.active());
  EXPECT_TRUE(b.active());
}

TEST_F(SchedulerTest, CancelledAndDestroyedSubscriptionsNeverCall) {
  Subscription kept = scheduler->after(100, note("kept"));
  Subscription cancelled = scheduler->after(100, note("cancelled"));
  cancelled.cancel();
  { Subscription dropped = scheduler->after(100, note("dropped")); }
  Subscription moved = scheduler->every(50, note("moved"));
  // The move hands the timer over without cancelling it; only the assignment below ends it.
  // Otherwise "moved@50" would be in the log.
  Subscription target = std::move(moved);
  target = scheduler->after(10, note("replacing"));  // the timer it held is cancelled
  runUntil(200);
  EXPECT_EQ(log, (std::vector<std::string>{"replacing@10", "kept@100"}));
}

TEST_F(SchedulerTest, ACallbackMayCancelAnotherDueAtTheSameTime) {
  // Declared first so that the callback can refer to it; it is filled in below, before anything
  // runs.
  Subscription second;
  Subscription first = scheduler->after(100, [&] {
    log.push_back("first");
    second.cancel();
  });
  second = scheduler->after(100, note("second"));
  runUntil(300);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
}

TEST_F(SchedulerTest, CallsScheduledWhileRunningWaitForTheNextTurn) {
  std::vector<Subscription> more;
  Subscription first = scheduler->after(0, [&] {
    log.push_back("first");
    // The new subscription is stored because a temporary would cancel the call at once.
    more.push_back(scheduler->after(0, note("later")));
  });
  // The added call is due at 0 as well, yet this turn leaves it alone. Otherwise a callback that
  // keeps scheduling itself with no delay would never let runDue() return.
  scheduler->runDue();
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  scheduler->runDue();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "later@0"}));
}

TEST_F(SchedulerTest, ARepeatingTimerThatFellBehindFiresOnceAndKeepsItsBeat) {
  Subscription tick = scheduler->every(100, note("tick"));
  // Jumps over the ticks at 100, 200 and 300. They become one call, and the next is due at 400, on
  // the old beat, not at 350 + 100.
  clock.setNow(350);
  scheduler->runDue();
  EXPECT_EQ(log, std::vector<std::string>{"tick@350"});
  EXPECT_DOUBLE_EQ(scheduler->nextDue(), 400);
}

TEST_F(SchedulerTest, FrameCallbacksRunInOrderAndMayUnsubscribe) {
  Subscription second;
  Subscription first = scheduler->onFrame([&] {
    log.push_back("first");
    // Cancels a callback that this same frame has yet to reach. It must be skipped, and the third
    // must still run.
    second.cancel();
  });
  second = scheduler->onFrame([&] { log.push_back("second"); });
  Subscription third = scheduler->onFrame([&] { log.push_back("third"); });
  scheduler->frame();
  scheduler->frame();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "third", "first", "third"}));
}

TEST_F(SchedulerTest, TimerStopsAndStartsAgainFromItsStart) {
  int ticks = 0;
  Timer timer(scheduler, 20000, [&] { ++ticks; });
  timer.start();
  runUntil(45000);
  EXPECT_EQ(ticks, 2);
  timer.stop();
  EXPECT_FALSE(timer.running());
  runUntil(70000);
  EXPECT_EQ(ticks, 2);
  // Starts at 70000, so the next tick is a full 20000 later, at 90000; nothing is carried over
  // from before the stop.
  timer.start();
  timer.start();  // already running: the beat is not reset
  runUntil(89999);
  EXPECT_EQ(ticks, 2);
  runUntil(90000);
  EXPECT_EQ(ticks, 3);
}

// A start while the timer runs must not push its next tick further away.
TEST_F(SchedulerTest, StartingARunningTimerKeepsItsBeat) {
  int ticks = 0;
  Timer timer(scheduler, 20000, [&] { ++ticks; });
  timer.start();
  runUntil(15000);
  // A beat reset here would move the tick from 20000 to 35000.
  timer.start();
  runUntil(20000);
  EXPECT_EQ(ticks, 1);
  runUntil(40000);
  EXPECT_EQ(ticks, 2);
}

TEST_F(SchedulerTest, SubscriptionsOutliveTheirScheduler) {
  Subscription sub = scheduler->after(10, note("x"));
  // Lets go of the fixture's scheduler, so the helpers above cannot be used after this line. The
  // subscription must notice that its call is gone.
  scheduler.reset();
  EXPECT_FALSE(sub.active());
  sub.cancel();  // harmless
}

}  // namespace
}  // namespace rt
