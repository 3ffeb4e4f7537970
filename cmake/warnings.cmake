# Warnings for our own targets only; third-party headers come in as SYSTEM.
add_library(zentavo_warnings INTERFACE)
target_compile_options(zentavo_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

# GCC 12 misreads Asio's comparison of type-erased executors as a null
# dereference once Asio's completion handling is inlined. Code that can name
# a concrete executor type avoids it (check_online.cpp); the files given
# here use Asio's default executor, and lose that one warning, not more.
function(zentavo_asio_default_executor)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -Wno-null-dereference)
endfunction()
