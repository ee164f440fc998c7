# Salted password hashes over OpenSSL's libcrypto.
find_package(OpenSSL REQUIRED)
add_library(platform_crypto STATIC ${CMAKE_CURRENT_LIST_DIR}/PasswordHash.cpp)
target_include_directories(platform_crypto PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_crypto PRIVATE OpenSSL::Crypto)
