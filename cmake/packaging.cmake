# Installation under the FHS paths and the two Debian packages, built by CPack from this
# build: tonvika (the app, its artwork and sounds, desktop entry, icons, metainfo, manual page,
# configuration file) and tonvika-demo-server (the demo content server, its content, and the
# nginx configuration that serves the same content). tools/package builds both.
include(GNUInstallDirs)

find_program(HELP2MAN help2man REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)
set(app_id example.tonvika.Tonvika)
set(icon_sizes 32 48 64 128 256 512)

# The manual pages are made from the programs' own --help. The server's --version is an option
# of its own (the version it answers), so its version is given.
function(tonvika_manual_page program target summary)
  add_custom_command(OUTPUT ${generated}/${program}.1.gz
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name=${summary}
            --version-string=${PROJECT_VERSION} --output=${generated}/${program}.1 $<TARGET_FILE:${target}>
    COMMAND ${GZIP} -9nf ${generated}/${program}.1
    DEPENDS ${target}
    COMMENT "Manual page of ${program}"
    VERBATIM)
  list(APPEND manual_pages ${generated}/${program}.1.gz)
  set(manual_pages ${manual_pages} PARENT_SCOPE)
endfunction()
set(manual_pages)
tonvika_manual_page(tonvika tonvika "singing lessons: lesson videos, practice audios and a piano")
tonvika_manual_page(tonvika-server tonvika-server "the demo content server of the Tonvika app")
tonvika_manual_page(tonvika-validate-content tonvika-validate-content "check a Tonvika content folder before it is published")

set(icon_pngs)
foreach(size ${icon_sizes})
  set(png ${generated}/icons/${size}x${size}/tonvika.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${packaging}/icons/tonvika.svg
    DEPENDS ${packaging}/icons/tonvika.svg
    VERBATIM)
  list(APPEND icon_pngs ${png})
endforeach()

add_custom_command(OUTPUT ${generated}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${packaging}/changelog ${generated}/changelog
  COMMAND ${GZIP} -9nf ${generated}/changelog
  DEPENDS ${packaging}/changelog
  VERBATIM)
add_custom_target(tonvika_package_files ALL DEPENDS ${manual_pages} ${icon_pngs} ${generated}/changelog.gz)
file(WRITE ${generated}/conffiles "/etc/tonvika/tonvika.conf\n")

# The app, and its modules where the program loads them on first use (the web page,
# runtime/webkit/CMakeLists.txt; the network, the store and MIDI, and the artwork's librsvg,
# runtime/libs/CMakeLists.txt; SDL2_image, runtime/sdl/CMakeLists.txt):
# private modules, one folder below lib/tonvika so that the package runs no ldconfig for them.
install(TARGETS tonvika RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
foreach(module tonvika_webkit_page tonvika_backends tonvika_artwork tonvika_pictures)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION lib/tonvika/modules COMPONENT app)
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/art ${PROJECT_SOURCE_DIR}/assets/sounds
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tonvika COMPONENT app
        PATTERN README.md EXCLUDE)
install(FILES ${packaging}/tonvika.conf DESTINATION /etc/tonvika COMPONENT app)
install(FILES ${packaging}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
install(FILES ${packaging}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
install(FILES ${packaging}/icons/tonvika.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT app)
foreach(size ${icon_sizes})
  install(FILES ${generated}/icons/${size}x${size}/tonvika.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT app)
endforeach()
install(FILES ${generated}/tonvika.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
install(FILES ${packaging}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tonvika COMPONENT app)

# The demo content server.
install(TARGETS tonvika-server tonvika-validate-content RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/content/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tonvika-demo-server COMPONENT server)
install(FILES ${generated}/tonvika-server.1.gz ${generated}/tonvika-validate-content.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)
install(FILES ${packaging}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tonvika-demo-server COMPONENT server)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/nginx/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tonvika-demo-server/examples/nginx COMPONENT server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvika)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tonvika maintainers <contato@tonvika.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_APP_PACKAGE_NAME tonvika)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION education)
# The fonts are read by path; the rest comes from the libraries linked (dpkg-shlibdeps).
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "xdg-utils, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_APP_PACKAGE_SUGGESTS "tonvika-demo-server")
set(CPACK_DEBIAN_APP_PACKAGE_CONTROL_EXTRA ${generated}/conffiles)
set(CPACK_COMPONENT_APP_DESCRIPTION "singing lessons: lesson videos, practice audios and a piano
Tonvika accompanies singing lessons (its texts are in Brazilian Portuguese).
Held upright it is a content browser: lesson videos, testimonials and an
exercise library with streamed practice audios, all from the school's content
server. Turned sideways it is a five-octave piano that plays single notes or
triads. The content server is set in /etc/tonvika/tonvika.conf.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME tonvika-demo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION web)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "demo content server for the Tonvika singing-lessons app
A small web server, on 127.0.0.1 only, that answers the Tonvika app's requests
from a folder of lessons: the lists, pictures and practice audios, with sample
content to try the app with. Its examples hold a configuration for nginx that
serves a content folder of the same layout.")

include(CPack)
