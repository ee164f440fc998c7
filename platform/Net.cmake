# Network part of the layer: TCP connections with SOCKS, the SMTP client,
# the DNS resolver and the machine's network information.
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)

add_library(platform_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Socks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmtpMessage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmtpClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DnsResolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetInterfaces.cpp
)
target_include_directories(platform_net PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_net PUBLIC platform platform_mime Threads::Threads PRIVATE PkgConfig::GMIME resolv)
