#include "piano/piano_screen.h"

#include <cmath>
#include <vector>

#include "shell/elements.h"
#include "shell/scaling.h"

#include "widgets/banner_rotator.h"
#include "widgets/pitch_listener.h"

#include "piano/keyboard.h"
#include "piano/midi_keyboard.h"

namespace tonvika {

namespace {

constexpr double kDesignWidth = 1920;
constexpr double kDesignHeight = 1080;
constexpr int kOctaves = 5;
constexpr int kLowestWindow = 1;
constexpr int kHighestWindow = 4;
// An octave arrow that cannot move the window further is drawn this faint.
constexpr double kArrowAtEnd = 0.35;
constexpr double kWideMaskHeight = 628;
constexpr double kWideKeysHeight = 627;
// Screens within half a design unit of 16:9 are drawn as 16:9.
constexpr double kSameShape = 0.5;

// How much taller than wide the item's parents, up to and including `top`, draw it.
double stretchUnder(const rt::DisplayObject& item, const rt::DisplayObject& top) {
  double stretch = 1;
  for (const rt::DisplayObject* p = item.parent(); p; p = p->parent()) {
    stretch *= p->scaleY() / p->scaleX();
    if (p == &top) break;
  }
  return stretch;
}

// Scales the item back vertically about its centre, so that it is drawn as wide as high again.
void unstretch(rt::DisplayObject& item, double stretch) {
  rt::Rect before = item.boundsIn(item.parent());
  item.setScaleY(item.scaleX() / stretch);
  rt::Rect after = item.boundsIn(item.parent());
  item.setY(item.y() + (before.y + before.height / 2) - (after.y + after.height / 2));
}

}  // namespace

struct PianoScreen::Impl {
  Impl(rt::Runtime& runtime, AppState& state, const PianoSamples& samples);

  void closeGearMenu();
  void bringMenuItemsInLine();
  void placeKeyboard(int position);
  void dimArrowsAtEnds(int position);
  void insertWindow();
  double spareHeight() const;
  void fitToScreen();
  void fitWideHeights();
  void stretchKeysDown(double extra);
  void keepMarksInProportion();
  void fitLongScreen();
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
  void onPressBtMenuGearMicrofone();
  void showVersion();
  void showTuning();

