#include "piano/piano_screen.h"

#include "shell/elements.h"
#include "shell/scaling.h"
#include "browser/banner.h"
#include "piano/keyboard.h"

namespace tonvika {

namespace {

constexpr int kOff = 1;  // picture 1: off, closed
constexpr int kOn = 2;   // picture 2: on, open
constexpr double kDesignWidth = 1920;
constexpr double kDesignHeight = 1080;
constexpr int kOctaves = 5;
constexpr int kLowestWindow = 1;
constexpr int kHighestWindow = 4;
constexpr double kWideMaskHeight = 628;
constexpr double kWideKeysHeight = 627;

int pictureFor(bool on) { return on ? kOn : kOff; }

}  // namespace

struct PianoScreen::Impl {
  Impl(rt::Runtime& runtime, AppState& state, const PianoSamples& samples);

  void bringGearMenuToRest();
  void bringMenuItemsInLine();
  void placeKeyboard(int position);
  void insertWindow();
  void fitHeights();
  void fitNoWideHeights();
  void clipToWindow();
  // A touch-down on `button` calls `handler` for as long as this screen lives.
  void onTouchDown(rt::DisplayObject& button, void (Impl::*handler)());

  void onPressBtGear();
  void onPressbtOitavasDown();
  void onPressbtOitavasUp();
  void onPressChordMajor();
  void onPressChordMinor();
  void onPressBtMenuGearInfo();
  void onPressBtMenuGearSustain();
  void onPressBtMenuGearTeclas();
  void showVersion();

