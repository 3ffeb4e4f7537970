# cmake -DINPUT=<png> -DOUTPUT=<cpp> -P embed_png.cmake
# Writes the definitions that window/gtk/program_icon_png.h declares.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated file readable in a debugger.
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT}; do not edit.
#include \"window/gtk/program_icon_png.h\"

namespace zentavo::window::gtk {

const unsigned char kProgramIconPng[] = {
  ${bytes}
};
const std::size_t kProgramIconPngSize = ${size};

}  // namespace zentavo::window::gtk
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
