add_executable(FilterDialogsBench ${CMAKE_CURRENT_LIST_DIR}/FilterDialogsBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/BenchFolder.cpp)
target_include_directories(FilterDialogsBench PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(FilterDialogsBench PRIVATE filterui_models benchmark::benchmark)