  rt::Runtime& runtime;
  AppState& state;
  std::shared_ptr<rt::MovieClip> view;  // piano_mc
  std::shared_ptr<rt::Sprite> window = std::make_shared<rt::Sprite>();  // Teclas seen through Teclas_Mask
  rt::MovieClip& teclas;
  rt::DisplayObject& mask;
  rt::TextField& visorKey;
  rt::MovieClip& gear;
  rt::MovieClip& gearMenu;
  rt::MovieClip& menuInfo;
  rt::MovieClip& menuSustain;
  rt::MovieClip& menuTeclas;
  rt::TextField& infoVersao;
  rt::MovieClip& teclasLetras;
  rt::MovieClip& chordMajor;
  rt::MovieClip& chordMinor;
  double oitavasWidth = 0;
  double ref_adjust_keys = 0;
  std::vector<rt::ListenerHandle> listeners;
  Keyboard keyboard;
  BannerRotator banner;
};

PianoScreen::Impl::Impl(rt::Runtime& rt, AppState& s, const PianoSamples& samples)
    : runtime(rt),
      state(s),
      view(rt.art().make("piano_mc")),
      teclas(element<rt::MovieClip>(*view, "Teclas")),
      mask(element(*view, "Teclas_Mask")),
      visorKey(element<rt::TextField>(*view, "Visor_Key")),
      gear(element<rt::MovieClip>(*view, "bt_gear")),
      gearMenu(element<rt::MovieClip>(*view, "bt_gear_menu")),
      menuInfo(element<rt::MovieClip>(gearMenu, "bt_gear_menu_info")),
      menuSustain(element<rt::MovieClip>(gearMenu, "bt_gear_menu_sustain")),
      menuTeclas(element<rt::MovieClip>(gearMenu, "bt_gear_menu_teclas")),
      infoVersao(element<rt::TextField>(menuInfo, "teclado_info_versao")),
      teclasLetras(element<rt::MovieClip>(teclas, "teclas_letras")),
      chordMajor(element<rt::MovieClip>(*view, "bt_chord_major")),
      chordMinor(element<rt::MovieClip>(*view, "bt_chord_minor")),
      keyboard(rt, s, samples, teclas, visorKey),
      banner(rt, s, element<rt::MovieClip>(*view, "banner_mc")) {
  insertWindow();
  // A new screen starts with its gear menu closed; the items follow their values.
  bringGearMenuToRest();
  gearMenu.setFrameScript(kOff, [this] { bringMenuItemsInLine(); });
  bringMenuItemsInLine();
  onTouchDown(menuInfo, &Impl::onPressBtMenuGearInfo);
  onTouchDown(menuSustain, &Impl::onPressBtMenuGearSustain);
  onTouchDown(menuTeclas, &Impl::onPressBtMenuGearTeclas);

  onTouchDown(gear, &Impl::onPressBtGear);
  oitavasWidth = teclas.width() / kOctaves;
  placeKeyboard(static_cast<int>(state.oitavas));
  onTouchDown(element(*view, "bt_oitavas_down"), &Impl::onPressbtOitavasDown);
  onTouchDown(element(*view, "bt_oitavas_up"), &Impl::onPressbtOitavasUp);
  chordMajor.gotoAndStop(pictureFor(state.chords == "+"));
  chordMinor.gotoAndStop(pictureFor(state.chords == "-"));
  onTouchDown(chordMajor, &Impl::onPressChordMajor);
  onTouchDown(chordMinor, &Impl::onPressChordMinor);
  fitHeights();
  resizePiano(*view, state.ref_screenResolutionY, kDesignWidth);
}

// The keyboard goes into a container that shows, and takes touches for, only the part of it
// inside Teclas_Mask; the mask itself is not drawn.
void PianoScreen::Impl::insertWindow() {
  window->setName("teclas_janela");
  std::size_t index = view->childIndex(&teclas).value();
  window->addChild(view->removeChildAt(index));
  view->addChildAt(window, index);
  mask.setVisible(false);
}

void PianoScreen::Impl::clipToWindow() { window->setClip(mask.boundsIn(view.get())); }

// Position n shows octaves n and n + 1.
void PianoScreen::Impl::placeKeyboard(int position) {
  teclas.setX(mask.x() + 1 - (position - 1) * oitavasWidth);
}

void PianoScreen::Impl::fitHeights() {
  if (state.ref_resolution == "noWide") {
    fitNoWideHeights();
  } else {
    mask.setHeight(kWideMaskHeight);
    teclas.setHeight(kWideKeysHeight);
  }
  clipToWindow();
}

// Squarer screens show more than the design's 1080 units of height: the keys stretch down
// into it, and the letters and the red circle are pulled back into shape.
void PianoScreen::Impl::fitNoWideHeights() {
  const double x = state.ref_screenResolutionX;
  const double y = state.ref_screenResolutionY;
  ref_adjust_keys = (x - kDesignHeight * y / kDesignWidth) * kDesignWidth / y;
  mask.setHeight(mask.height() + ref_adjust_keys + 1);
  teclas.setHeight(teclas.height() + ref_adjust_keys);
  teclasLetras.setY(teclasLetras.y() + 40);
  teclasLetras.setHeight(teclasLetras.height() - 10);
  rt::DisplayObject& circle = element(teclas, "C3_Circulo_Vermelho");
  circle.setY(circle.y() + 30);
  circle.setHeight(circle.height() - 10);
}

void PianoScreen::Impl::onTouchDown(rt::DisplayObject& button, void (Impl::*handler)()) {
  listeners.push_back(button.addListener(rt::EventType::TouchDown, [this, handler](rt::Event&) { (this->*handler)(); }));
}

void PianoScreen::Impl::bringGearMenuToRest() {
  state.MenuGear = "off";
  gearMenu.setVisible(false);
  gearMenu.gotoAndStop(kOff);
  gear.gotoAndStop(kOff);
}

// The gear menu's set-up, when it is built and whenever it closes.
void PianoScreen::Impl::bringMenuItemsInLine() {
  menuSustain.gotoAndStop(pictureFor(state.Sustain != 0));
  bool letters = state.MenuGearTeclas == "on";
  menuTeclas.gotoAndStop(pictureFor(letters));
  teclasLetras.gotoAndStop(pictureFor(letters));
  bool info = state.MenuGearInfo == "on";
  menuInfo.gotoAndStop(pictureFor(info));
  if (info) showVersion();
}

void PianoScreen::Impl::onPressBtGear() {
  if (state.MenuGear == "off") {
    state.MenuGear = "on";
    gearMenu.setVisible(true);
    gearMenu.gotoAndStop(kOn);
    gear.gotoAndStop(kOn);
  } else {
    bringGearMenuToRest();
  }
}

void PianoScreen::Impl::onPressbtOitavasDown() {
  if (state.oitavas <= kLowestWindow) return;
  placeKeyboard(static_cast<int>(state.oitavas) - 1);
  state.oitavas -= 1;
}

void PianoScreen::Impl::onPressbtOitavasUp() {
  if (state.oitavas >= kHighestWindow) return;
  placeKeyboard(static_cast<int>(state.oitavas) + 1);
  state.oitavas += 1;
}

// Off, major and minor: each button turns its own mode on or off and the other one off.
void PianoScreen::Impl::onPressChordMajor() {
  state.chords = state.chords == "+" ? "off" : "+";
  chordMajor.gotoAndStop(pictureFor(state.chords == "+"));
  chordMinor.gotoAndStop(kOff);
}

void PianoScreen::Impl::onPressChordMinor() {
  state.chords = state.chords == "-" ? "off" : "-";
  chordMinor.gotoAndStop(pictureFor(state.chords == "-"));
  chordMajor.gotoAndStop(kOff);
}

void PianoScreen::Impl::onPressBtMenuGearInfo() {
  bool on = state.MenuGearInfo != "on";
  state.MenuGearInfo = on ? "on" : "off";
  menuInfo.gotoAndStop(pictureFor(on));
  if (on) showVersion();
}

void PianoScreen::Impl::showVersion() { infoVersao.setText("Vers\u00E3o " + state.ref_versao); }

// Takes effect at the next key that comes to rest; nothing sounding stops here.
void PianoScreen::Impl::onPressBtMenuGearSustain() {
  state.Sustain = state.Sustain == 0 ? 1 : 0;
  menuSustain.gotoAndStop(pictureFor(state.Sustain != 0));
}

void PianoScreen::Impl::onPressBtMenuGearTeclas() {
  bool on = state.MenuGearTeclas != "on";
  state.MenuGearTeclas = on ? "on" : "off";
  menuTeclas.gotoAndStop(pictureFor(on));
  teclasLetras.gotoAndStop(pictureFor(on));
}

PianoScreen::PianoScreen(rt::Runtime& runtime, AppState& state, const PianoSamples& samples)
    : impl_(std::make_unique<Impl>(runtime, state, samples)) {}

PianoScreen::~PianoScreen() = default;

const std::shared_ptr<rt::MovieClip>& PianoScreen::view() const { return impl_->view; }

void PianoScreen::hideGearMenu() { impl_->bringGearMenuToRest(); }

void PianoScreen::clearNoteDisplay() { impl_->visorKey.setText(""); }

void PianoScreen::stopBannerTimer() { impl_->banner.stopTimer(); }

}  // namespace tonvika
