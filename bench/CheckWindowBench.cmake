# A Check All of ten accounts through the real main window, with All
# Accounts' Inbox shown and with its folder view shown.
add_executable(check_window_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/CheckWindowBench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/BenchCorpus.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/BenchFolder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/MailboxCorpus.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/DovecotPop3.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ServerProcess.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempFolder.cpp)
target_include_directories(check_window_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(check_window_bench PRIVATE app Threads::Threads)
if(TARGET Filters)
  add_dependencies(check_window_bench Filters)
  target_compile_definitions(check_window_bench PRIVATE MAILKEEP_BUILT_FILTERS_LIBRARY="$<TARGET_FILE:Filters>")
endif()
