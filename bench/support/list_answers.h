// Long lists as the content server would send them, with as many entries as a benchmark asks
// for: the VIDEOS list (each lesson naming its own thumbnail) and a module's exercises.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

inline std::string videoAnswer(int count) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 1; i <= count; ++i) {
    list.push_back({{"titulo", "Aula " + std::to_string(i) + ": aquecimento vocal"},
                    {"descricao", "Escalas, respiração e afinação para começar bem o dia"},
                    {"data", "2026-12-" + std::to_string(i % 28 + 1)},
                    {"texto", ""},
                    {"url", "v" + std::to_string(i)},
                    {"nome_img", "aula" + std::to_string(i) + ".jpg"}});
  }
  return list.dump();
}

inline std::string exerciseAnswer(int count) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 1; i <= count; ++i)
    list.push_back({{"titulo", "Exercício " + std::to_string(i) + ": arpejo"},
                    {"descricao", "Sobe um semitom a cada repetição"},
                    {"nome_arquivo", "ex" + std::to_string(i) + ".mp3"}});
  return list.dump();
}
