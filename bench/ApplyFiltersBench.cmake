# Re-filtering every message of an inbox of 10,000 (the main window's Apply
# Filters to All without the list), with 0, 100 and 1,000 filters.
add_executable(ApplyFiltersBench ${CMAKE_CURRENT_SOURCE_DIR}/ApplyFiltersBench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/BenchCorpus.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/BenchFolder.cpp)
target_include_directories(ApplyFiltersBench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ApplyFiltersBench PRIVATE app benchmark::benchmark)
