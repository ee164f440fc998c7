mailkeep_add_test(platform_http_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpTest.cpp
  LIBS platform_http)
