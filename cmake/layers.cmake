# The host's layers, each a static library over one folder of src/:
#
# layer      links
# base       -
# os         base
# json       base
# http       os, base
# files      http, os, base
# services   http, json, os, base
# window     os, base (its shared logic, window_logic: base)
# app        services, files, http, json, window_logic, os, base; main also window
#
# A layer may include the headers of the layers it links, and no others.
# That is enforced by the include path rather than by review: the public
# include folder of zentavo_<name> is a folder of the build tree holding a
# single link, <name> -> src/<name>. A target therefore finds "http/reply.h"
# only if it links zentavo_http, directly or through a layer above it, and
# an include that climbs a layer fails to compile (see the layering test in
# tests/).
include_guard(GLOBAL)

# zentavo_layer(<name> [FOLDER <folder>] SOURCES <file>... [LAYERS <layer>...]
#               [LIBS <lib>...] [PRIVATE_LIBS <lib>...])
#
# Sources are given relative to src/<folder>/, which is src/<name>/ unless a
# layer has several libraries (the window's shared logic and its shell). LAYERS are the layers below
# this one that its headers use (linked PUBLIC); LIBS are other libraries its
# headers need; PRIVATE_LIBS are needed by its sources only.
function(zentavo_layer name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;LAYERS;LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  set(root ${CMAKE_BINARY_DIR}/layers/${ARG_FOLDER})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${ARG_FOLDER} ${root}/${ARG_FOLDER} SYMBOLIC)
  list(TRANSFORM ARG_LAYERS PREPEND zentavo_)
  add_library(zentavo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zentavo_${name} PUBLIC ${root})
  target_link_libraries(zentavo_${name}
    PUBLIC ${ARG_LAYERS} ${ARG_LIBS}
    PRIVATE ${ARG_PRIVATE_LIBS} zentavo_warnings)
endfunction()
