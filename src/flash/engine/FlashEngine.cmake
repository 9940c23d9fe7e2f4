# The engine resource: Ruffle's scripts and WASM, pinned in package-lock.json,
# packed at build time into one binary Qt resource image (flash-engine.rcc)
# that is compiled into velorix_flash as the resource :/velorix/flash-engine.rcc.
# Engine installation hands that image to LoadEngineCode().

set(VELORIX_RUFFLE_VERSION "0.6.0")
set(_ruffle_dir "${VELORIX_NODE_MODULES}/@ruffle-rs/ruffle")
if(NOT EXISTS "${_ruffle_dir}/package.json")
  message(FATAL_ERROR "Ruffle is not installed in ${_ruffle_dir}: run scripts/install-deps.sh")
endif()
file(READ "${_ruffle_dir}/package.json" _ruffle_package)
string(JSON _ruffle_found_version GET "${_ruffle_package}" version)
# The page catches external calls by a code template of this exact version.
if(NOT _ruffle_found_version STREQUAL VELORIX_RUFFLE_VERSION)
  message(FATAL_ERROR "Ruffle ${VELORIX_RUFFLE_VERSION} expected, ${_ruffle_found_version} found in ${_ruffle_dir}")
endif()

file(GLOB _ruffle_files LIST_DIRECTORIES false CONFIGURE_DEPENDS
  "${_ruffle_dir}/*.js" "${_ruffle_dir}/*.wasm")
list(SORT _ruffle_files)

set(_engine_qrc_text "<RCC>\n  <qresource prefix=\"/\">\n")
foreach(_file IN LISTS _ruffle_files)
  get_filename_component(_name "${_file}" NAME)
  string(APPEND _engine_qrc_text "    <file alias=\"${_name}\">${_file}</file>\n")
endforeach()
string(APPEND _engine_qrc_text "  </qresource>\n</RCC>\n")
set(_engine_qrc "${CMAKE_CURRENT_BINARY_DIR}/flash-engine.qrc")
# Rewritten only when the list changes, so the image is not rebuilt needlessly.
file(CONFIGURE OUTPUT "${_engine_qrc}" CONTENT "${_engine_qrc_text}" @ONLY)

set(_engine_image "${CMAKE_CURRENT_BINARY_DIR}/flash-engine.rcc")
add_custom_command(
  OUTPUT "${_engine_image}"
  COMMAND Qt6::rcc --binary --compress-algo zlib -o "${_engine_image}" "${_engine_qrc}"
  DEPENDS "${_engine_qrc}" ${_ruffle_files}
  COMMENT "Packing the Flash engine (Ruffle ${VELORIX_RUFFLE_VERSION})"
  VERBATIM)
set_source_files_properties("${_engine_image}" PROPERTIES GENERATED TRUE)

qt_add_resources(velorix_flash velorix_flash_engine
  PREFIX "/velorix"
  BASE "${CMAKE_CURRENT_BINARY_DIR}"
  BIG_RESOURCES
  OPTIONS --no-compress
  FILES "${_engine_image}")

qt_add_resources(velorix_flash velorix_flash_page
  PREFIX "/velorix/flash-page"
  BASE "${CMAKE_CURRENT_LIST_DIR}"
  FILES
    "${CMAKE_CURRENT_LIST_DIR}/page.html"
    "${CMAKE_CURRENT_LIST_DIR}/shim.js"
    "${CMAKE_CURRENT_LIST_DIR}/still.js"
    "${CMAKE_CURRENT_LIST_DIR}/host.js")
