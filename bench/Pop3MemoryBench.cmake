# The memory a message at the POP3 client's size cap costs while it is read
# and then parsed.
add_executable(pop3_memory_bench ${CMAKE_CURRENT_SOURCE_DIR}/Pop3MemoryBench.cpp)
target_link_libraries(pop3_memory_bench PRIVATE checking benchmark::benchmark Threads::Threads)
