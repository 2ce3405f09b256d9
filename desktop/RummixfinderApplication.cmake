# rummixfinder_application(<target> ENTRY <file.desktop> [COMPANION])
#
# Makes the executable <target> an application that the roster can find by signature, both in
# the build folder and once installed. ENTRY is its desktop entry, which names the installed
# program by its plain name (Exec=<target> ..., TryExec=<target>) and carries the signature
# under X-Rummixfinder-Signature.
#
# - Installed: the program into bin/, the entry into share/applications/.
# - In the build folder: a copy of the entry in ${CMAKE_BINARY_DIR}/share/applications/ whose
#   Exec and TryExec name the built program by its full path. A program finds the entries of
#   its own share/applications/ (the folder beside the one it runs from) before the XDG data
#   folders, so build/app/rummixfinder starts the stand-ins built beside it.
# - COMPANION: the program is part of Rummixfinder (a stand-in it starts), so building
#   rummixfinder builds it too.
#
# Include this file once (include() guards itself).
include_guard(GLOBAL)

function(rummixfinder_application target)
  # In the function's own scope: the including folder may be another one than the caller's.
  include(GNUInstallDirs)
  cmake_parse_arguments(PARSE_ARGV 1 APP "COMPANION" "ENTRY" "")
  if(NOT APP_ENTRY)
    message(FATAL_ERROR "rummixfinder_application(${target}): ENTRY is required")
  endif()
  get_filename_component(entry "${APP_ENTRY}" ABSOLUTE)
  get_filename_component(entry_name "${entry}" NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${entry}")

  file(READ "${entry}" content)
  string(FIND "${content}" "\nX-Rummixfinder-Signature=" has_signature)
  if(has_signature EQUAL -1)
    message(FATAL_ERROR "${entry}: the entry names no X-Rummixfinder-Signature")
  endif()
  # The built program by its full path; Exec quotes it, TryExec takes it as it is.
  set(content "\n${content}")
  string(REGEX REPLACE "\nTryExec=${target}\n" "\nTryExec=$<TARGET_FILE:${target}>\n"
    content "${content}")
  string(REGEX REPLACE "\nExec=${target}([ \n])" "\nExec=\"$<TARGET_FILE:${target}>\"\\1"
    content "${content}")
  string(SUBSTRING "${content}" 1 -1 content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/share/applications/${entry_name} CONTENT "${content}")

  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${entry}" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  if(APP_COMPANION)
    set_property(GLOBAL APPEND PROPERTY RUMMIXFINDER_COMPANIONS ${target})
  endif()
endfunction()
