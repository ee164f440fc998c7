# The program's own default content (country list, HTML-mail markers, event
# sounds, complaint templates, help page), compiled into the "app" library as
# Qt resources. DefaultContent.cpp initialises them by name, so the linker
# keeps them in the program although nothing else refers to them.
qt_add_resources(mailkeep_default_content ${CMAKE_CURRENT_SOURCE_DIR}/defaults/DefaultContent.qrc)
target_sources(app PRIVATE ${mailkeep_default_content})
