# Run by `cmake --install` (and by cpack): the nightly back-up's settings file and its service,
# which names that file. Both depend on the prefix given at install time, not on the one the build
# was configured with: the settings go below the prefix, X/etc/d700bk, and only the prefix /usr
# has them in /etc/d700bk. A settings file that is already there and says something else was
# edited by whoever runs the machine: it stays as it is, and the file this version brings goes
# beside it as nightly-backup.conf.dist.
#
# Expects d700_dist_source (this folder) and d700_dist_binary (a scratch folder of the build).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(d700_etc /etc/d700bk)
else()
  set(d700_etc ${CMAKE_INSTALL_PREFIX}/etc/d700bk)
endif()
set(d700_conf ${d700_dist_source}/nightly-backup.conf)
set(d700_installed "$ENV{DESTDIR}${d700_etc}/nightly-backup.conf")
set(d700_edited FALSE)
if(EXISTS "${d700_installed}")
  file(SHA256 "${d700_installed}" d700_old)
  file(SHA256 "${d700_conf}" d700_new)
  if(NOT d700_old STREQUAL d700_new)
    set(d700_edited TRUE)
  endif()
endif()
if(d700_edited)
  message(STATUS "Kept: ${d700_installed}, which was edited; this version's is beside it as "
                 "nightly-backup.conf.dist")
  file(INSTALL "${d700_conf}" DESTINATION "${d700_etc}" RENAME nightly-backup.conf.dist)
else()
  file(INSTALL "${d700_conf}" DESTINATION "${d700_etc}")
endif()

set(D700BK_SETTINGS ${d700_etc}/nightly-backup.conf)
configure_file(${d700_dist_source}/d700bk-nightly-backup.service.in
               ${d700_dist_binary}/d700bk-nightly-backup.service @ONLY)
file(INSTALL ${d700_dist_binary}/d700bk-nightly-backup.service
     DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
