zbrv_test_dir(firmware DEPS zbrv_firmware zbrv_sim)
