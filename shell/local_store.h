// LocalStore: the app's persistent key/value store and its four keys.
#pragma once

#include <string>

#include "runtime/store/store.h"

namespace tonvika::local_store {

inline constexpr const char* kName = "AppTonvikaFree";
inline constexpr const char* kStatus = "status";
inline constexpr const char* kLastAccess = "dt_ultimo_acesso";
inline constexpr const char* kVersion = "versao";
inline constexpr const char* kEmail = "email";

// The stored text, or "" when the key is absent.
inline std::string read(const rt::KeyValueStore& store, const std::string& key) {
  return store.get(key).value_or("");
}

}  // namespace tonvika::local_store
