# The external database link's tests (and the main window's, which use it through the link)
# load a communication module of their own at run time,
# built twice: whole, and lacking three entries (CommInformOrderIn, CommCancelOrder,
# CommLastError).
foreach(_v IN ITEMS full partial)
  add_library(commtest_${_v} SHARED ${CMAKE_CURRENT_LIST_DIR}/commtest.cpp)
  target_include_directories(commtest_${_v} PRIVATE ${PROJECT_SOURCE_DIR}/sdk)
  set_target_properties(commtest_${_v} PROPERTIES AUTOMOC OFF
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/peers/commtest/${_v})
endforeach()
target_compile_definitions(commtest_partial PRIVATE COMMTEST_PARTIAL)
foreach(_t IN ITEMS test_orders test_e2e test_production)
  if(TARGET ${_t})
    add_dependencies(${_t} commtest_full commtest_partial)
    target_compile_definitions(${_t} PRIVATE
      COMMTEST_MODULE="$<TARGET_FILE:commtest_full>" COMMTEST_PARTIAL_MODULE="$<TARGET_FILE:commtest_partial>")
    # The module finds the program's post function by name, as in the program.
    target_link_options(${_t} PRIVATE ${ILVO_MODULE_EXPORTS})
  endif()
endforeach()
# The demo site's module too: what the demo site's link does with it.
if(TARGET test_orders AND TARGET commorder)
  add_dependencies(test_orders commorder)
  target_compile_definitions(test_orders PRIVATE DEMO_COMM_MODULE="$<TARGET_FILE:commorder>")
endif()
