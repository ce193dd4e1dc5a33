/*
 * Copies a key-value store into one JSON object, {} when it has no keys.
 */
#include "app/store_json.h"

namespace tonvika {

nlohmann::json storeJson(const rt::KeyValueStore& store) {
  nlohmann::json out = nlohmann::json::object();
  for (const std::string& key : store.keys()) out[key] = store.get(key).value_or("");
  return out;
}

}  // namespace tonvika
