# One check of one account against the local dovecot: a mailbox of 1,000 and
# 10,000 messages, cold (everything new), warm (nothing new) and warm with 10
# new messages; the realistic mailbox with filters and the plug-in; and the
# UIDL look-up of a check, by file scan and by index.
add_executable(check_bench
  ${CMAKE_CURRENT_SOURCE_DIR}/CheckBench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/BenchCorpus.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/BenchFolder.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/MailboxCorpus.cpp
  ${CMAKE_SOURCE_DIR}/tests/checking/MainWindowDouble.cpp
  ${CMAKE_SOURCE_DIR}/tests/checking/CheckHarness.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/DovecotPop3.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ServerProcess.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempFolder.cpp)
target_include_directories(check_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/checking
  ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(check_bench PRIVATE checking benchmark::benchmark Qt6::Core Threads::Threads)
target_compile_definitions(check_bench PRIVATE MAILKEEP_BENCH_SUPPORT="${CMAKE_CURRENT_SOURCE_DIR}/support")
if(TARGET Filters)
  add_dependencies(check_bench Filters)
  target_compile_definitions(check_bench PRIVATE MAILKEEP_BUILT_FILTERS_LIBRARY="$<TARGET_FILE:Filters>")
endif()
