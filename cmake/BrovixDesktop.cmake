# Desktop entries of the programs and the handler of "brovix:" links, installed by
# `make install` into the user's XDG folders (programs in <prefix>/bin, entries in
# $XDG_DATA_HOME/applications, else <prefix>/share/applications). `make run` needs none of it.
# All of it is the component "client" of the packages (cmake/BrovixPackages.cmake).
#
# bvx_install_program(<target> <name> <comment>)
#   Installs the program and its .desktop entry.
# bvx_install_url_handler()
#   Installs tools/brovix-url-handler and the entry that registers it for x-scheme-handler/brovix.

set(_BVX_DESKTOP_INSTALL_CODE [=[
  # A staged install (DESTDIR, as the packages are made) puts the entries under the prefix.
  set(_data "$ENV{XDG_DATA_HOME}")
  if(NOT _data OR NOT "$ENV{DESTDIR}" STREQUAL "")
    set(_data "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share")
  endif()
  set(_bin "${CMAKE_INSTALL_PREFIX}/bin")
  file(MAKE_DIRECTORY "${_data}/applications")
]=])

function(_bvx_install_desktop_entry file content)
  string(REPLACE "\"" "\\\"" content "${content}")
  install(CODE "${_BVX_DESKTOP_INSTALL_CODE}
  string(REPLACE \"@BIN@\" \"\${_bin}\" _entry \"${content}\")
  file(WRITE \"\${_data}/applications/${file}\" \"\${_entry}\")
  message(STATUS \"Installing: \${_data}/applications/${file}\")" COMPONENT client)
endfunction()

function(bvx_install_program target name comment)
  # All programs land in one folder, so that each finds the others for its "Run" menu.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT client)
  _bvx_install_desktop_entry("brovix-${target}.desktop"
"[Desktop Entry]
Type=Application
Name=${name}
Comment=${comment}
Exec=@BIN@/${target}
Icon=applications-office
Terminal=false
Categories=Office;
")
endfunction()

function(bvx_install_url_handler)
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/brovix-url-handler DESTINATION bin COMPONENT client)
  _bvx_install_desktop_entry("brovix-url-handler.desktop"
"[Desktop Entry]
Type=Application
Name=Brovix links
Comment=Opens brovix: links in the program they name
Exec=@BIN@/brovix-url-handler %u
Terminal=false
NoDisplay=true
MimeType=x-scheme-handler/brovix;
")
endfunction()
