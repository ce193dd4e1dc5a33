// The desktop loop's sleep. SDL's own wait wakes for an event pushed from another thread by
// sending a message through the X server and back, which adds 0.1-0.2 ms: enough to make a
// press miss the audio buffer it could have sounded in. On X11 this waits instead on the X
// connection and on an eventfd that post() raises right after the event is queued, so a
// thread wakes the loop without that round trip. Other video drivers keep SDL's wait.
#pragma once

#include <SDL.h>

namespace rt::sdl {

class LoopWait {
 public:
  // The window's video driver decides how the loop waits (SDL's video must be up).
  explicit LoopWait(SDL_Window* window);
  ~LoopWait();
  LoopWait(const LoopWait&) = delete;
  LoopWait& operator=(const LoopWait&) = delete;

  // Takes the next event off SDL's queue, sleeping up to `ms` (fractions count; infinity
  // waits for an event) until one comes; false when none came in time.
  bool next(double ms, SDL_Event& event);
  // Queues the event and wakes the sleeping loop; safe from any thread.
  void post(SDL_Event event);

  // Whether the loop sleeps on the window system's connection (X11) rather than in SDL.
  bool ownWait() const { return connection_ >= 0; }

 private:
  bool sleep(double ms);

  int connection_ = -1;  // the X connection's descriptor, or -1 for SDL's wait
  int wake_ = -1;        // the eventfd post() raises
};

}  // namespace rt::sdl
