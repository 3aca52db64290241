# Install rules: the programs go where a screen-saver daemon looks for them,
# one settings file each where its settings dialog looks, and the man pages in
# section 6. The Debian package (debian/) is built from this same install.
# Included once from the top level, after the effects have added their programs.
include(GNUInstallDirs)

set(SAVERS_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" CACHE STRING
  "Directory of the screen-saver daemon's programs (relative to the prefix, or absolute)")
set(SAVERS_CONFIGDIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config" CACHE STRING
  "Directory of the daemon's settings files (relative to the prefix, or absolute)")
set(SAVERS_MAN6DIR "${CMAKE_INSTALL_MANDIR}/man6")

# Each program with its settings file (config/NAME.xml) and its page
# (man/NAME.6). The pages are installed compressed, as Debian keeps them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(installed_pages "")
foreach(program IN LISTS SAVERS_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${SAVERS_HACKDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/config/${program}.xml DESTINATION ${SAVERS_CONFIGDIR})
  set(page ${PROJECT_BINARY_DIR}/man/${program}.6.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/${program}.6 ${PROJECT_BINARY_DIR}/man/${program}.6
    COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/man/${program}.6
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${program}.6
    VERBATIM)
  list(APPEND installed_pages ${page})
  install(FILES ${page} DESTINATION ${SAVERS_MAN6DIR})
endforeach()

# The per-user command that puts the savers into the daemon's list, on PATH
# beside the user's other commands, with its page in section 1.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/bin/zqsavers-xscreensaver-setup
  DESTINATION ${CMAKE_INSTALL_BINDIR})
set(setup_page ${PROJECT_BINARY_DIR}/man/zqsavers-xscreensaver-setup.1.gz)
add_custom_command(OUTPUT ${setup_page}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/zqsavers-xscreensaver-setup.1 ${PROJECT_BINARY_DIR}/man/zqsavers-xscreensaver-setup.1
  COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/man/zqsavers-xscreensaver-setup.1
  DEPENDS ${PROJECT_SOURCE_DIR}/man/zqsavers-xscreensaver-setup.1
  VERBATIM)
list(APPEND installed_pages ${setup_page})
install(FILES ${setup_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(man_pages ALL DEPENDS ${installed_pages})

# MATE Screensaver: a theme is a desktop entry whose Exec must name a program
# in the daemon's own saver directory (it refuses any other), so each program
# is linked there as well, relative as Debian links within /usr. TryExec names
# the link with its full path: without it the theme is not offered.
set(SAVERS_MATEDIR "lib/mate-screensaver/mate-screensaver" CACHE STRING
  "MATE Screensaver's directory of saver programs (relative to the prefix, or absolute)")
set(SAVERS_DESKTOPDIR "${CMAKE_INSTALL_DATADIR}/applications/screensavers" CACHE STRING
  "Directory of MATE Screensaver's theme entries (relative to the prefix, or absolute)")
foreach(program IN LISTS SAVERS_PROGRAMS)
  if(IS_ABSOLUTE "${SAVERS_HACKDIR}" OR IS_ABSOLUTE "${SAVERS_MATEDIR}")
    cmake_path(ABSOLUTE_PATH SAVERS_HACKDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE link_target)
    set(link_target "${link_target}/${program}")
  else()
    file(RELATIVE_PATH link_target "/prefix/${SAVERS_MATEDIR}" "/prefix/${SAVERS_HACKDIR}/${program}")
  endif()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/mate)
  file(CREATE_LINK ${link_target} ${PROJECT_BINARY_DIR}/mate/${program} SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/mate/${program} DESTINATION ${SAVERS_MATEDIR})
  # The entry is written at install time, when the prefix is final
  # (cmake --install --prefix may change it).
  set(entry ${PROJECT_BINARY_DIR}/mate/${program}.desktop)
  install(CODE "
    set(mate_dir \"${SAVERS_MATEDIR}\")
    if(NOT IS_ABSOLUTE \"\${mate_dir}\")
      set(mate_dir \"\${CMAKE_INSTALL_PREFIX}/\${mate_dir}\")
    endif()
    set(SAVERS_TRYEXEC \"\${mate_dir}/${program}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/config/${program}.desktop.in\" \"${entry}\" @ONLY)
  ")
  install(FILES ${entry} DESTINATION ${SAVERS_DESKTOPDIR})
endforeach()


# On Wayland the user starts a saver himself (a compositor's exec line,
# swayidle's command), by its bare name: each program is linked on PATH too,
# relative as within /usr.
foreach(program IN LISTS saver_programs)
  if(NOT TARGET ${program})
    continue()
  endif()
  if(IS_ABSOLUTE "${SAVERS_HACKDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    cmake_path(ABSOLUTE_PATH SAVERS_HACKDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE link_target)
    set(link_target "${link_target}/${program}")
  else()
    file(RELATIVE_PATH link_target "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${SAVERS_HACKDIR}/${program}")
  endif()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/path-links)
  file(CREATE_LINK ${link_target} ${PROJECT_BINARY_DIR}/path-links/${program} SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/path-links/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()
