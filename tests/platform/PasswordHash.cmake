mailkeep_add_test(platform_crypto_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PasswordHashTest.cpp
  LIBS platform_crypto)
