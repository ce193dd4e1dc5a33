// runtime/audio/note_lane: notes started from their own thread into the mixer's lane, through
// the engine: only the selected keymap's notes sound, a chord takes its slots whole or not at
// all, slots come back once their voices are over, and threads never share one.
#include "runtime/audio/note_lane.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/headless/virtual_audio_device.h"

#include "tests/support/audio_support.h"

namespace {

using audio_test::peak;

class NoteLaneTest : public ::testing::Test {
 protected:
  NoteLaneTest() {
    for (const char* key : {"C3", "E3", "G3"})
      ids.push_back(audio.engine->loadSample(key, audio_test::pianoSample(key)));
    while (!audio.engine->samplesReady()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    keymap[60] = ids;       // a triad
    keymap[62] = {ids[0]};  // a key alone
  }
  std::vector<std::string> sounding() {
    std::vector<std::string> names;
    for (const auto& v : audio.engine->sounding().voices) names.push_back(v.sample);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Whatever sounded is over: a stop-all, and its fade.
  void silence() {
    lane().stopAll();
    audio.device->pullBuffers(4);
  }
  rt::NoteLane& lane() { return *audio.engine->noteLane(); }

  rt::headless::VirtualAudio audio = rt::headless::makeVirtualAudio();
  std::vector<rt::SampleId> ids;
  rt::NoteLane::Keymap keymap;
};

TEST_F(NoteLaneTest, OnlyTheSelectedKeymapsNotesSound) {
  EXPECT_EQ(lane().play(60, 1, lane().stamp()).count, 0);  // nothing selected yet
  lane().select(0);                                        // a keymap not set selects none
  EXPECT_EQ(lane().play(60, 1, lane().stamp()).count, 0);
  EXPECT_EQ(peak(audio.device->pull()), 0.0f);

  ASSERT_TRUE(lane().setKeymap(0, keymap));
  EXPECT_FALSE(lane().setKeymap(0, keymap));  // once for the run
  lane().select(0);
  EXPECT_EQ(lane().play(61, 1, lane().stamp()).count, 0);  // not in the keymap
  const std::uint64_t ticket = lane().stamp();
  const rt::LaneNote chord = lane().play(60, 0.5, ticket);
  ASSERT_EQ(chord.count, 3);
  EXPECT_EQ(chord.keymap, 0);
  std::set<int> slots;
  for (int k = 0; k < chord.count; ++k) {
    EXPECT_GE(chord.voices[k].slot, rt::Mixer::kVoices);
    EXPECT_LT(chord.voices[k].slot, rt::Mixer::kAllVoices);
    EXPECT_EQ(chord.voices[k].sample, ids[static_cast<std::size_t>(k)]);
    slots.insert(chord.voices[k].slot);
  }
  EXPECT_EQ(slots.size(), 3u);
  EXPECT_GT(peak(audio.device->pullBuffers(8)), 0.05f);  // before the event thread knows
  EXPECT_TRUE(sounding().empty());
  lane().beginEvent(chord, ticket);
  lane().endEvent();
  EXPECT_EQ(sounding(), (std::vector<std::string>{"C3", "E3", "G3"}));

  lane().select(-1);
  EXPECT_EQ(lane().play(62, 1, lane().stamp()).count, 0);
  silence();
  EXPECT_TRUE(sounding().empty());
  EXPECT_EQ(peak(audio.device->pull()), 0.0f);
}

TEST_F(NoteLaneTest, AChordTakesItsSlotsWholeOrLeavesTheNoteToTheEventThread) {
  ASSERT_TRUE(lane().setKeymap(1, keymap));
  lane().select(1);
  for (int chord = 0; chord < rt::Mixer::kLaneVoices / 3; ++chord)
    ASSERT_EQ(lane().play(60, 1, lane().stamp()).count, 3) << chord;
  const int left = rt::Mixer::kLaneVoices % 3;
  EXPECT_EQ(lane().play(60, 1, lane().stamp()).count, 0);  // not enough slots: none taken
  for (int k = 0; k < left; ++k) EXPECT_EQ(lane().play(62, 1, lane().stamp()).count, 1);
  EXPECT_EQ(lane().play(62, 1, lane().stamp()).count, 0);
  audio.device->pull();
  EXPECT_EQ(lane().play(62, 1, lane().stamp()).count, 0);  // still sounding: still busy
  silence();
  EXPECT_EQ(lane().play(60, 1, lane().stamp()).count, 3);  // over: free again
}

// Four keyboards' threads play at once while the audio thread renders and the event thread
// stops everything now and then: no slot is ever given to two voices.
TEST_F(NoteLaneTest, ThreadsPlayingAtOnceNeverShareASlot) {
  ASSERT_TRUE(lane().setKeymap(2, keymap));
  lane().select(2);
  constexpr int kThreads = 4;
  constexpr int kNotes = 3000;
  std::vector<std::vector<std::pair<int, std::uint32_t>>> taken(kThreads);
  std::vector<std::thread> players;
  std::atomic<int> playing{kThreads};
  for (int t = 0; t < kThreads; ++t) {
    players.emplace_back([&, t] {
      for (int i = 0; i < kNotes; ++i) {
        const rt::LaneNote note = lane().play(i % 2 ? 60 : 62, 1, lane().stamp());
        for (int k = 0; k < note.count; ++k)
          taken[t].emplace_back(note.voices[k].slot, note.voices[k].generation);
      }
      --playing;
    });
  }
  for (int round = 0; playing > 0; ++round) {
    audio.device->pull();
    if (round % 4 == 0) lane().stopAll();
  }
  for (std::thread& p : players) p.join();
  std::set<std::pair<int, std::uint32_t>> all;
  std::size_t voices = 0;
  for (const auto& list : taken) {
    all.insert(list.begin(), list.end());
    voices += list.size();
  }
  ASSERT_GT(voices, 0u);
  EXPECT_EQ(all.size(), voices);  // every slot and generation given once
}

}  // namespace
