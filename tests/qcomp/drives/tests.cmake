# The stop block's tests share the block with the stop program run as a process.
if(TARGET test_drives AND TARGET stopp)
  add_dependencies(test_drives stopp)
  target_compile_definitions(test_drives PRIVATE STOPP_PROGRAM="$<TARGET_FILE:stopp>")
endif()
