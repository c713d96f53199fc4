# The page tests need the Qt program's libraries, which exist only in a GUI build.
# The tests make their own QApplication on the offscreen platform (tests/pages/qt_app.cpp).
if(TARGET zbrv_pages AND TARGET zbrv_sim)
  zbrv_test_dir(pages DEPS zbrv_pages zbrv_sim Qt6::Test)
  if(TARGET test_pages)
    set_target_properties(test_pages PROPERTIES AUTOMOC ON)
  endif()
endif()
