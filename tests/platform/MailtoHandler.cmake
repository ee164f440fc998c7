mailkeep_add_test(platform_mailto_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/MailtoHandlerTest.cpp
  LIBS platform_mailto platform_autostart)
