// AppState and LocalStore as JSON, fields by their names (the scripted runs' queries).
#pragma once

#include <nlohmann/json.hpp>

#include "shell/app_state.h"
#include "runtime/store/store.h"

namespace tonvika {

nlohmann::json stateJson(const AppState& s);
nlohmann::json storeJson(const rt::KeyValueStore& store);

}  // namespace tonvika
