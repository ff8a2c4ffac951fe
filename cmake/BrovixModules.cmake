# Business modules.
#
# bvx_moc_follows_sources(<target> <sources>...)
#   Ninja reruns moc only for the headers it saw last time, so a Q_OBJECT header that arrives in
#   an existing build tree (a merge, a new file) would miss its moc and fail the link. When the
#   set of files changes, drop moc's stamp of <target> so that it runs again.
function(bvx_moc_follows_sources target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(list_old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} list_old)
  endif()
  if(NOT list_old STREQUAL "${ARGN}")
    file(WRITE ${list_file} "${ARGN}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

#
# BROVIX_MODULES: the modules, lowest first; each may link only those before it. A module's
# metadata document, modules/<name>/<name>.xml, is merged in this order too
# (BROVIX_MODULE_METADATA, cmake/BrovixMetadata.cmake).
set(BROVIX_MODULES shell reports references zones notifications clientcard tariffs packages accounts contracts resources wizard bills requests payments billing statistics cashdesk prepaid voip tasks interception dbtools billpacks imports addressdirs docoutput groupops)
#
# bvx_add_module(<name> [NEEDS <modules>...])
#   modules/<name>/ becomes two static libraries:
#   - bvx_mod_<name>_data: the files of modules/<name>/data/ (routines, SQL, row types), over the
#     core's session layer and the data parts of the modules it NEEDS; no widget header compiles
#     there.
#   - bvx_mod_<name>: the screens of modules/<name>/, over its data part, the core's
#     user-interface layers and the modules it NEEDS.
#   Headers are included by module name ("clientcard/client_card.h", "clientcard/data/..."); a
#   module sees only its own headers and those of the modules it NEEDS, so an include of a module
#   above it fails the build.
#   Tests are registered by the module's own CMakeLists.txt.
function(bvx_add_module name)
  cmake_parse_arguments(M "" "" "NEEDS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/modules/${name})
  set(root ${CMAKE_BINARY_DIR}/modules/include/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${name})
    file(CREATE_LINK ${dir} ${root}/${name} SYMBOLIC)
  endif()

  set(data_target bvx_mod_${name}_data)
  file(GLOB data_sources CONFIGURE_DEPENDS ${dir}/data/*.cpp ${dir}/data/*.h)
  if(NOT data_sources)
    set(data_sources ${CMAKE_CURRENT_BINARY_DIR}/${data_target}_empty.cpp)
    file(WRITE ${data_sources} "// This layer of the module has no code yet.\n")
  endif()
  add_library(${data_target} STATIC ${data_sources})
  target_include_directories(${data_target} PUBLIC ${root})
  target_link_libraries(${data_target} PUBLIC bvx_session)
  foreach(need ${M_NEEDS})
    target_link_libraries(${data_target} PUBLIC bvx_mod_${need}_data)
  endforeach()

  set(target bvx_mod_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT sources)
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${sources} "// This layer of the module has no code yet.\n")
  endif()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${data_target} bvx_parameters Qt6::Concurrent)
  foreach(need ${M_NEEDS})
    target_link_libraries(${target} PUBLIC bvx_mod_${need})
  endforeach()
  bvx_moc_follows_sources(${target} ${sources})
  bvx_moc_follows_sources(${data_target} ${data_sources})
endfunction()
