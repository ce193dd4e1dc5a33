// The machine's local time, for dates and for names of files the app writes.
#pragma once

#include <ctime>
#include <string>

namespace rt::libs {

std::tm localNow();

// Now as "20261224-023357": sorts by time and is safe in a file name.
std::string localTimestamp();

}  // namespace rt::libs
