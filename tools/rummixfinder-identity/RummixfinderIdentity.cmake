# rummixfinder_embed_identity(<target>
#   SIGNATURE <signature>
#   [FLAGS <number>]                 launch flags: 0 single launch, 1 multiple, 2 exclusive;
#                                    without FLAGS: 1, so that a program (a test) only becomes
#                                    single launch, which hands a further start to the running
#                                    one and exits 0, when it says so
#   [TYPES <mime type>...]
#   [VERSION <major> <middle> <minor> <variety> <internal>]   variety 5 = final
#   [SHORT_INFO <text>] [LONG_INFO <text>]
#   [LARGE_ICON <32 px png>] [MINI_ICON <16 px png>])
#
# Embeds the application's identity in the executable <target> as its own allocated ELF section,
# which strip keeps; BAppFileInfo reads it back from the file and BApplication from its own
# executable. Include this file once (include() guards itself).
include_guard(GLOBAL)

if(NOT TARGET rummixfinder-identity)
  add_executable(rummixfinder-identity
    ${CMAKE_CURRENT_LIST_DIR}/IdentityTool.cpp)
  target_compile_options(rummixfinder-identity PRIVATE ${RUMMIXFINDER_WARNINGS})
  target_link_libraries(rummixfinder-identity PRIVATE platform_storage)
endif()

function(rummixfinder_embed_identity target)
  cmake_parse_arguments(PARSE_ARGV 1 ID "" "SIGNATURE;FLAGS;SHORT_INFO;LONG_INFO;LARGE_ICON;MINI_ICON"
    "TYPES;VERSION")
  if(NOT ID_SIGNATURE)
    message(FATAL_ERROR "rummixfinder_embed_identity(${target}): SIGNATURE is required")
  endif()
  set(arguments --signature "${ID_SIGNATURE}")
  set(depends rummixfinder-identity)
  if(NOT DEFINED ID_FLAGS)
    set(ID_FLAGS 1)
  endif()
  list(APPEND arguments --flags "${ID_FLAGS}")
  foreach(type IN LISTS ID_TYPES)
    list(APPEND arguments --type "${type}")
  endforeach()
  if(ID_VERSION)
    list(LENGTH ID_VERSION count)
    if(NOT count EQUAL 5)
      message(FATAL_ERROR "rummixfinder_embed_identity(${target}): VERSION takes five numbers")
    endif()
    list(APPEND arguments --version ${ID_VERSION})
  endif()
  if(DEFINED ID_SHORT_INFO)
    list(APPEND arguments --short "${ID_SHORT_INFO}")
  endif()
  if(DEFINED ID_LONG_INFO)
    list(APPEND arguments --long "${ID_LONG_INFO}")
  endif()
  foreach(kind LARGE MINI)
    if(ID_${kind}_ICON)
      get_filename_component(icon "${ID_${kind}_ICON}" ABSOLUTE)
      string(TOLOWER ${kind} option)
      list(APPEND arguments --${option}-icon "${icon}")
      list(APPEND depends "${icon}")
    endif()
  endforeach()

  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_identity.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND rummixfinder-identity --output ${output} ${arguments}
    DEPENDS ${depends}
    COMMENT "Embedding the identity of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
