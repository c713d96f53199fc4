zbrv_test_dir(model DEPS zbrv_model zbrv_sim)
