# The desktop program's tests drive real widgets on the offscreen platform against the
# simulator; they exist only in a GUI build (tests/app/qt_application.cpp makes the
# QApplication).
if(TARGET zbrv_app AND TARGET zbrv_sim)
  zbrv_test_dir(app DEPS zbrv_app zbrv_pages zbrv_sim Qt6::Test)
endif()
# The program tests start zbrv-config from the build tree.
if(TARGET test_app AND TARGET zbrv-config)
  add_dependencies(test_app zbrv-config)
endif()
