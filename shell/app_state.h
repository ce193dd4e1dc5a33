// The one record of app-wide variables. The root owns it for the whole run; screens read and
// write its fields directly.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tonvika {

struct AppState {
  std::string ref_versao = "2.3.14";
  double ref_screenResolutionX = 0;
  double ref_screenResolutionY = 0;
  std::string ref_resolution;  // "Wide" or "noWide"

  std::string path_requests;
  std::string path_images;
  std::string path_images_banner;
  std::string path_videoAudios;
  std::string path_exerciciosExe;
  std::string ref_moeda = "real";

  bool bt_ListasVideos = true;
  bool bt_ListasTransmissoes = false;
  bool bt_ListasExercicios = false;
  bool bt_InfosApp = false;

  double ref_Drag_videos = 0;
  double ref_Drag_transmissoes = 0;
  double ref_Drag_exercicios_comprados = 0;
  double ref_Drag_exercicios_compradosModulos = 0;
  double ref_Drag_exerciciosExe = 0;

  std::string ref_videoID;
  std::string ref_exerciciosExeID;
  bool ref_playExerciciosExe = false;
  bool ref_playAudiosExe = false;

  std::string str_hoje;
  std::string cookie_dt_ultimo_acesso;

  double Sustain = 0;
  double oitavas = 2;
  std::string chords = "off";
  std::string MenuGear = "off";
  std::string MenuGearInfo = "off";
  std::string MenuGearTeclas = "off";
};

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(AppState, ref_versao, ref_screenResolutionX,
    ref_screenResolutionY, ref_resolution, path_requests, path_images, path_images_banner,
    path_videoAudios, path_exerciciosExe, ref_moeda, bt_ListasVideos, bt_ListasTransmissoes,
    bt_ListasExercicios, bt_InfosApp, ref_Drag_videos, ref_Drag_transmissoes,
    ref_Drag_exercicios_comprados, ref_Drag_exercicios_compradosModulos, ref_Drag_exerciciosExe,
    ref_videoID, ref_exerciciosExeID, ref_playExerciciosExe, ref_playAudiosExe, str_hoje,
    cookie_dt_ultimo_acesso, Sustain, oitavas, chords, MenuGear, MenuGearInfo, MenuGearTeclas)

}  // namespace tonvika
