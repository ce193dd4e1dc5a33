// Where an installed program finds its data. The packages put a program in PREFIX/bin and its
// data in PREFIX/share/NAME, so the data is looked up beside the running program, wherever the
// prefix lies (/usr, /usr/local, a test's root folder); a program run from its build folder has
// nothing there and uses the build's own folder.
#pragma once

#include <string>

namespace rt::libs {

// The running program's file (the link /proc/self/exe); empty when it cannot be read.
std::string runningProgram();

// PROGRAM's folder's ../share/NAME when that folder exists, else fallback.
std::string dataBesideProgram(const std::string& program, const std::string& name,
                              const std::string& fallback);

// PROGRAM's folder's ../RELATIVE (a module in "lib/tonvika/modules") when that file exists, else
// fallback.
std::string fileBesideProgram(const std::string& program, const std::string& relative,
                              const std::string& fallback);

}  // namespace rt::libs
