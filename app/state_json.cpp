/*
 * Turns the app's state and a key-value store into JSON objects. The state's fields are listed by
 * hand under their own names, so a field added to AppState appears only once it is listed here;
 * the store's entries are found by going through its keys.
 */
#include "app/state_json.h"

namespace tonvika {

// nlohmann::json sorts an object's keys, so the printed order is not the order of this list.
nlohmann::json stateJson(const AppState& s) {
  return {
      {"ref_versao", s.ref_versao},
      {"ref_screenResolutionX", s.ref_screenResolutionX},
      {"ref_screenResolutionY", s.ref_screenResolutionY},
      {"ref_resolution", s.ref_resolution},
      {"path_requests", s.path_requests},
      {"path_images", s.path_images},
      {"path_images_banner", s.path_images_banner},
      {"path_videoAudios", s.path_videoAudios},
      {"path_exerciciosExe", s.path_exerciciosExe},
      {"ref_moeda", s.ref_moeda},
      {"bt_ListasVideos", s.bt_ListasVideos},
      {"bt_ListasTransmissoes", s.bt_ListasTransmissoes},
      {"bt_ListasExercicios", s.bt_ListasExercicios},
      {"bt_InfosApp", s.bt_InfosApp},
      {"ref_Drag_videos", s.ref_Drag_videos},
      {"ref_Drag_transmissoes", s.ref_Drag_transmissoes},
      {"ref_Drag_exercicios_comprados", s.ref_Drag_exercicios_comprados},
      {"ref_Drag_exercicios_compradosModulos", s.ref_Drag_exercicios_compradosModulos},
      {"ref_Drag_exerciciosExe", s.ref_Drag_exerciciosExe},
      {"ref_videoID", s.ref_videoID},
      {"ref_exerciciosExeID", s.ref_exerciciosExeID},
      {"ref_playExerciciosExe", s.ref_playExerciciosExe},
      {"ref_playAudiosExe", s.ref_playAudiosExe},
      {"str_hoje", s.str_hoje},
      {"cookie_dt_ultimo_acesso", s.cookie_dt_ultimo_acesso},
      {"Sustain", s.Sustain},
      {"oitavas", s.oitavas},
      {"chords", s.chords},
      {"MenuGear", s.MenuGear},
      {"MenuGearInfo", s.MenuGearInfo},
      {"MenuGearTeclas", s.MenuGearTeclas},
  };
}

nlohmann::json storeJson(const rt::KeyValueStore& store) {
  // Made an object explicitly, so a store without keys gives {} and not null.
  nlohmann::json out = nlohmann::json::object();
  // A key for which get returns no value still appears, with an empty text.
  for (const std::string& key : store.keys()) out[key] = store.get(key).value_or("");
  return out;
}

}  // namespace tonvika
