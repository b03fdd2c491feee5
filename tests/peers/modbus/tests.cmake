# The inverter peer: a Modbus RTU slave on libmodbus for the drive tests and the benchmark.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)
add_executable(inverterslave ${CMAKE_CURRENT_LIST_DIR}/inverterslave.cpp)
set_target_properties(inverterslave PROPERTIES AUTOMOC OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/peers/modbus)
target_link_libraries(inverterslave PRIVATE PkgConfig::LIBMODBUS Threads::Threads)
foreach(_t IN ITEMS test_drives test_machine test_logic)
  if(TARGET ${_t})
    add_dependencies(${_t} inverterslave)
    target_compile_definitions(${_t} PRIVATE INVERTER_SLAVE="$<TARGET_FILE:inverterslave>")
  endif()
endforeach()
