# The program icon and the executable's resources, for the targets that
# carry them. Included by app/, window/ and tests/.
include_guard(GLOBAL)

# zentavo_windows_image(<target> <rc file>)
#
# Compiles <rc file> with windres into <target> and gives the image the
# header that zentavo.exe ships with: console subsystem, OS and subsystem
# version 6.0, ASLR with high-entropy addresses, NX, terminal-server aware,
# large-address aware. The script may include the files of resources/;
# ZENTAVO_VERSION_FIXED holds the project's version for the version block.
function(zentavo_windows_image target rc)
  set(ZENTAVO_RESOURCES_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  get_filename_component(stem ${rc} NAME_WE)
  get_filename_component(rc_dir ${rc} DIRECTORY)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}-${stem}.res.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} --codepage=65001
            -I ${rc_dir} -I ${ZENTAVO_RESOURCES_DIR}
            -DZENTAVO_VERSION_FIXED=${ZENTAVO_VERSION_FIXED}
            -O coff -i ${rc} -o ${object}
    DEPENDS ${rc}
            ${ZENTAVO_RESOURCES_DIR}/zentavo.ico
            ${ZENTAVO_RESOURCES_DIR}/zentavo.manifest
            ${ZENTAVO_RESOURCES_DIR}/manifest.rc
            ${ZENTAVO_RESOURCES_DIR}/version.rc
    COMMENT "Compiling ${stem}.rc for ${target}"
    VERBATIM)
  # A .o source is linked as it is, so the resource section is always part
  # of the image (an archive member nobody refers to would be dropped).
  target_sources(${target} PRIVATE ${object})
  # ld always marks 64-bit images large-address aware (it has no option to
  # ask for it); the image test checks the flag.
  target_link_options(${target} PRIVATE
    -mconsole
    -Wl,--dynamicbase,--high-entropy-va,--nxcompat,--tsaware
    -Wl,--major-os-version=6,--minor-os-version=0
    -Wl,--major-subsystem-version=6,--minor-subsystem-version=0)
endfunction()

# zentavo_embed_program_icon(<target>)
#
# Adds the 256-pixel PNG to <target> as the bytes behind
# window/gtk/program_icon_png.h, generated at build time, so the GTK window
# needs no file beside the executable for its icon.
function(zentavo_embed_program_icon target)
  set(ZENTAVO_RESOURCES_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(png ${ZENTAVO_RESOURCES_DIR}/zentavo-256.png)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/program_icon_png.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${png} -DOUTPUT=${source}
            -P ${ZENTAVO_RESOURCES_DIR}/embed_png.cmake
    DEPENDS ${png} ${ZENTAVO_RESOURCES_DIR}/embed_png.cmake
    COMMENT "Embedding the program icon"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
