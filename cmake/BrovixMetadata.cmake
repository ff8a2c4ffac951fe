# Metadata of a program.
#
# bvx_add_metadata(<target> <program.xml>)
#   Compiles metadata/core.xml merged with the program's own document into the binary form XMB1
#   at build time (tools/xmbc; rebuilt when either document or the tool changes) and embeds the
#   result in <target> as the Qt resource ":/BROVIX_XMB", where the data module's loader finds it.
#   The .xmb is written to <binary dir>/<target>_metadata/. The resource is registered by a static
#   initialiser, so <target> must be an executable or a shared library: from a static library the
#   linker would drop it.

set(BROVIX_CORE_METADATA "${CMAKE_SOURCE_DIR}/metadata/core.xml")

function(bvx_add_metadata target document)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    message(FATAL_ERROR "bvx_add_metadata: ${target} is a ${type}; the resource needs an executable or a shared library")
  endif()
  get_filename_component(document "${document}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${target}_metadata" name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(xmb "${dir}/${name}.xmb")

  add_custom_command(OUTPUT "${xmb}"
    COMMAND xmbc -o "${xmb}" "${BROVIX_CORE_METADATA}" "${document}"
    DEPENDS xmbc "${BROVIX_CORE_METADATA}" "${document}"
    COMMENT "Compiling the metadata of ${target}"
    VERBATIM)

  # Written at configure time: the resource compiler's rule reads the .qrc for its dependencies.
  set(qrc "${dir}/${name}.qrc")
  file(CONFIGURE OUTPUT "${qrc}" CONTENT
"<!DOCTYPE RCC>
<RCC version=\"1.0\">
  <qresource prefix=\"/\">
    <file alias=\"BROVIX_XMB\">${name}.xmb</file>
  </qresource>
</RCC>
")
  qt_add_resources(resource_sources "${qrc}")
  target_sources(${target} PRIVATE ${resource_sources})
endfunction()
