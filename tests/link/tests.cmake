zbrv_test_dir(link DEPS zbrv_link zbrv_sim)
