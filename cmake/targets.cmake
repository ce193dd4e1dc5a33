# Warnings for our own code only; third-party headers come in as system includes.
function(tonvika_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A library made of every .cpp file directly in the calling folder and in its SUBDIRS, except
# main.cpp and the files named in EXCLUDE (which other targets build), linked to DEPS.
function(tonvika_folder_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS;EXCLUDE" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${ARG_SUBDIRS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  tonvika_warnings(${target})
endfunction()

# A module of SOURCES linked to LIBRARIES that the program opens with dlopen when it first needs
# it: it shows only its entry points and its link fails on any missing symbol. LOADER (a source
# of LOADER_TARGET in the calling folder) learns where the build's module lies as DEFINE and where
# the packages install it (cmake/packaging.cmake) as DEFINE_INSTALLED.
function(tonvika_late_module target)
  cmake_parse_arguments(ARG "" "LOADER;LOADER_TARGET;DEFINE" "SOURCES;LIBRARIES;INCLUDES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${ARG_INCLUDES})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  target_link_options(${target} PRIVATE LINKER:-z,defs)
  tonvika_warnings(${target})
  set_property(SOURCE ${ARG_LOADER} TARGET_DIRECTORY ${ARG_LOADER_TARGET} APPEND PROPERTY
    COMPILE_DEFINITIONS ${ARG_DEFINE}="$<TARGET_FILE:${target}>"
    ${ARG_DEFINE}_INSTALLED="lib/tonvika/modules/$<TARGET_FILE_NAME:${target}>")
  add_dependencies(${ARG_LOADER_TARGET} ${target})
endfunction()
