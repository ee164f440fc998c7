# Mail messages over GMime 3: parsing retrieved messages, walking their parts,
# decoding header words, dates and address lists, building messages to send;
# with the plain-text helpers that go with them (header lookup, UTF-8, IP test).
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
add_library(platform_mime STATIC
  Charset.cpp
  HeaderList.cpp
  IpAddress.cpp
  MimeLibrary.cpp
  MailHeader.cpp
  MailAddress.cpp
  MailMessage.cpp
)
target_include_directories(platform_mime PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_mime PUBLIC platform PRIVATE PkgConfig::GMIME)