  rt::Runtime& runtime;
  AppState& state;
  std::shared_ptr<rt::MovieClip> view;  // piano_mc
  // Teclas seen through Teclas_Mask
  std::shared_ptr<rt::Sprite> window = std::make_shared<rt::Sprite>();
  rt::MovieClip& teclas;
  rt::DisplayObject& mask;
  rt::TextField& visorKey;
  rt::MovieClip& gear;
  rt::MovieClip& gearMenu;
  rt::MovieClip& menuInfo;
  rt::MovieClip& menuSustain;
  rt::MovieClip& menuTeclas;
  rt::MovieClip& menuMicrofone;
  rt::TextField& visorAfinador;  // the tuner's line under Visor_Key
  rt::TextField& infoVersao;
  rt::MovieClip& teclasLetras;
  rt::MovieClip& chordMajor;
  rt::MovieClip& chordMinor;
  rt::DisplayObject& octavesDown;
  rt::DisplayObject& octavesUp;
  double oitavasWidth = 0;
  double ref_adjust_keys = 0;
  std::vector<rt::ListenerHandle> listeners;
  Keyboard keyboard;
  MidiKeyboard midiKeyboard;
  BannerRotator banner;
  PitchListener tuner;
  rt::Subscription tuning;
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
      menuMicrofone(element<rt::MovieClip>(gearMenu, "bt_gear_menu_microfone")),
      visorAfinador(element<rt::TextField>(*view, "visor_afinador")),
      infoVersao(element<rt::TextField>(menuInfo, "teclado_info_versao")),
      teclasLetras(element<rt::MovieClip>(teclas, "teclas_letras")),
      chordMajor(element<rt::MovieClip>(*view, "bt_chord_major")),
      chordMinor(element<rt::MovieClip>(*view, "bt_chord_minor")),
      octavesDown(element(*view, "bt_oitavas_down")),
      octavesUp(element(*view, "bt_oitavas_up")),
      keyboard(rt, s, samples, teclas, visorKey),
      midiKeyboard(rt.midi(), rt.audio().noteLane(), keyboard),
      banner(rt, s, element<rt::MovieClip>(*view, "banner_mc")),
      tuner(rt, s) {
  insertWindow();
  // The microphone opens only when asked for on this screen, never by itself on entering.
  state.MenuGearMicrofone = "off";
  // A new screen starts with its gear menu closed; the items follow their values.
  closeGearMenu();
  gearMenu.setFrameScript(kOffPicture, [this] { bringMenuItemsInLine(); });
  bringMenuItemsInLine();
  onTouchDown(menuInfo, &Impl::onPressBtMenuGearInfo);
  onTouchDown(menuSustain, &Impl::onPressBtMenuGearSustain);
  onTouchDown(menuTeclas, &Impl::onPressBtMenuGearTeclas);
  onTouchDown(menuMicrofone, &Impl::onPressBtMenuGearMicrofone);

  onTouchDown(gear, &Impl::onPressBtGear);
  oitavasWidth = teclas.width() / kOctaves;
  placeKeyboard(static_cast<int>(state.oitavas));
  onTouchDown(octavesDown, &Impl::onPressbtOitavasDown);
  onTouchDown(octavesUp, &Impl::onPressbtOitavasUp);
  chordMajor.gotoAndStop(pictureFor(state.chords == "+"));
  chordMinor.gotoAndStop(pictureFor(state.chords == "-"));
  onTouchDown(chordMajor, &Impl::onPressChordMajor);
  onTouchDown(chordMinor, &Impl::onPressChordMinor);
  fitToScreen();
  keyboard.keysMoved();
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
  dimArrowsAtEnds(position);
  keyboard.keysMoved();
}

// At the lowest and the highest window the arrow that would go further shows it cannot.
void PianoScreen::Impl::dimArrowsAtEnds(int position) {
  octavesDown.setAlpha(position <= kLowestWindow ? kArrowAtEnd : 1);
  octavesUp.setAlpha(position >= kHighestWindow ? kArrowAtEnd : 1);
}

// The landscape screen's height, in design units at the screen's width, beyond the design's
// 1080: positive on screens squarer than 16:9, negative on longer ones.
double PianoScreen::Impl::spareHeight() const {
  const double x = state.ref_screenResolutionX;
  const double y = state.ref_screenResolutionY;
  return (x - kDesignHeight * y / kDesignWidth) * kDesignWidth / y;
}

// The whole keyboard is always on screen. Squarer screens than 16:9 fill the design's width
// and their spare height with longer keys; longer screens fill its height (see fitLongScreen).
void PianoScreen::Impl::fitToScreen() {
  const double spare = spareHeight();
  if (spare < -kSameShape) {
    fitLongScreen();
  } else {
    if (spare > kSameShape) {
      stretchKeysDown(spare);
    } else {
      fitWideHeights();
    }
    resizePiano(*view, state.ref_screenResolutionY, kDesignWidth);
  }
  clipToWindow();
}

void PianoScreen::Impl::fitWideHeights() {
  mask.setHeight(kWideMaskHeight);
  teclas.setHeight(kWideKeysHeight);
}

// The keys stretch down into the spare height; the letters and the red circle move with the
// keys' lower ends.
void PianoScreen::Impl::stretchKeysDown(double extra) {
  ref_adjust_keys = extra;
  mask.setHeight(mask.height() + ref_adjust_keys + 1);
  teclas.setHeight(teclas.height() + ref_adjust_keys);
  teclasLetras.setY(teclasLetras.y() + 40);
  teclasLetras.setHeight(teclasLetras.height() - 10);
  rt::DisplayObject& circle = element(teclas, "C3_Circulo_Vermelho");
  circle.setY(circle.y() + 30);
  keepMarksInProportion();
}

// What is drawn on the keys keeps its shape where they stretch: the letters, the C names and
// the red circle are scaled back to the keys' width scale, each about its own centre.
void PianoScreen::Impl::keepMarksInProportion() {
  std::vector<rt::DisplayObject*> marks{&element(teclas, "C3_Circulo_Vermelho")};
  for (rt::Sprite* holder :
       {static_cast<rt::Sprite*>(&teclas), static_cast<rt::Sprite*>(&teclasLetras)}) {
    for (const rt::DisplayObjectPtr& child : holder->children())
      if (dynamic_cast<rt::TextField*>(child.get())) marks.push_back(child.get());
  }
  for (rt::DisplayObject* mark : marks) unstretch(*mark, stretchUnder(*mark, teclas));
}

// Screens longer than 16:9: the design fills the screen's height, and the keyboard keeps the
// proportions of a real instrument, centred, with the flat background beside it (as squarer
// screens have it below); the bars run on across the whole width.
void PianoScreen::Impl::fitLongScreen() {
  fitWideHeights();
  resizePiano(*view, state.ref_screenResolutionX, kDesignHeight);
  const double margin = (state.ref_screenResolutionY / view->scaleX() - kDesignWidth) / 2;
  view->setX(margin * view->scaleX());
  for (const char* name : {"barra_topo", "faixa_teclado"}) {
    rt::DisplayObject& bar = element(*view, name);
    bar.setX(-margin);
    bar.setWidth(kDesignWidth + 2 * margin);
  }
}

void PianoScreen::Impl::onTouchDown(rt::DisplayObject& button, void (Impl::*handler)()) {
  listeners.push_back(button.addListener(rt::EventType::TouchDown,
                                         [this, handler](rt::Event&) { (this->*handler)(); }));
}

void PianoScreen::Impl::closeGearMenu() {
  state.MenuGear = "off";
  gearMenu.setVisible(false);
  gearMenu.gotoAndStop(kOffPicture);
  gear.gotoAndStop(kOffPicture);
  keyboard.keysMoved();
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
  menuMicrofone.gotoAndStop(pictureFor(state.MenuGearMicrofone == "on"));
}

void PianoScreen::Impl::onPressBtGear() {
  if (state.MenuGear == "off") {
    state.MenuGear = "on";
    gearMenu.setVisible(true);
    gearMenu.gotoAndStop(kOnPicture);
    gear.gotoAndStop(kOnPicture);
    keyboard.keysMoved();  // the menu lies over the keys' upper edge
  } else {
    closeGearMenu();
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
  chordMinor.gotoAndStop(kOffPicture);
  midiKeyboard.chordModeChanged();
}

void PianoScreen::Impl::onPressChordMinor() {
  state.chords = state.chords == "-" ? "off" : "-";
  chordMinor.gotoAndStop(pictureFor(state.chords == "-"));
  chordMajor.gotoAndStop(kOffPicture);
  midiKeyboard.chordModeChanged();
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

// The note panel becomes a tuner: the sung note and its cents against the last key played.
void PianoScreen::Impl::onPressBtMenuGearMicrofone() {
  const bool on = state.MenuGearMicrofone != "on";
  state.MenuGearMicrofone = on ? "on" : "off";
  menuMicrofone.gotoAndStop(pictureFor(on));
  tuning.cancel();
  if (on) {
    tuner.start();
    tuning = runtime.scheduler().onFrame([this] { showTuning(); });
  } else {
    tuner.stop();
  }
  showTuning();
}

// Against the key, in the key's octave nearest the voice: "Lá3  +12" is 12 cents above A3
// sung an octave apart or not. Before any key, the sung note and its own cents. Silence is
// the tuner's rest, not a fault.
void PianoScreen::Impl::showTuning() {
  rt::TextFormat format = visorAfinador.format();
  format.color = kNoTargetColour;
  const rt::PitchReading& sung = tuner.latest();
  std::string text;
  if (tuner.condition() != PitchListener::Condition::Quiet) text = tuner.problem();
  const std::optional<int> key = keyboard.lastPressed();
  if (text.empty() && sung.voiced && key) {
    const int keyMidi = KeyTable::kFirstMidiNote + *key;
    if (auto against = rt::compareWithTarget(sung, keyMidi)) {
      text = rt::readoutText(keyMidi + 12 * against->octaves, against->cents);
      format.color = colourForCents(against->cents);
    }
  } else if (text.empty() && sung.voiced) {
    text = rt::readoutText(sung);
  }
  visorAfinador.setFormat(format);
  visorAfinador.setText(text);
}

PianoScreen::PianoScreen(rt::Runtime& runtime, AppState& state, const PianoSamples& samples)
    : impl_(std::make_unique<Impl>(runtime, state, samples)) {}

PianoScreen::~PianoScreen() = default;

const std::shared_ptr<rt::MovieClip>& PianoScreen::view() const { return impl_->view; }

void PianoScreen::closeGearMenu() { impl_->closeGearMenu(); }

bool PianoScreen::fillsScreen() const { return std::abs(impl_->spareHeight()) <= kSameShape; }

void PianoScreen::clearNoteDisplay() { impl_->visorKey.setText(""); }

void PianoScreen::stopBannerTimer() { impl_->banner.stopTimer(); }

}  // namespace tonvika
