# Sounds through Qt Multimedia.
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
add_library(platform_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/Sound.cpp)
target_include_directories(platform_sound PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_sound PUBLIC Qt6::Core PRIVATE Qt6::Multimedia platform)
