// The list screen on the headless harness, set up the way the portrait face builds it: AppState
// filled for the screen as the start-up leaves it, the screen on the stage, its requests
// waiting on the fake server. Answers come from the demo server's content.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/display/inspect.h"
#include "runtime/headless/rig/harness.h"

#include "shell/elements.h"
#include "shell/scaling.h"

#include "net/api.h"

#include "browser/list_screen.h"

#include "app/root.h"

#include "tests/support/screen_options.h"

namespace tonvika::testing {

inline constexpr const char* kServer = "http://127.0.0.1:9/";
inline constexpr const char* kVideoRequest = "request_list_videos.php";
inline constexpr const char* kTestimonialRequest = "request_list_depoimentos.php";
inline constexpr const char* kPackRequest = "exercicios=packs";

// A file of the demo server's content (server/content), as bytes.
inline std::string demoContent(const std::string& relativePath) {
  std::ifstream in(TONVIKA_TEST_FIXTURES "/../../server/content/" + relativePath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string demoPicture() {
  return demoContent("mobile/listas/videos/imagens/aquecimento.jpg");
}

// `count` video records with titles "Aula 1" ..., dated 2026-12-1 ...
inline std::string videoAnswer(int count) {
  std::string json = "[";
  for (int i = 1; i <= count; ++i) {
    json += std::string(i > 1 ? "," : "") + R"({"titulo":"Aula )" + std::to_string(i) +
            R"(","descricao":"Escalas","data":"2026-12-)" + std::to_string(i % 28 + 1) +
            R"(","texto":"","url":"v)" + std::to_string(i) + R"(","nome_img":"aula)" +
            std::to_string(i) + R"(.jpg"})";
  }
  return json + "]";
}

class ListScreenFixture : public ::testing::Test {
 protected:
  explicit ListScreenFixture(double width = 1080, double height = 1920)
      : harness(screenOfSize(width, height)) {
    state.ref_screenResolutionX = width;
    state.ref_screenResolutionY = height;
    state.ref_resolution = resolutionClass(width, height);
    net::setServerBases(state, kServer);
  }

  // A new list screen, as on each entry to the portrait face.
  void build() {
    if (screen_) harness.stage().removeChild(screen_->view().get());
    screen_ = std::make_unique<ListScreen>(harness.runtime(), state, settings);
    harness.stage().addChild(screen_->view());
  }

  ListScreen& screen() { return *screen_; }
  rt::DisplayObject& get(const std::string& path) { return harness.get("listas_mc/" + path); }
  std::string text(const std::string& path) {
    return dynamic_cast<rt::TextField&>(get(path)).text();
  }
  std::size_t requestsTo(const std::string& urlPart) {
    std::size_t n = 0;
    for (const auto& r : harness.http().requests()) n += r.url.find(urlPart) != std::string::npos;
    return n;
  }

  // Answers a list request, then every thumbnail as it is asked for (one at a time).
  void answerList(const std::string& urlPart, const std::string& body) {
    ASSERT_TRUE(harness.http().respondTo(urlPart, 200, body)) << urlPart;
    harness.advance(0);
    answerThumbnails("/imagens/");
  }
  // Answers the thumbnails as the build asks for them, until a turn asks for nothing more: a
  // record without a picture name fails its empty address at the next turn, asking nothing.
  void answerThumbnails(const std::string& folder) {
    for (std::size_t issued = 0; issued != harness.http().requests().size();) {
      issued = harness.http().requests().size();
      harness.http().respondTo(folder, 200, demoPicture());
      harness.advance(0);
    }
  }

  // A finger put down at a point of the screen, moved by dy over ms, and lifted.
  void dragAt(double x, double y, double dy, double ms) {
    rt::drag(harness.stage(), {x, y}, {0, dy}, ms, [this](double step) { harness.advance(step); });
  }

  rt::headless::Harness harness;
  AppState state;
  AppSettings settings;
  std::unique_ptr<ListScreen> screen_;
};

}  // namespace tonvika::testing
