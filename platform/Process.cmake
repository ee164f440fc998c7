# Running helper programs (argument lists, time-outs, captured output).
add_library(platform_process STATIC ${CMAKE_CURRENT_LIST_DIR}/Process.cpp)
target_include_directories(platform_process PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_process PUBLIC platform platform_events)
