# The options dialog's save: every key of the settings file and the default
# account properties, as OK writes them.
add_executable(options_save_bench ${CMAKE_CURRENT_SOURCE_DIR}/OptionsSaveBench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempFolder.cpp)
target_include_directories(options_save_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(options_save_bench PRIVATE config benchmark::benchmark)
