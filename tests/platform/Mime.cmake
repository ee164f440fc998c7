mailkeep_add_test(platform_mime_test
  SOURCES CharsetTest.cpp HeaderListTest.cpp MailHeaderTest.cpp MailMessageTest.cpp
  LIBS platform_mime)
