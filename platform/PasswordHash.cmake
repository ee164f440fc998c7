# Salted password hashes over Nettle.
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
add_library(platform_crypto STATIC ${CMAKE_CURRENT_LIST_DIR}/PasswordHash.cpp)
target_include_directories(platform_crypto PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_crypto PRIVATE PkgConfig::NETTLE)
