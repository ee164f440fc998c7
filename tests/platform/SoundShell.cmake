find_package(Qt6 REQUIRED COMPONENTS Multimedia)
mailkeep_add_test(platform_sound_shell_test OWN_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundShellTest.cpp
  LIBS platform_sound platform_shell Qt6::Multimedia mailkeep_core_test_main)
