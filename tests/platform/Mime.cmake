mailkeep_add_test(platform_mime_test
  SOURCES HeaderListTest.cpp MailHeaderTest.cpp MailMessageTest.cpp
  LIBS platform_mime)
