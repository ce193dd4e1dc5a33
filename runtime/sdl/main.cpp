// tonvika-scene: shows a small scene drawn with the desktop backend (the artwork library's
// sample symbols, shapes, a picture, texts), in a window or, with --png FILE, offscreen into
// a PNG file. It is the quickest way to look at artwork and at the drawing code. With
// --player URL the window's web view lies over the scene's upper part and shows the embedded
// player at URL (for example the demo server's http://127.0.0.1:8787/embed/abc123), framed as
// the app frames it.
//
//   tonvika-scene [--screen WxH] [--zoom Z] [--png FILE | --player URL]   (--help lists all)
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <SDL.h>

#include "runtime/art/art_library.h"
#include "runtime/display/stage.h"
#include "runtime/sdl/desktop.h"
#include "runtime/sdl/desktop_command_line.h"
#include "runtime/sdl/sdl_renderer.h"
#include "runtime/sdl/ttf_text.h"

#include "tonvika_settings.h"

namespace {

constexpr double kDesignWidth = 1080;

std::shared_ptr<rt::TextField> text(const rt::TextEnginePtr& engine, const std::string& content,
                                    double size, rt::Color color,
                                    rt::TextAlign align = rt::TextAlign::Left) {
  auto field = std::make_shared<rt::TextField>(engine);
  rt::TextFormat format;
  format.font = "Arial";
  format.size = size;
  format.color = color;
  format.align = align;
  field->setFormat(format);
  field->setText(content);
  return field;
}

// A small picture made here: four palette squares, shown sharp and smoothed.
rt::PicturePtr paletteSquares() {
  auto picture = std::make_shared<rt::Picture>();
  picture->width = 2;
  picture->height = 2;
  picture->pixels = {0xFF334B65, 0xFF3C5877, 0xFF314861, 0xFFCCCCCC};
  return picture;
}

void addTopBar(rt::Sprite& screen, const rt::TextEnginePtr& engine) {
  auto bar = std::make_shared<rt::Shape>();
  bar->fillRect({0, 0, kDesignWidth, 85}, 0x334B65);
  screen.addChild(bar);
  auto title = text(engine, "AMOSTRA", 46, 0xFFFFFF, rt::TextAlign::Center);
  rt::TextFormat f = title->format();
  f.font = "Helvetica Neue";
  title->setFormat(f);
  title->setBox(kDesignWidth, 60);
  title->setY(14);
  screen.addChild(title);
}

void addShapes(rt::Sprite& screen) {
  auto shapes = std::make_shared<rt::Shape>();
  shapes->fillRect({40, 620, 300, 170}, 0x3C5877);
  shapes->fillRoundRect({390, 620, 300, 170}, 40, 0x314861);
  shapes->fillCircle({865, 705}, 85, 0x3C5571);
  shapes->fillRect({740, 660, 250, 90}, 0xFFFFFF, 0.35);  // see-through, over the circle
  screen.addChild(shapes);
}

void addPictures(rt::Sprite& screen) {
  auto sharp = std::make_shared<rt::Bitmap>(paletteSquares());
  sharp->setX(40);
  sharp->setY(830);
  sharp->setWidth(200);
  sharp->setHeight(200);
  screen.addChild(sharp);
  auto smooth = std::make_shared<rt::Bitmap>(paletteSquares());
  smooth->setSmoothing(true);
  smooth->setX(270);
  smooth->setY(830);
  smooth->setWidth(200);
  smooth->setHeight(200);
  screen.addChild(smooth);
  // The same artwork at two sizes, each rasterised at the size it is shown, one with a glow.
  auto icon = std::make_shared<rt::Bitmap>();
  icon->setVector("sample/note_icon.svg", 160, 160);
  icon->setX(540);
  icon->setY(850);
  rt::GlowFilter glow;
  glow.color = 0x00CCFF;
  glow.alpha = 0.6;
  glow.blurX = glow.blurY = 12;
  glow.strength = 3;
  icon->setGlow(glow);
  screen.addChild(icon);
  auto big = std::make_shared<rt::Bitmap>();
  big->setVector("sample/note_icon.svg", 160, 160);
  big->setX(760);
  big->setY(830);
  big->setScaleX(1.4);
  big->setScaleY(1.4);
  screen.addChild(big);
}

void addTexts(rt::Sprite& screen, const rt::TextEnginePtr& engine) {
  auto justified = text(engine,
                        "Respire fundo, solte o ar devagar e cante as notas da escala sem pressa: "
                        "cada exercício prepara a voz para o seguinte, do grave ao agudo.",
                        38, 0xCCCCCC, rt::TextAlign::Justify);
  justified->setBox(1000, 0);
  justified->setMultiline(true);
  justified->setWordWrap(true);
  justified->setAutoSize(true);
  justified->setX(40);
  justified->setY(1070);
  screen.addChild(justified);

  auto notes = text(engine, "Mi\u266D  L\u00E1\u266D  Si\u266D  \u2014  D\u00F3 R\u00E9 Mi", 56,
                    0xFFFFFF, rt::TextAlign::Center);
  notes->setBox(kDesignWidth, 80);
  notes->setY(1250);
  screen.addChild(notes);

  // A focused field shows its caret.
  auto fieldBack = std::make_shared<rt::Shape>();
  fieldBack->fillRoundRect({40, 1360, 1000, 90}, 20, 0xFFFFFF);
  screen.addChild(fieldBack);
  auto email = text(engine, "aluno@tonvika.example", 40, 0x334B65);
  email->setBox(960, 60);
  email->setX(60);
  email->setY(1380);
  email->setEditable(true);
  screen.addChild(email);
  if (rt::Stage* stage = screen.stage()) stage->setFocus(email.get());
}

void addClipped(rt::Sprite& screen) {
  // Stripes in a window: only the part inside the clip rectangle shows.
  auto window = std::make_shared<rt::Sprite>();
  window->setX(40);
  window->setY(1500);
  window->setClip(rt::Rect{0, 0, 1000, 120});
  auto stripes = std::make_shared<rt::Shape>();
  for (int i = 0; i < 30; ++i)
    stripes->fillRect({i * 60.0 - 200, -100, 30, 400}, i % 2 ? 0x3C5877 : 0xCCCCCC);
  window->addChild(stripes);
  screen.addChild(window);
}

// Builds the scene for a screen of the stage's width (drawn for 1080 design units); the button
// toggles while the returned handle lives.
[[nodiscard]] rt::ListenerHandle buildScene(rt::Stage& stage, const rt::ArtLibrary& art) {
  const rt::TextEnginePtr& engine = art.textEngine();
  auto background = std::make_shared<rt::Shape>();
  background->fillRect({0, 0, kDesignWidth, 1920}, 0x3C5571);
  auto screen = std::make_shared<rt::Sprite>();
  screen->setScaleX(stage.stageWidth() / kDesignWidth);
  screen->setScaleY(stage.stageWidth() / kDesignWidth);
  stage.addChild(screen);
  screen->addChild(background);
  addTopBar(*screen, engine);
  auto card = art.make("sample_card_mc");
  card->setX(40);
  card->setY(120);
  screen->addChild(card);
  if (auto button = dynamic_cast<rt::MovieClip*>(card->findByName("play_bt")))
    button->gotoAndStop(2);
  auto second = art.make("sample_button_mc");
  second->setX(40);
  second->setY(500);
  screen->addChild(second);
  // A touch on the button switches it between its two looks.
  rt::MovieClip* toggled = second.get();
  rt::ListenerHandle toggle = second->addListener(rt::EventType::TouchDown, [toggled](rt::Event&) {
    toggled->gotoAndStop(toggled->currentFrame() == 1 ? 2 : 1);
  });
  addShapes(*screen);
  addPictures(*screen);
  addTexts(*screen, engine);
  addClipped(*screen);
  return toggle;
}

int renderPng(const rt::sdl::DesktopOptions& options, const std::string& path) {
  if (SDL_Init(0) != 0) {
    std::cerr << "tonvika-scene: " << SDL_GetError() << '\n';
    return 1;
  }
  int status = 0;
  {
    std::string assetDir =
        options.assetDir.empty() ? tonvika::settings::assetDir : options.assetDir;
    rt::ArtLibrary art(assetDir + "/art", std::make_shared<rt::sdl::TtfTextEngine>());
    rt::Stage stage(options.screenWidth, options.screenHeight);
    rt::ListenerHandle toggle = buildScene(stage, art);
    rt::sdl::OffscreenRenderer renderer(assetDir + "/art");
    renderer.render(stage);
    if (renderer.savePng(path)) {
      std::cout << "Scene saved to " << path << '\n';
    } else {
      std::cerr << "tonvika-scene: cannot write " << path << ": " << SDL_GetError() << '\n';
      status = 1;
    }
  }
  SDL_Quit();
  return status;
}

// The player's frame as the app writes it, for the player at `url`.
std::string playerHtml(const std::string& url) {
  return "<iframe id=\"player\" type=\"text/html\" width=\"100%\" height=\"100%\"src=\"" + url +
         "\" "
         "style=\"background:#333333;overflow:hidden;height:100%;width:100%;position:absolute;top:"
         "0px;"
         "left:0px;right:0px;bottom:0px\"> </iframe>";
}

// The page is said to come from the player's own site, whose address ends at its path's last "/".
void aimAtPlayer(rt::sdl::DesktopOptions& options, const std::string& url) {
  std::size_t scheme = url.find("://");
  std::size_t site = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  options.webPageAddress = site == std::string::npos ? url + "/" : url.substr(0, site + 1);
  options.embedBase = url.substr(0, url.rfind('/') + 1);
}

int showWindow(const rt::sdl::DesktopOptions& options, const std::string& player) {
  rt::sdl::Desktop desktop(options);
  rt::Platform platform = desktop.makePlatform();
  rt::ArtLibrary art(platform.assetDir + "/art", platform.text);
  rt::Stage stage(options.screenWidth, options.screenHeight);
  rt::ListenerHandle toggle = buildScene(stage, art);
  if (!player.empty()) {
    double width = options.screenWidth;
    platform.webView->setViewport(
        {0, 100, width, static_cast<double>(static_cast<int>(608 * width / 1080))});
    platform.webView->attach();
    platform.webView->loadHtml(playerHtml(player));
  }
  return desktop.run(stage, *platform.clock);
}

// The scene's own options and the desktop window's.
void defineOptions(CLI::App& app, rt::sdl::DesktopOptions& options, std::string& png,
                   std::string& player) {
  app.name("tonvika-scene");
  app.description(
      "Shows the sample artwork scene (shapes, pictures, texts) with the desktop backend, in a\n"
      "window or offscreen into a PNG.\n");
  app.set_help_flag("-h,--help", "this text");
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.get_formatter()->column_width(21);
  rt::sdl::addDesktopOptions(app, options);
  app.add_option("--png", png, "draw the scene offscreen into FILE instead of a window")
      ->type_name("FILE");
  app.add_option("--player", player,
                 "the web view lies over the scene's upper part and shows the\n"
                 "embedded player at URL (e.g. the demo server's\n"
                 "http://127.0.0.1:8787/embed/abc123)")
      ->type_name("URL")
      ->check(rt::sdl::webAddress());
}

}  // namespace

int main(int argc, char** argv) {
  rt::sdl::DesktopOptions options;
  options.title = "Tonvika scene";
  std::string png, player;
  CLI::App app;
  defineOptions(app, options, png, player);
  bool help = false;
  if (auto error =
          rt::sdl::readCommandLine(app, std::vector<std::string>(argv + 1, argv + argc), help)) {
    std::cerr << "tonvika-scene: " << *error << '\n';
    return 2;
  }
  if (help) {
    std::cout << app.help();
    return 0;
  }
  if (!player.empty()) aimAtPlayer(options, player);
  try {
    return png.empty() ? showWindow(options, player) : renderPng(options, png);
  } catch (const std::exception& e) {
    std::cerr << "tonvika-scene: " << e.what() << '\n';
    return 1;
  }
}
