# Starting programs and opening web pages.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_library(platform_shell STATIC ${CMAKE_CURRENT_LIST_DIR}/Shell.cpp)
target_include_directories(platform_shell PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_shell PUBLIC platform Qt6::Core PRIVATE Qt6::Gui)
