mailkeep_add_test(platform_net_test
  SOURCES ConnectionTest.cpp
  LIBS platform_net)
