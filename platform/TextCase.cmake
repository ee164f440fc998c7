# Case mapping of user texts beyond ASCII, and their way into Qt strings, over QtCore.
add_library(platform_text STATIC ${CMAKE_CURRENT_LIST_DIR}/TextCase.cpp)
target_include_directories(platform_text PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_text PUBLIC platform PRIVATE Qt6::Core)
