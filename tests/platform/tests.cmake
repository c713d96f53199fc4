zbrv_test_dir(platform DEPS zbrv_platform)
