zbrv_test_dir(cli DEPS zbrv_cli zbrv_sim zbrv_model zbrv_firmware)
if(TARGET test_cli)
  add_dependencies(test_cli zbrv zbrv-unitsim)
endif()
if(TARGET test_cli_netns)
  add_dependencies(test_cli_netns zbrv zbrv-unitsim)
endif()
if(TARGET test_cli_netns)
  target_sources(test_cli_netns PRIVATE ${CMAKE_CURRENT_LIST_DIR}/zbrv_runner.cpp)
endif()
# The firmware rehearsal of the README through the built programs.
if(TARGET zbrv AND TARGET zbrv-unitsim)
  add_test(NAME cli_flash_round_trip COMMAND ${CMAKE_CURRENT_LIST_DIR}/flash-round-trip.sh $<TARGET_FILE:zbrv>
                                             $<TARGET_FILE:zbrv-unitsim>)
  set_tests_properties(cli_flash_round_trip PROPERTIES LABELS cli TIMEOUT 120)
endif()
# The Ansible modules of contrib/ansible through ansible-playbook, against simulated units in
# a private network namespace; left out where ansible-playbook is not installed.
find_program(ZBRV_ANSIBLE_PLAYBOOK ansible-playbook)
if(ZBRV_ANSIBLE_PLAYBOOK AND TARGET zbrv AND TARGET zbrv-unitsim)
  add_test(NAME cli_ansible_apply
           COMMAND ${ZBRV_NETNS_RUN} ${CMAKE_CURRENT_LIST_DIR}/ansible-apply.sh $<TARGET_FILE:zbrv>
                   $<TARGET_FILE:zbrv-unitsim> ${PROJECT_SOURCE_DIR}/contrib/ansible
                   ${CMAKE_CURRENT_BINARY_DIR}/ansible-apply)
  set_tests_properties(cli_ansible_apply PROPERTIES LABELS "cli;netns;ansible" SKIP_RETURN_CODE 77 TIMEOUT 300)
elseif(NOT ZBRV_ANSIBLE_PLAYBOOK)
  message(STATUS "ansible-playbook not found: the test of the Ansible modules is left out")
endif()
