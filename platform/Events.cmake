# The main thread's event pump for long waits.
add_library(platform_events STATIC ${CMAKE_CURRENT_LIST_DIR}/Events.cpp)
target_include_directories(platform_events PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_events PUBLIC Qt6::Core)
