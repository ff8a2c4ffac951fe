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
# The modules and their direct needs are db/modules.txt's ("<module>: <needs>..."), which the
# database's loader and checker read too: one list for the libraries and the SQL.
# BROVIX_MODULES: the modules, each after the modules it needs, otherwise in the list's order (as
# tools/check-db-modules --order); BVX_NEEDS_<name>: a module's needs. A module's metadata
# document, modules/<name>/<name>.xml, is merged in this order too (BROVIX_MODULE_METADATA,
# cmake/BrovixMetadata.cmake).
set(_bvx_list ${CMAKE_SOURCE_DIR}/db/modules.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_bvx_list})
file(STRINGS ${_bvx_list} _bvx_lines)
set(_bvx_listed "")
foreach(line IN LISTS _bvx_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  if(line MATCHES "^[ \t]*([a-z][a-z0-9_]*)[ \t]*:(.*)$")
    set(m ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" needs)
    separate_arguments(needs UNIX_COMMAND "${needs}")
    list(APPEND _bvx_listed ${m})
    set(BVX_NEEDS_${m} ${needs})
  endif()
endforeach()
set(BROVIX_MODULES "")
set(_bvx_left ${_bvx_listed})
while(_bvx_left)
  set(_bvx_next "")
  foreach(m IN LISTS _bvx_left)
    set(ready TRUE)
    foreach(need IN LISTS BVX_NEEDS_${m})
      if(NOT need IN_LIST BROVIX_MODULES)
        set(ready FALSE)
      endif()
    endforeach()
    if(ready)
      set(_bvx_next ${m})
      break()
    endif()
  endforeach()
  if(NOT _bvx_next)
    message(FATAL_ERROR "db/modules.txt: the needs of ${_bvx_left} make a cycle or name no module (tools/check-db-modules)")
  endif()
  list(APPEND BROVIX_MODULES ${_bvx_next})
  list(REMOVE_ITEM _bvx_left ${_bvx_next})
endwhile()
#
# bvx_add_module(<name>)
#   modules/<name>/ becomes two static libraries:
#   - bvx_mod_<name>_data: the files of modules/<name>/data/ (routines, SQL, row types), over the
#     core's session layer and the data parts of the modules it needs (db/modules.txt); no widget
#     header compiles there.
#   - bvx_mod_<name>: the screens of modules/<name>/, over its data part, the core's
#     user-interface layers and the modules it needs.
#   Headers are included by module name ("clientcard/client_card.h", "clientcard/data/..."); a
#   module sees only its own headers and those of the modules it needs (and theirs), so an include
#   of another module fails the build.
#   Tests are registered by the module's own CMakeLists.txt.
function(bvx_add_module name)
  if(ARGN OR NOT name IN_LIST BROVIX_MODULES)
    message(FATAL_ERROR "bvx_add_module(${name}): a module and its needs are listed in db/modules.txt")
  endif()
  set(M_NEEDS ${BVX_NEEDS_${name}})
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
  bvx_add_own_library(${data_target} ${data_sources})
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
  bvx_add_own_library(${target} ${sources})
  target_link_libraries(${target} PUBLIC ${data_target} bvx_parameters Qt6::Concurrent)
  foreach(need ${M_NEEDS})
    target_link_libraries(${target} PUBLIC bvx_mod_${need})
  endforeach()
  bvx_moc_follows_sources(${target} ${sources})
  bvx_moc_follows_sources(${data_target} ${data_sources})
endfunction()
