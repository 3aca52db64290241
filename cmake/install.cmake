# Install rules: the programs go where a screen-saver daemon looks for them,
# one settings file each where its settings dialog looks, and the man pages in
# section 6. The Debian package (debian/) is built from this same install.
# Included once from the top level, after the effects have added their programs.
include(GNUInstallDirs)

set(SAVERS_HACKDIR "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver" CACHE STRING
  "Directory of the screen-saver daemon's programs (relative to the prefix, or absolute)")
set(SAVERS_CONFIGDIR "${CMAKE_INSTALL_DATADIR}/xscreensaver/config" CACHE STRING
  "Directory of the daemon's settings files (relative to the prefix, or absolute)")

# The release, written once: in debian/changelog, as a native Debian package
# keeps it; the manual pages show it.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^[^ ]+ \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog does not start with \"NAME (VERSION)\": ${changelog_head}")
endif()
set(SAVERS_VERSION ${CMAKE_MATCH_1})
# Where users report problems: the manual pages' REPORTING BUGS section. By
# default the Maintainer of debian/control, which `make package MAINTAINER=`
# sets (with Upstream-Contact and the changelog's signature) in the copy it
# builds, and which the package build hands here.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/control control_maintainer REGEX "^Maintainer: " LIMIT_COUNT 1)
string(REGEX REPLACE "^Maintainer: *" "" control_maintainer "${control_maintainer}")
set(SAVERS_CONTACT "${control_maintainer}" CACHE STRING
  "Name <address> to which users report problems (shown on the manual pages)")

# man_page PAGE SECTION: the page man/PAGE.SECTION with the version and the
# contact filled in, compressed as Debian keeps pages, installed in its
# section; its file is appended to installed_pages.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(installed_pages "")
function(man_page page section)
  set(filled ${PROJECT_BINARY_DIR}/man/${page}.${section})
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.${section} ${filled} @ONLY)
  add_custom_command(OUTPUT ${filled}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${filled}
    DEPENDS ${filled}
    VERBATIM)
  install(FILES ${filled}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  set(installed_pages ${installed_pages} ${filled}.gz PARENT_SCOPE)
endfunction()

# Each program with its settings file (config/NAME.xml) and its page
# (man/NAME.6).
foreach(program IN LISTS SAVERS_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${SAVERS_HACKDIR})
  # texwarp starts its picture decoder from its own directory.
  if(TARGET ${program}-decoder)
    install(TARGETS ${program}-decoder RUNTIME DESTINATION ${SAVERS_HACKDIR})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/config/${program}.xml DESTINATION ${SAVERS_CONFIGDIR})
  man_page(${program} 6)
endforeach()

# The per-user command that puts the savers into the daemon's list, on PATH
# beside the user's other commands, with its page in section 1.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/bin/zqsavers-xscreensaver-setup
  DESTINATION ${CMAKE_INSTALL_BINDIR})
man_page(zqsavers-xscreensaver-setup 1)
add_custom_target(man_pages ALL DEPENDS ${installed_pages})

# saver_program_link(PROGRAM DIR SCRATCH): installs into DIR (relative to the
# prefix, or absolute) a symbolic link to PROGRAM in SAVERS_HACKDIR: relative
# where both directories are, absolute otherwise; made in the build tree's
# SCRATCH directory.
function(saver_program_link program dir scratch)
  if(IS_ABSOLUTE "${SAVERS_HACKDIR}" OR IS_ABSOLUTE "${dir}")
    cmake_path(ABSOLUTE_PATH SAVERS_HACKDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE link_target)
    set(link_target "${link_target}/${program}")
  else()
    file(RELATIVE_PATH link_target "/prefix/${dir}" "/prefix/${SAVERS_HACKDIR}/${program}")
  endif()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/${scratch})
  file(CREATE_LINK ${link_target} ${PROJECT_BINARY_DIR}/${scratch}/${program} SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/${scratch}/${program} DESTINATION ${dir})
endfunction()

# MATE Screensaver: a theme is a desktop entry whose Exec must name a program
# in the daemon's own saver directory (it refuses any other), so each program
# is linked there as well, relative as Debian links within /usr. TryExec names
# the link with its full path: without it the theme is not offered.
set(SAVERS_MATEDIR "lib/mate-screensaver/mate-screensaver" CACHE STRING
  "MATE Screensaver's directory of saver programs (relative to the prefix, or absolute)")
set(SAVERS_DESKTOPDIR "${CMAKE_INSTALL_DATADIR}/applications/screensavers" CACHE STRING
  "Directory of MATE Screensaver's theme entries (relative to the prefix, or absolute)")
foreach(program IN LISTS SAVERS_PROGRAMS)
  saver_program_link(${program} "${SAVERS_MATEDIR}" mate)
  # The entry is written at install time, when the prefix is final
  # (cmake --install --prefix may change it), in a scratch directory of its
  # own: an install as root writes nothing into the build tree but CMake's
  # manifest.
  install(CODE "
    set(mate_dir \"${SAVERS_MATEDIR}\")
    if(NOT IS_ABSOLUTE \"\${mate_dir}\")
      set(mate_dir \"\${CMAKE_INSTALL_PREFIX}/\${mate_dir}\")
    endif()
    set(desktop_dir \"${SAVERS_DESKTOPDIR}\")
    if(NOT IS_ABSOLUTE \"\${desktop_dir}\")
      set(desktop_dir \"\${CMAKE_INSTALL_PREFIX}/\${desktop_dir}\")
    endif()
    set(SAVERS_TRYEXEC \"\${mate_dir}/${program}\")
    execute_process(COMMAND mktemp -d OUTPUT_VARIABLE entry_dir OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    configure_file(\"${PROJECT_SOURCE_DIR}/config/${program}.desktop.in\" \"\${entry_dir}/${program}.desktop\" @ONLY)
    file(INSTALL DESTINATION \"\${desktop_dir}\" TYPE FILE FILES \"\${entry_dir}/${program}.desktop\")
    file(REMOVE_RECURSE \"\${entry_dir}\")
  ")
endforeach()

# On Wayland the user starts a saver himself (a compositor's exec line,
# swayidle's command), by its bare name: each program is linked on PATH too,
# relative as within /usr.
foreach(program IN LISTS SAVERS_PROGRAMS)
  saver_program_link(${program} "${CMAKE_INSTALL_BINDIR}" path-links)
endforeach()
