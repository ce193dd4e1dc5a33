// runtime/midi/midi_input, midi_inbox: MIDI messages read as events, and their way from a
// keyboard's thread to the listeners on the event thread.
#include "runtime/midi/midi_input.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/midi/midi_inbox.h"

namespace {

using rt::MidiEvent;
using Type = rt::MidiEvent::Type;

std::optional<MidiEvent> read(std::vector<std::uint8_t> bytes) {
  return rt::midiEventOf(7, bytes.data(), bytes.size());
}

// An input whose events come only from receive(), with everything it hands on kept.
struct ReceiveOnly final : rt::MidiInput {
  void deliver() override {}
};

struct Heard {
  ReceiveOnly input;
  std::vector<MidiEvent> events;
  rt::MidiSubscription subscription =
      input.listen([this](const MidiEvent& e) { events.push_back(e); });
};

TEST(MidiMessages, NotesPedalAndLetGoOnEveryChannelAndNothingElse) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<Type> type;
    int note, velocity;
    bool pedalDown;
  };
  const Case cases[] = {
      {{0x90, 60, 100}, Type::NoteOn, 60, 100, false},
      {{0x9F, 127, 1}, Type::NoteOn, 127, 1, false},  // channel 16, the edges
      {{0x90, 0, 127}, Type::NoteOn, 0, 127, false},
      {{0x90, 60, 0}, Type::NoteOff, 60, 0, false},  // a note-on of velocity 0
      {{0x80, 60, 64}, Type::NoteOff, 60, 0, false},
      {{0x85, 36, 0}, Type::NoteOff, 36, 0, false},
      {{0xB0, 64, 127}, Type::Pedal, 0, 0, true},
      {{0xB3, 64, 64}, Type::Pedal, 0, 0, true},
      {{0xB0, 64, 63}, Type::Pedal, 0, 0, false},
      {{0xB0, 64, 0}, Type::Pedal, 0, 0, false},
      {{0xB0, 123, 0}, Type::AllOff, 0, 0, false},  // all notes off
      {{0xB0, 120, 0}, Type::AllOff, 0, 0, false},  // all sound off
      {{0xB0, 1, 90}, std::nullopt, 0, 0, false},   // the modulation wheel
      {{0xA0, 60, 30}, std::nullopt, 0, 0, false},  // aftertouch
      {{0xE0, 0, 64}, std::nullopt, 0, 0, false},   // pitch bend
      {{0xC0, 5}, std::nullopt, 0, 0, false},       // a program change
      {{0xF8}, std::nullopt, 0, 0, false},          // clock
      {{0x90, 60}, std::nullopt, 0, 0, false},      // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.bytes[0]) << " " << std::dec
                                      << (c.bytes.size() > 1 ? int(c.bytes[1]) : -1));
    const std::optional<MidiEvent> e = read(c.bytes);
    ASSERT_EQ(e.has_value(), c.type.has_value());
    if (!e) continue;
    EXPECT_EQ(e->type, *c.type);
    EXPECT_EQ(e->source, 7);
    EXPECT_EQ(e->note, c.note);
    EXPECT_EQ(e->velocity, c.velocity);
    EXPECT_EQ(e->pedalDown, c.pedalDown);
  }
}

TEST(MidiInput, ListenersHearUntilTheyDropTheirSubscription) {
  Heard first;
  std::vector<MidiEvent> second;
  rt::MidiSubscription other = first.input.listen([&](const MidiEvent& e) {
    second.push_back(e);
    other.reset();  // a listener may drop itself while it runs
  });
  first.input.receive(*read({0x90, 60, 100}));
  first.input.receive(*read({0x80, 60, 0}));
  EXPECT_EQ(first.events.size(), 2u);
  EXPECT_EQ(second.size(), 1u);
  first.subscription.reset();
  first.input.receive(*read({0x90, 60, 100}));
  EXPECT_EQ(first.events.size(), 2u);
}

TEST(MidiInbox, HandsOnInOrderAndAnUnpluggedSourceLetsGoAfterItsLastMessage) {
  Heard heard;
  int wakes = 0;
  rt::MidiInbox inbox(3, [&] { ++wakes; });
  const std::uint8_t on[] = {0x90, 62, 90};
  const std::uint8_t off[] = {0x80, 62, 0};
  const std::uint8_t clock[] = {0xF8};
  inbox.post(on, sizeof on);
  inbox.post(clock, sizeof clock);  // nothing the app hears, and no wake
  inbox.post(off, sizeof off);
  EXPECT_EQ(wakes, 2);
  EXPECT_FALSE(inbox.handTo(heard.input));
  ASSERT_EQ(heard.events.size(), 2u);
  EXPECT_EQ(heard.events[0].type, Type::NoteOn);
  EXPECT_EQ(heard.events[0].source, 3);
  EXPECT_EQ(heard.events[1].type, Type::NoteOff);

  inbox.post(on, sizeof on);
  inbox.unplug();
  EXPECT_EQ(wakes, 4);
  EXPECT_TRUE(inbox.handTo(heard.input));
  ASSERT_EQ(heard.events.size(), 4u);
  EXPECT_EQ(heard.events[2].type, Type::NoteOn);
  EXPECT_EQ(heard.events[3].type, Type::AllOff);
  EXPECT_EQ(heard.events[3].source, 3);
}

TEST(MidiInbox, MessagesLostToAFullInboxLetGoOfEverything) {
  Heard heard;
  rt::MidiInbox inbox(1, nullptr);
  const std::uint8_t on[] = {0x90, 60, 90};
  for (std::size_t i = 0; i < rt::MidiInbox::kCapacity + 5; ++i) inbox.post(on, sizeof on);
  EXPECT_FALSE(inbox.handTo(heard.input));
  ASSERT_EQ(heard.events.size(), rt::MidiInbox::kCapacity + 1);
  EXPECT_EQ(heard.events.back().type, Type::AllOff);
  inbox.post(on, sizeof on);
  inbox.handTo(heard.input);
  EXPECT_EQ(heard.events.back().type, Type::NoteOn);  // the let-go was said once
}

// Message i is note i % 128 at velocity 1 + (i / 128) % 127: together they name it.
TEST(MidiInbox, EveryMessageOfAKeyboardsThreadArrivesInOrder) {
  Heard heard;
  rt::MidiInbox inbox(1, nullptr);
  constexpr int kNotes = 16000;
  std::thread keyboard([&] {
    for (int i = 0; i < kNotes; ++i) {
      const std::uint8_t on[] = {0x90, static_cast<std::uint8_t>(i % 128),
                                 static_cast<std::uint8_t>(1 + (i / 128) % 127)};
      inbox.post(on, sizeof on);
      if (i % 512 == 0) std::this_thread::yield();  // the event thread keeps up with it
    }
    inbox.unplug();
  });
  while (!inbox.handTo(heard.input)) std::this_thread::yield();
  keyboard.join();
  ASSERT_GE(heard.events.size(), 2u);
  EXPECT_EQ(heard.events.back().type, Type::AllOff);
  // A full inbox loses messages (and lets go after them), but never reorders them.
  int next = 0;
  std::size_t notes = 0;
  for (const MidiEvent& e : heard.events) {
    if (e.type == Type::AllOff) continue;
    while (next < kNotes && (next % 128 != e.note || 1 + (next / 128) % 127 != e.velocity)) ++next;
    ASSERT_LT(next, kNotes) << "a message out of order";
    ++next;
    ++notes;
  }
  EXPECT_GT(notes, rt::MidiInbox::kCapacity);
}

}  // namespace
