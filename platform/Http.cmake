# HTTP downloads over libcurl.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
add_library(platform_http STATIC ${CMAKE_CURRENT_LIST_DIR}/Http.cpp)
target_include_directories(platform_http PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_http PUBLIC platform PRIVATE PkgConfig::CURL)
