mailkeep_add_test(platform_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProcessTest.cpp
  LIBS platform_process)
