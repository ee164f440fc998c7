mailkeep_add_test(platform_net_test
  SOURCES ConnectionTest.cpp SmtpClientTest.cpp DnsResolverTest.cpp
  LIBS platform_net)
