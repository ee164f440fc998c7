# The main window's message list over generated inboxes of 100,000 messages:
# fills, sorts, selections, marks, deletes and arrivals, without a window.
add_executable(message_list_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/MessageListBench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempFolder.cpp)
target_include_directories(message_list_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(message_list_bench PRIVATE app_models benchmark::benchmark)
