# Metadata of a program.
#
# bvx_add_metadata(<target> <program.xml> [MODULES])
#   Compiles metadata/core.xml and metadata/common.xml merged with the program's own document
#   (in that order; with MODULES the modules' documents between them, as bvx_add_program_bindings
#   merges them) into the binary form XMB1
#   at build time (tools/xmbc; rebuilt when either document or the tool changes) and embeds the
#   result in <target> as the Qt resource ":/BROVIX_XMB", where the data module's loader finds it.
#   The same run generates the program's typed bindings (the root TDBDefinition and one class per
#   bound container, procedure and function) and compiles them into <target>; the target includes
#   them as "cont_def.h". Everything is written to <binary dir>/<target>_metadata/. The resource is
#   registered by a static initialiser, so <target> must be an executable or a shared library:
#   from a static library the linker would drop it.
#
# bvx_add_program_bindings(<target> <program.xml> [MODULES])
#   The typed bindings of a program's documents (as bvx_add_metadata merges them) compiled into
#   <target>, without the resource: for a library or test that needs the program's bindings
#   before the program itself is built. With MODULES the documents of the business modules
#   (BROVIX_MODULE_METADATA) are merged between the common document and the program's, in
#   module order: a program that links the modules binds their objects, and places them in its
#   own order with core-object.
#
# bvx_add_modules_metadata(<target> <resource name>)
#   metadata/core.xml, metadata/common.xml and the modules' documents, without a program's,
#   compiled and embedded in <target> (an executable or an object library) as the resource
#   ":/<resource name>": for a data module of the modules alone, as a test of the modules runs
#   one. No bindings: the modules open their containers by name.
#
# bvx_add_core_bindings(<target>)
#   The typed bindings of metadata/core.xml alone, compiled into <target> (any kind of target,
#   a test or a library; a library passes the header on to its users), without the resource.
#   The classes are named as a program's are (TDBDefinition, Ttb<name>): a library holding them
#   cannot be linked into a program that has bindings of its own.
#
# The generated files are always the same set (BROVIX_BINDING_FILES: a header, the root and a
# fixed number of shards that compile in parallel), so the build knows them at configure time
# whatever the document holds. xmbc rewrites only the files whose content changed, and the custom
# command restats its outputs, so an edit of one document recompiles only what it touched.

set(BROVIX_CORE_METADATA "${CMAKE_SOURCE_DIR}/metadata/core.xml")
set(BROVIX_COMMON_METADATA "${CMAKE_SOURCE_DIR}/metadata/common.xml")
# The documents of the business modules, in module order (those that have one).
# The glob makes a new or removed document configure the build again.
file(GLOB _bvx_module_documents CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/modules/*/*.xml")
set(BROVIX_MODULE_METADATA)
foreach(module ${BROVIX_MODULES})
  if("${CMAKE_SOURCE_DIR}/modules/${module}/${module}.xml" IN_LIST _bvx_module_documents)
    list(APPEND BROVIX_MODULE_METADATA "${CMAKE_SOURCE_DIR}/modules/${module}/${module}.xml")
  endif()
endforeach()
# Must match BindingShardCount in tools/xmbc/bindings_generator.h.
set(BROVIX_BINDING_FILES cont_def.h cont_def_root.cpp cont_def_1.cpp cont_def_2.cpp cont_def_3.cpp cont_def_4.cpp)

# Runs xmbc over <documents> into <dir>: the .xmb and the bindings. Sets <out_bindings> in the
# caller to the full paths of the generated binding files.
function(_bvx_compile_metadata target dir xmb out_bindings)
  set(bindings)
  foreach(f IN LISTS BROVIX_BINDING_FILES)
    list(APPEND bindings "${dir}/bindings/${f}")
  endforeach()
  add_custom_command(OUTPUT "${xmb}" ${bindings}
    COMMAND xmbc -o "${xmb}" --bindings "${dir}/bindings" ${ARGN}
    DEPENDS xmbc ${ARGN}
    COMMENT "Compiling the metadata of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${bindings})
  # A library's users include the header too.
  get_target_property(type ${target} TYPE)
  if(type MATCHES "LIBRARY$")
    target_include_directories(${target} PUBLIC "${dir}/bindings")
  else()
    target_include_directories(${target} PRIVATE "${dir}/bindings")
  endif()
  set(${out_bindings} ${bindings} PARENT_SCOPE)
endfunction()

function(bvx_add_metadata target document)
  cmake_parse_arguments(B "MODULES" "" "" ${ARGN})
  set(modules)
  if(B_MODULES)
    set(modules ${BROVIX_MODULE_METADATA})
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    message(FATAL_ERROR "bvx_add_metadata: ${target} is a ${type}; the resource needs an executable or a shared library")
  endif()
  get_filename_component(document "${document}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${target}_metadata" name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(xmb "${dir}/${name}.xmb")

  _bvx_compile_metadata(${target} "${dir}" "${xmb}" bindings "${BROVIX_CORE_METADATA}" "${BROVIX_COMMON_METADATA}"
    ${modules} "${document}")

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

function(bvx_add_program_bindings target document)
  cmake_parse_arguments(B "MODULES" "" "" ${ARGN})
  get_filename_component(document "${document}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "${target}_bindings" name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(modules)
  if(B_MODULES)
    set(modules ${BROVIX_MODULE_METADATA})
  endif()
  _bvx_compile_metadata(${target} "${dir}" "${dir}/${name}.xmb" bindings "${BROVIX_CORE_METADATA}"
    "${BROVIX_COMMON_METADATA}" ${modules} "${document}")
endfunction()

function(bvx_add_modules_metadata target resource)
  string(MAKE_C_IDENTIFIER "${target}_modules_metadata" name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(xmb "${dir}/${name}.xmb")
  file(MAKE_DIRECTORY "${dir}")
  set(documents "${BROVIX_CORE_METADATA}" "${BROVIX_COMMON_METADATA}" ${BROVIX_MODULE_METADATA})
  add_custom_command(OUTPUT "${xmb}"
    COMMAND xmbc -o "${xmb}" ${documents}
    DEPENDS xmbc ${documents}
    COMMENT "Compiling the metadata of the modules for ${target}"
    VERBATIM)
  set(qrc "${dir}/${name}.qrc")
  file(CONFIGURE OUTPUT "${qrc}" CONTENT
"<!DOCTYPE RCC>
<RCC version=\"1.0\">
  <qresource prefix=\"/\">
    <file alias=\"${resource}\">${name}.xmb</file>
  </qresource>
</RCC>
")
  qt_add_resources(resource_sources "${qrc}")
  target_sources(${target} PRIVATE ${resource_sources})
endfunction()

function(bvx_add_core_bindings target)
  string(MAKE_C_IDENTIFIER "${target}_core_bindings" name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  _bvx_compile_metadata(${target} "${dir}" "${dir}/core.xmb" bindings "${BROVIX_CORE_METADATA}")
endfunction()
