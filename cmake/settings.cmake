# Addresses and identifiers of the content server and the outside services are fixed in the
# build: change them with -D on the cmake command line.
set(TONVIKA_PATH_SERVER "http://127.0.0.1:8787/" CACHE STRING "Base address of the content server, ending in /")
set(TONVIKA_PATH_YOUTUBE_EMBED "https://www.youtube.com/embed/" CACHE STRING "Base address of the embedded video player")
# The two registration addresses follow path_server unless they are set: left empty, they are
# worked out again at every configure, so a changed TONVIKA_PATH_SERVER carries them along.
set(TONVIKA_PATH_MAIL_REGISTER "" CACHE STRING "Fallback mail-register endpoint (empty: path_server + mobile/phpMailRegister.php)")
set(TONVIKA_PATH_LEAD_FORM "" CACHE STRING "Submit address of the marketing form (empty: the demo server's form/submit?formId=2)")
set(TONVIKA_LEAD_FORM_NAME "tonvikaapp" CACHE STRING "Name of the marketing form")
set(TONVIKA_CONTACT_EMAIL "contato@tonvika.example" CACHE STRING "Contact address shown by the e-mail form")
set(TONVIKA_ONESIGNAL_APP_ID "00000000-0000-4000-8000-000000000000" CACHE STRING "Push service application id (UUID)")
set(TONVIKA_GCM_PROJECT_NUMBER "000000000000" CACHE STRING "Push project number (12 digits)")

if(NOT TONVIKA_PATH_SERVER MATCHES "/$")
  message(FATAL_ERROR "TONVIKA_PATH_SERVER must end in /")
endif()
set(TONVIKA_MAIL_REGISTER_ADDRESS "${TONVIKA_PATH_MAIL_REGISTER}")
if(TONVIKA_MAIL_REGISTER_ADDRESS STREQUAL "")
  set(TONVIKA_MAIL_REGISTER_ADDRESS "${TONVIKA_PATH_SERVER}mobile/phpMailRegister.php")
endif()
set(TONVIKA_LEAD_FORM_ADDRESS "${TONVIKA_PATH_LEAD_FORM}")
if(TONVIKA_LEAD_FORM_ADDRESS STREQUAL "")
  set(TONVIKA_LEAD_FORM_ADDRESS "${TONVIKA_PATH_SERVER}form/submit?formId=2")
endif()
# CMake's regular expressions have no {n}: build the patterns from repeated classes.
string(REPEAT "[0-9a-fA-F]" 4 hex4)
set(uuid_pattern "^${hex4}${hex4}-${hex4}-${hex4}-${hex4}-${hex4}${hex4}${hex4}$")
string(REPEAT "[0-9]" 12 digits12)
if(NOT TONVIKA_ONESIGNAL_APP_ID MATCHES "${uuid_pattern}")
  message(FATAL_ERROR "TONVIKA_ONESIGNAL_APP_ID must be a UUID in its 36-character form")
endif()
if(NOT TONVIKA_GCM_PROJECT_NUMBER MATCHES "^${digits12}$")
  message(FATAL_ERROR "TONVIKA_GCM_PROJECT_NUMBER must be 12 decimal digits")
endif()

# Fonts come from Debian's font packages.
set(TONVIKA_FONT_SANS "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf" CACHE FILEPATH "Main UI font")
set(TONVIKA_FONT_SANS_BOLD "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf" CACHE FILEPATH "Main UI font, bold")
set(TONVIKA_FONT_FALLBACK "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "Per-glyph fallback font")
set(TONVIKA_ASSET_DIR "${PROJECT_SOURCE_DIR}/assets" CACHE PATH "Where the app finds its artwork and sounds")

configure_file(${PROJECT_SOURCE_DIR}/cmake/settings.h.in ${PROJECT_BINARY_DIR}/generated/tonvika_settings.h @ONLY)
