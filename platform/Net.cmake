# Network part of the layer: TCP connections with SOCKS, the SMTP client,
# the DNS resolver and the machine's network information.
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)

add_library(platform_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Socks.cpp
)
target_include_directories(platform_net PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_net PUBLIC platform Threads::Threads PRIVATE PkgConfig::GMIME resolv)
