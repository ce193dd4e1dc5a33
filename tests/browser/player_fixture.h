// Streamed players on the headless harness: the fake server holds each audio's answer until
// the test sends it, in pieces or whole, and the real audio engine plays on the virtual device.
// The audio is two_tones.mp3: 4.0 s, 65200 bytes.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/display/inspect.h"
#include "runtime/headless/rig/harness.h"

#include "shell/elements.h"
#include "shell/scaling.h"

#include "browser/audio_player.h"

namespace tonvika::testing {

inline constexpr const char* kAudioA = "http://127.0.0.1:9/mobile/listas/videos/audios/a.mp3";
inline constexpr const char* kAudioB = "http://127.0.0.1:9/mobile/listas/videos/audios/b.mp3";
inline constexpr double kFileMs = 4000;

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string twoTones() { return fileBytes(TONVIKA_TEST_FIXTURES "/audio/two_tones.mp3"); }

// The video page's practice-audio list: the server's answer of `count` audios ("Exercício 1"
// ... playing "ex1.mp3" ...), the list's i-th item, and a tap on it.
inline std::string videoAudioAnswer(int count) {
  std::string json = "[";
  for (int i = 1; i <= count; ++i) {
    json += std::string(i > 1 ? "," : "") + R"({"titulo":"Exercício )" + std::to_string(i) +
            R"(","descricao":"Escala","nome_arquivo":"ex)" + std::to_string(i) + R"(.mp3"})";
  }
  return json + "]";
}

inline rt::MovieClip& videoAudioItem(rt::headless::Harness& harness, std::size_t i) {
  auto& items =
      dynamic_cast<rt::Sprite&>(harness.get("info_audios_fundo_mc/listasVideoAudiosExe_mc"));
  return dynamic_cast<rt::MovieClip&>(*dynamic_cast<rt::Sprite&>(*items.childAt(i)).childAt(0));
}

inline void tapVideoAudio(rt::headless::Harness& harness, std::size_t i) {
  const rt::Point at = rt::centreOnStage(videoAudioItem(harness, i));
  harness.stage().touchDown(at);
  harness.stage().touchUp(at);
  harness.advance(0);
}

class StreamedAudioFixture : public ::testing::Test {
 public:
  explicit StreamedAudioFixture(rt::headless::Options options = {}) : harness(options) {
    state.ref_screenResolutionX = 1080;
    state.ref_screenResolutionY = 1920;
  }

  // The pending download of `url`.
  std::uint64_t download(const std::string& url) {
    const rt::headless::RecordedRequest* r = harness.http().findPending(url);
    EXPECT_NE(r, nullptr) << "no download of " << url;
    return r ? r->id : 0;
  }
  void sendPiece(const std::string& url, std::size_t from, std::size_t size, std::uint64_t total) {
    ASSERT_TRUE(harness.http().sendChunk(download(url), mp3.substr(from, size), total));
    harness.advance(0);
  }
  void sendWhole(const std::string& url) {
    ASSERT_TRUE(harness.http().respondTo(url, 200, mp3));
    harness.advance(0);
  }

  std::vector<rt::SoundingChannel> channels() {
    return harness.runtime().audio().sounding().channels;
  }
  float loudestSinceLastCheck() {
    const std::vector<float>& b = harness.audioDevice().lastBuffer();
    float peak = 0;
    for (float v : b) peak = std::max(peak, std::fabs(v));
    return peak;
  }
  // Runs the app until the first display refresh at or after `ms` of the sounding channel.
  void playUntil(double ms) {
    for (int i = 0; i < 1000; ++i) {
      const auto now = channels();
      if (now.empty() || now.front().positionMs >= ms) return;
      harness.advance(1000.0 / 60);
    }
  }

  rt::headless::Harness harness;
  AppState state;
  std::string mp3 = twoTones();
};

}  // namespace tonvika::testing
