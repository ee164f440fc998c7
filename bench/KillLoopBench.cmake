# Checks killed at random moments (needs the test tree's child, which runs
# one check and is what gets killed).
if(TARGET check_kill_child AND TARGET checking_test_harness)
  add_executable(kill_loop_bench ${CMAKE_CURRENT_SOURCE_DIR}/KillLoopBench.cpp)
  target_link_libraries(kill_loop_bench PRIVATE checking_test_harness Qt6::Core Threads::Threads)
  target_compile_definitions(kill_loop_bench PRIVATE KILL_CHILD="$<TARGET_FILE:check_kill_child>")
  add_dependencies(kill_loop_bench check_kill_child)
endif()
