// runtime/libs/late_backends: the network, the store and MIDI made on first use, each working as
// its adapter does, and none touching its file, socket or sequencer before it is made.
#include "runtime/libs/late_backends.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/data_dir.h"
#include "tests/support/demo_server.h"

namespace {

namespace fs = std::filesystem;

using tonvika::testing::DataDir;

TEST(LateSqliteStoreOpener, TouchesNoFileUntilItsFirstOpenThenStoresInItsFolder) {
  DataDir dir;
  const fs::path folder = dir.path() / "late";
  rt::libs::LateSqliteStoreOpener opener(folder.string());
  EXPECT_FALSE(fs::exists(folder));
  {
    auto store = opener.open("AppTonvikaFree");
    store->set("email", "ana@example.com");
    EXPECT_TRUE(store->flush());
  }
  EXPECT_TRUE(fs::exists(folder / "AppTonvikaFree.sqlite"));
  // A second store of the same opener, and a fresh opener, read what was flushed.
  EXPECT_EQ(opener.open("AppTonvikaFree")->get("email"), "ana@example.com");
  EXPECT_EQ(rt::libs::LateSqliteStoreOpener(folder.string()).open("AppTonvikaFree")->get("email"),
            "ana@example.com");
}

TEST(LateCurlHttp, AnswersAndWakesTheLoopLikeTheClientItMakes) {
  tonvika::test::DemoServer server;
  std::atomic<int> wakes{0};
  rt::libs::CurlHttpOptions options;
  options.wakeLoop = [&] { ++wakes; };
  std::unique_ptr<rt::Http> http = rt::libs::makeLateCurlHttp(options);
  int completes = 0, failures = 0;
  rt::HttpResponse answer;
  rt::HttpCallbacks callbacks;
  callbacks.onComplete = [&](const rt::HttpResponse& r) {
    ++completes;
    answer = r;
  };
  callbacks.onFailure = [&](const rt::HttpFailure&) { ++failures; };
  rt::HttpRequest request =
      http->get(server.base() + "mobile/listas/queries/request_update.php?so=android", callbacks);
  const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (completes + failures == 0 && std::chrono::steady_clock::now() < giveUpAt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    http->poll();
  }
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("2.3.14"), std::string::npos) << answer.body;
  EXPECT_GT(wakes.load(), 0);
}

// Without a sequencer the MIDI adapter says so once when it is made: here that is start(), not
// the construction, and a second start() makes nothing more.
TEST(LateRtMidiInput, OpensTheSequencerAtItsFirstStartOnly) {
  if (fs::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a sequencer";
  const std::string line =
      "tonvika: no MIDI system (the ALSA sequencer cannot be opened); MIDI keyboards are not "
      "heard\n";
  int heard = 0;
  ::testing::internal::CaptureStderr();
  rt::libs::LateRtMidiInput input([] {});
  const rt::MidiSubscription subscription = input.listen([&](const rt::MidiEvent&) { ++heard; });
  input.deliver();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  input.start();
  input.start();
  input.deliver();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
  EXPECT_EQ(heard, 0);
}

}  // namespace
