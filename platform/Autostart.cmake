# Starting with the desktop session: the XDG autostart entry.
add_library(platform_autostart STATIC ${CMAKE_CURRENT_LIST_DIR}/Autostart.cpp)
target_include_directories(platform_autostart PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_autostart PUBLIC platform)
