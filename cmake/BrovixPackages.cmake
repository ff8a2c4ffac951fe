# The Debian packages' layout: what `cmake --install --component <c>` puts where, for
# tools/build-packages, which makes brovix-client, brovix-server and brovix-senders of the
# components client, server and senders with dpkg-deb (control files in dist/debian/).
# The server's and the senders' files are EXCLUDE_FROM_ALL: `make install` into a user's folders
# installs the programs only, as before.
set(BVX_DEB_VERSION ${PROJECT_VERSION})

foreach(pkg client server senders)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/dist/debian/copyright
          DESTINATION share/doc/brovix-${pkg} COMPONENT ${pkg} EXCLUDE_FROM_ALL)
endforeach()

# The server: db/ and the loader under /usr/share/brovix, where bxdb finds db/ beside its own
# folder, and the pooler's template where `bxdb pooler-config` reads it.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/db/ DESTINATION share/brovix/db
        COMPONENT server EXCLUDE_FROM_ALL
        PATTERN CMakeLists.txt EXCLUDE PATTERN tests EXCLUDE PATTERN guard EXCLUDE)
file(GLOB _bvx_loader CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/bxdb ${CMAKE_SOURCE_DIR}/tools/bxdb-*)
# Sourced by bxdb, not run: read-only but for bxdb itself.
list(REMOVE_ITEM _bvx_loader ${CMAKE_SOURCE_DIR}/tools/bxdb)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/bxdb DESTINATION share/brovix/tools COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${_bvx_loader} DESTINATION share/brovix/tools COMPONENT server EXCLUDE_FROM_ALL)
# The SQL reader of the upgrade's tools/bxdb-guard.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/lib/ DESTINATION share/brovix/tools/lib COMPONENT server EXCLUDE_FROM_ALL)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/dist/brovix-server DESTINATION bin COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/dist/pgbouncer/brovix.ini DESTINATION share/brovix/dist/pgbouncer
        COMPONENT server EXCLUDE_FROM_ALL)
# Debian's server finds a module of shared_preload_libraries by name in its own lib folder.
if(TARGET brovix_guard)
  install(TARGETS brovix_guard LIBRARY DESTINATION lib/postgresql/15/lib COMPONENT server EXCLUDE_FROM_ALL)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/dist/systemd/brovix-agent@.service
              ${CMAKE_SOURCE_DIR}/dist/systemd/brovix-backup@.service ${CMAKE_SOURCE_DIR}/dist/systemd/brovix-backup@.timer
        DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/dist/etc/agent.conf ${CMAKE_SOURCE_DIR}/dist/etc/backup.conf
        DESTINATION /etc/brovix COMPONENT server EXCLUDE_FROM_ALL)

# The senders: the programs themselves are installed where they are built (tools/mail,
# tools/smsgw), into the component senders.
install(FILES ${CMAKE_SOURCE_DIR}/dist/systemd/brovix-mail-sender.service
              ${CMAKE_SOURCE_DIR}/dist/systemd/brovix-sms-sender.service
        DESTINATION /lib/systemd/system COMPONENT senders EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/dist/etc/mail-sender.conf ${CMAKE_SOURCE_DIR}/dist/etc/sms-sender.conf
        DESTINATION /etc/brovix COMPONENT senders EXCLUDE_FROM_ALL)

# What tools/build-packages reads of this build.
file(WRITE ${CMAKE_BINARY_DIR}/debian/version "${BVX_DEB_VERSION}\n")
