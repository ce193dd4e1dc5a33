// LocalStore as JSON, values by their keys (the scripted runs' store query).
#pragma once

#include <nlohmann/json.hpp>

#include "runtime/store/store.h"

namespace tonvika {

nlohmann::json storeJson(const rt::KeyValueStore& store);

}  // namespace tonvika
