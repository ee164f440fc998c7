# The desktop's default mail program (the freedesktop mailto handler).
add_library(platform_mailto STATIC ${CMAKE_CURRENT_LIST_DIR}/MailtoHandler.cpp)
target_include_directories(platform_mailto PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_mailto PUBLIC platform)
