zbrv_test_dir(firmware DEPS zbrv_firmware)
