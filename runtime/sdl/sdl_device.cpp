/*
 * Answers the app's requests to its device with what a desktop offers. An address passes the web
 * check in openUrl() before the opener sees it, and a failure travels back as false plus SDL's
 * error text. Dates and upper-casing go to the library wrappers, and the soft keyboard switches
 * SDL's text input.
 */
#include "runtime/sdl/sdl_device.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include <SDL_error.h>
#include <SDL_keyboard.h>
#include <SDL_misc.h>

#include "runtime/libs/icu_text.h"
#include "runtime/libs/late_backends.h"
#include "runtime/libs/local_time.h"

namespace rt::sdl {
namespace {

// A refused address goes to the log on one line, whatever it holds.
std::string oneLine(const std::string& text) {
  std::string out = text;
  // Compared as unsigned, since a plain char may be signed: the UTF-8 byte 0xC3 would be negative
  // and turn into '?' too.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// Whether an executable of this name lies in one of $PATH's folders.
bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  // The <= lets an empty last entry count, which means the current folder: "/bin:" gives "/bin" at
  // 0, then "" at 5, and start 6 ends the loop. An unset PATH tries "." alone.
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = std::min(folders.find(':', start), folders.size());
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// An orientation outside the chosen pair enters it at its rotated side: from UpsideDown, a plain
// turn gives RotatedLeft.
Orientation nextOrientation(Orientation current, bool reverse) {
  if (reverse)
    return current == Orientation::RotatedRight ? Orientation::UpsideDown
                                                : Orientation::RotatedRight;
  return current == Orientation::RotatedLeft ? Orientation::Upright : Orientation::RotatedLeft;
}

bool SdlDevice::openWithSdl(const std::string& url) {
  if (!onPath("xdg-open")) {
    // openUrl() prints SDL's error as the reason, so this failure has to set one.
    SDL_SetError("no xdg-open on the PATH");
    return false;
  }
  return SDL_OpenURL(url.c_str()) == 0;
}

SdlDevice::SdlDevice(double uprightWidth, double uprightHeight, BrowserOpener opener)
    : uprightWidth_(uprightWidth), uprightHeight_(uprightHeight), opener_(std::move(opener)) {}

bool SdlDevice::openUrl(const std::string& url) {
  // Checked here rather than in the opener, so the rule holds for whichever opener was passed in.
  if (!isWebAddress(url)) {
    std::cerr << "tonvika: refused to hand a non-web address to the browser: " << oneLine(url)
              << '\n';
    return false;
  }
  if (opener_(url)) return true;
  if (!saidNoBrowser_)
    std::cerr << "tonvika: web addresses cannot be opened in a browser here (" << SDL_GetError()
              << "); links stay closed\n";
  // Silences only the message: later addresses are still tried.
  saidNoBrowser_ = true;
  return false;
}

void SdlDevice::setSoftKeyboard(bool shown) {
  softKeyboard_ = shown;
  if (shown)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

LocalDate SdlDevice::today() const {
  std::tm local = libs::localNow();
  // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string SdlDevice::formatDate(const LocalDate& date, const std::string& locale,
                                  const std::string& pattern) const {
  return libs::formatLateDateIcu(date, locale, pattern);
}

// Needs the locale because case rules differ: Turkish turns i into a dotted capital İ.
std::string SdlDevice::upperCase(const std::string& text, const std::string& locale) const {
  return libs::upperCaseIcu(text, locale);
}

}  // namespace rt::sdl
