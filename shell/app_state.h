// The one record of app-wide variables. The root owns it for the whole run; screens read and
// write its fields directly.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tonvika {

struct AppState {
  // the app's version: checked against the server's, shown in the panels
  std::string ref_versao = "2.3.14";
  double ref_screenResolutionX = 0;  // screen width in pixels as held upright (the short side)
  double ref_screenResolutionY = 0;  // screen height in pixels as held upright (the long side)
  std::string ref_resolution;        // "Wide", or "noWide" for screens squarer than 14:9

  // Bases of the content server's addresses, each ending in "/".
  std::string path_requests;       // every request: version, lists, banners
  std::string path_images;         // list thumbnails
  std::string path_images_banner;  // banner pictures
  std::string path_videoAudios;    // the practice audios of videos
  std::string path_exerciciosExe;  // the exercise audios of modules
  std::string ref_moeda = "real";  // the currency the pack list is asked for in

  // The portrait face's selected tab: exactly one of the three is true.
  bool bt_ListasVideos = true;         // lesson videos
  bool bt_ListasTransmissoes = false;  // testimonials
  bool bt_ListasExercicios = false;    // the exercise library
  bool bt_InfosApp = false;            // the logo's information panel is open or opening

  // "Scroller set up" flags, 0 or 1: 1 once the list's scroller exists in the current portrait
  // face; the turn to the piano puts them back to 0.
  double ref_Drag_videos = 0;                       // the lesson videos
  double ref_Drag_transmissoes = 0;                 // the testimonials
  double ref_Drag_exercicios_comprados = 0;         // the library's packs
  double ref_Drag_exercicios_compradosModulos = 0;  // a pack's modules
  double ref_Drag_exerciciosExe = 0;                // a module's exercises

  // Id of the video that the open page plays; "" each time the portrait face is built.
  std::string ref_videoID;
  std::string ref_exerciciosExeID;     // full address of the audio that a player holds; "" for none
  bool ref_playExerciciosExe = false;  // a module's exercise audio is playing
  bool ref_playAudiosExe = false;      // a video's practice audio is playing

  std::string str_hoje;  // today's date text ("2015-3-7"), set by the first-run gate
  // the previous start's date text; "" on the very first start
  std::string cookie_dt_ultimo_acesso;

  double Sustain = 0;  // the piano's sustain: 0 off, 1 on
  double oitavas = 2;  // the octave at the left of the two-octave window, 1 to 4
  // chord mode: "off", "+" (major triads) or "-" (minor triads)
  std::string chords = "off";
  std::string MenuGear = "off";        // the gear menu: "on" (open) or "off" (closed)
  std::string MenuGearInfo = "off";    // the gear menu's version panel: "on" (shown) or "off"
  std::string MenuGearTeclas = "off";  // the keys' computer-keyboard letters: "on" (shown) or "off"
  // the gear menu's microphone switch: "on" (the note panel is a tuner) or "off"
  std::string MenuGearMicrofone = "off";
  bool ref_microfone = false;  // the microphone is open: the user is singing to the app
  // The practice audio's key and tempo, and its A-B loop (both 0: none), as the playing
  // player has them; a new audio, a stop and leaving the page set them back.
  int ref_tom = 0;           // semitones, -6 .. 6
  int ref_velocidade = 100;  // per cent, 50 .. 125
  double ref_trechoA = 0;    // milliseconds of the audio
  double ref_trechoB = 0;
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(
    AppState, ref_versao, ref_screenResolutionX, ref_screenResolutionY, ref_resolution,
    path_requests, path_images, path_images_banner, path_videoAudios, path_exerciciosExe, ref_moeda,
    bt_ListasVideos, bt_ListasTransmissoes, bt_ListasExercicios, bt_InfosApp, ref_Drag_videos,
    ref_Drag_transmissoes, ref_Drag_exercicios_comprados, ref_Drag_exercicios_compradosModulos,
    ref_Drag_exerciciosExe, ref_videoID, ref_exerciciosExeID, ref_playExerciciosExe,
    ref_playAudiosExe, str_hoje, cookie_dt_ultimo_acesso, Sustain, oitavas, chords, MenuGear,
    MenuGearInfo, MenuGearTeclas, MenuGearMicrofone, ref_microfone, ref_tom, ref_velocidade,
    ref_trechoA, ref_trechoB)

}  // namespace tonvika
