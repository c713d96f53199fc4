zbrv_test_dir(sim DEPS zbrv_sim)
# The executable test starts zbrv-unitsim from the build tree.
if(TARGET test_sim AND TARGET zbrv-unitsim)
  add_dependencies(test_sim zbrv-unitsim)
endif()
