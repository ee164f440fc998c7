mailkeep_add_test(platform_dl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SharedLibraryTest.cpp
  LIBS platform_dl)
