#include "runtime/libs/rtmidi_input.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include "runtime/libs/alsa_messages.h"

namespace rt::libs {
namespace {

constexpr const char* kClientName = "Tonvika";

// RtMidi writes its errors to standard error before it throws them; checking for the sequencer
// first keeps a machine without one to the app's own line.
bool sequencerThere() {
  keepAlsaMessagesOffStandardError();
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, 0) < 0) return false;
  snd_seq_close(seq);
  return true;
}

// A port that goes between a look and its opening makes an error; the next look sorts it out.
void ignoreError(RtMidiError::Type, const std::string&, void*) {}

std::unique_ptr<RtMidiIn> newInput() {
  auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
  in->setErrorCallback(&ignoreError);
  return in;
}

}  // namespace

void RtMidiInput::onMessage(double, std::vector<unsigned char>* message, void* inbox) {
  static_cast<MidiInbox*>(inbox)->post(message->data(), message->size());
}

struct RtMidiInput::Port {
  std::string name;
  std::shared_ptr<MidiInbox> inbox;
  std::unique_ptr<RtMidiIn> in;  // after the inbox: closed before it goes
};

RtMidiInput::RtMidiInput(std::function<void()> wake) : wake_(std::move(wake)) {
  if (!sequencerThere()) {
    std::fprintf(stderr,
                 "tonvika: no MIDI system (the ALSA sequencer cannot be opened); MIDI keyboards "
                 "are not heard\n");
    return;
  }
  watcher_ = std::thread([this] { watch(); });
}

RtMidiInput::~RtMidiInput() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  quitting_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void RtMidiInput::deliver() {
  if (anyArrived_.exchange(false, std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(mutex_);
    inboxes_.insert(inboxes_.end(), arrived_.begin(), arrived_.end());
    arrived_.clear();
  }
  inboxes_.erase(std::remove_if(inboxes_.begin(), inboxes_.end(),
                                [this](const auto& inbox) { return inbox->handTo(*this); }),
                 inboxes_.end());
}

// One sequencer client lists the ports for the whole run (each new client is announced to
// every other one); it is made again only if the sequencer refused it.
void RtMidiInput::watch() {
  std::vector<std::unique_ptr<Port>> open;
  std::unique_ptr<RtMidiIn> lister;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    lock.unlock();
    try {
      if (!lister) lister = newInput();
      look(*lister, open);
    } catch (const RtMidiError&) {
      lister.reset();  // the sequencer is busy or gone for now
    }
    lock.lock();
    quitting_.wait_for(lock, kLookEvery, [this] { return quit_; });
  }
}

void RtMidiInput::look(RtMidiIn& lister, std::vector<std::unique_ptr<Port>>& open) {
  std::vector<std::string> names;
  const unsigned count = lister.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(lister.getPortName(i));
  // A port that is gone: its input is closed first, so nothing comes after the let-go.
  for (auto it = open.begin(); it != open.end();) {
    if (std::find(names.begin(), names.end(), (*it)->name) != names.end()) {
      ++it;
      continue;
    }
    (*it)->in.reset();
    (*it)->inbox->unplug();
    it = open.erase(it);
  }
  for (unsigned i = 0; i < names.size(); ++i) {
    const bool known = std::any_of(open.begin(), open.end(),
                                   [&](const auto& port) { return port->name == names[i]; });
    if (known || names[i].empty()) continue;
    if (auto port = openPort(i, names[i])) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        arrived_.push_back(port->inbox);
      }
      anyArrived_.store(true, std::memory_order_release);
      open.push_back(std::move(port));
    }
  }
}

std::unique_ptr<RtMidiInput::Port> RtMidiInput::openPort(unsigned index, const std::string& name) {
  auto port = std::make_unique<Port>();
  port->name = name;
  port->inbox = std::make_shared<MidiInbox>(nextSource_++, wake_, laneSlot());
  try {
    port->in = newInput();
    port->in->setCallback(&onMessage, port->inbox.get());
    port->in->openPort(index, "keyboard");
    // The ports may have moved since the look: this must be the one that was looked at.
    if (!port->in->isPortOpen() || port->in->getPortName(index) != name) return nullptr;
  } catch (const RtMidiError&) {
    return nullptr;
  }
  return port;
}

}  // namespace rt::libs
