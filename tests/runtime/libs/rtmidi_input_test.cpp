// runtime/libs/rtmidi_input: the desktop's MIDI keyboards on a machine without a MIDI system.
#include "runtime/libs/rtmidi_input.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace {

// On a machine without the ALSA sequencer, making the input prints one line, and listening and
// delivering afterwards leave both counters at 0. Stderr is captured from before the construction
// until after the input is destroyed, so an extra line from any step would fail the comparison.
TEST(RtMidiInput, WithoutASequencerItSaysSoInOneLineAndHearsNothing) {
  if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a sequencer";
  int wakes = 0;
  ::testing::internal::CaptureStderr();
  {
    rt::libs::RtMidiInput input([&] { ++wakes; });
    EXPECT_FALSE(input.hasSequencer());
    int heard = 0;
    const rt::MidiSubscription subscription = input.listen([&](const rt::MidiEvent&) { ++heard; });
    input.deliver();
    EXPECT_EQ(heard, 0);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "tonvika: no MIDI system (the ALSA sequencer cannot be opened); MIDI keyboards are "
            "not heard\n");
  EXPECT_EQ(wakes, 0);
}

}  // namespace
