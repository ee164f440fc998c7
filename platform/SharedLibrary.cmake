# Run-time binding of shared libraries (the filter plug-in).
add_library(platform_dl STATIC ${CMAKE_CURRENT_LIST_DIR}/SharedLibrary.cpp)
target_include_directories(platform_dl PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_dl PUBLIC ${CMAKE_DL_LIBS} PRIVATE platform)
