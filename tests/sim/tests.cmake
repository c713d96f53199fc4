zbrv_test_dir(sim DEPS zbrv_sim)
# The executable test starts zbrv-unitsim from the build tree.
if(TARGET test_sim AND TARGET zbrv-unitsim)
  add_dependencies(test_sim zbrv-unitsim)
endif()
if(TARGET test_sim)
  target_compile_definitions(test_sim PRIVATE ZBRV_VERSION="${PROJECT_VERSION}")
endif()
