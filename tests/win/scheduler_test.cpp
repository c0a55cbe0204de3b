// The scheduler the engine and the operations keep their time on: timers of several clients tick
// in one order (their due time, then the order they were started in), as they did when they were
// all timers of one window; an owner's steps stop together and go with it; a scheduler looked
// through passes every tick of its clients, also one that forgets its timers from within its own.
#include "platform/sched/scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sched/observed.h"
#include "support/test_host.h"

namespace {

using testing_support::TestHost;

enum class Step { A = 61, B = 111 };

// An owner of steps that writes every tick as "<name>:<step>@<time>" into a shared log.
struct Owner {
  Owner(sched::Scheduler& scheduler, std::string name, std::vector<std::string>& log)
      : steps(scheduler, [this, name, &log, &scheduler](Step s) {
          log.push_back(name + ":" + std::to_string(static_cast<int>(s)) + "@" +
                        std::to_string(scheduler.NowMs()));
          if (onTick) onTick(s);
        }) {}
  sched::Steps<Step> steps;
  std::function<void(Step)> onTick;
};

TEST(Scheduler, TimersOfSeveralClientsDueTogetherTickInTheOrderTheyWereStarted) {
  TestHost host;
  std::vector<std::string> log;
  Owner first(host, "first", log), second(host, "second", log);
  // Due at 60 all three; the restart puts first's A behind the others.
  first.steps.Start(Step::A, 60);
  second.steps.Start(Step::A, 60);
  second.steps.Start(Step::B, 60);
  first.steps.Start(Step::A, 60);
  first.onTick = second.onTick = [&](Step s) {
    if (s == Step::B) return second.steps.Stop(Step::B);
    first.steps.Stop(Step::A);
    second.steps.Stop(Step::A);
  };
  host.RunUntil([&] { return host.Timers().empty(); });
  EXPECT_EQ(log, (std::vector<std::string>{"second:61@60", "second:111@60"}))
      << "second's A stopped first's, which was started last";
}

TEST(Scheduler, StopAllStopsOnlyTheOwnersStepsAndAnOwnerTakesItsStepsWithIt) {
  TestHost host;
  std::vector<std::string> log;
  Owner kept(host, "kept", log);
  std::optional<Owner> gone;
  gone.emplace(host, "gone", log);
  kept.steps.Start(Step::A, 50);
  gone->steps.Start(Step::A, 50);
  gone->steps.Start(Step::B, 70);
  EXPECT_TRUE(gone->steps.Running(Step::B));
  gone->steps.StopAll();
  EXPECT_FALSE(gone->steps.AnyRunning());
  EXPECT_TRUE(kept.steps.Running(Step::A));
  ASSERT_EQ(host.Timers().size(), 1u);

  gone->steps.Start(Step::B, 30);
  gone.reset();  // a tick for it now would reach an owner that is no more
  kept.onTick = [&](Step) { kept.steps.Stop(Step::A); };
  host.RunFor(200);
  EXPECT_EQ(log, (std::vector<std::string>{"kept:61@50"}));
  EXPECT_TRUE(host.Timers().empty());
}

TEST(Scheduler, AnObservedSchedulerPassesEveryTickAroundTheClientsOwnHandler) {
  TestHost host;
  std::vector<std::string> log;
  sched::Observed seen(
      host, [&](int id) { log.push_back("before " + std::to_string(id)); },
      [&](int id) { log.push_back("after " + std::to_string(id)); });
  Owner owner(seen, "owner", log);
  // The owner forgets every step from within its own tick: the tick still ends as it began.
  owner.onTick = [&](Step) { owner.steps.StopAll(); };
  owner.steps.Start(Step::B, 40);
  EXPECT_TRUE(host.HasTimer(seen.Underneath(owner.steps), static_cast<int>(Step::B)));
  EXPECT_EQ(host.Timer(seen.Underneath(owner.steps), static_cast<int>(Step::B))->dueMs, 40);
  host.RunFor(200);
  EXPECT_EQ(log, (std::vector<std::string>{"before 111", "owner:111@40", "after 111"}));
  EXPECT_TRUE(host.Timers().empty());
}

}  // namespace
