# Boost.Beast and Boost.Asio, header-only, compiled once in boost_src.cpp
# instead of in every translation unit that includes them.
#
# The cross build must not see the host's /usr/include (its C library
# headers would shadow mingw's), so it gets a folder that holds only a link
# to boost/.
set(ZENTAVO_BOOST_ROOT /usr/include/boost)
if(NOT EXISTS ${ZENTAVO_BOOST_ROOT}/beast.hpp)
  message(FATAL_ERROR "Boost.Beast not found: run scripts/install-deps")
endif()
set(ZENTAVO_BOOST_INCLUDE ${CMAKE_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${ZENTAVO_BOOST_INCLUDE})
file(CREATE_LINK ${ZENTAVO_BOOST_ROOT} ${ZENTAVO_BOOST_INCLUDE}/boost SYMBOLIC)

add_library(zentavo_boost STATIC ${CMAKE_SOURCE_DIR}/cmake/boost_src.cpp)
target_include_directories(zentavo_boost SYSTEM PUBLIC ${ZENTAVO_BOOST_INCLUDE})
target_compile_definitions(zentavo_boost PUBLIC
  BOOST_ASIO_SEPARATE_COMPILATION
  BOOST_BEAST_SEPARATE_COMPILATION
  BOOST_ASIO_NO_DEPRECATED
  BOOST_ALL_NO_LIB)
if(WIN32)
  target_compile_definitions(zentavo_boost PUBLIC _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
  # bcrypt: Asio seeds its random numbers with BCryptGenRandom.
  target_link_libraries(zentavo_boost PUBLIC ws2_32 mswsock bcrypt)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(zentavo_boost PUBLIC Threads::Threads)
endif()
