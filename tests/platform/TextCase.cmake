mailkeep_add_test(platform_text_test
  SOURCES TextCaseTest.cpp
  LIBS platform_text Qt6::Core)
