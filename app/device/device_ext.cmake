# Temperature controller, on-board cooling and the connection dialog: sources joined to the
# vorndevice library and their tests. Included at the end of device.cmake.
target_sources(vorndevice PRIVATE
  ${VORNDEVICE_DIR}/VornDeviceTemp.cpp
  ${VORNDEVICE_DIR}/VornDeviceCooling.cpp
  ${VORNDEVICE_DIR}/ConnectDialog.cpp
)

file(GLOB VORNCOOLING_TESTS CONFIGURE_DEPENDS
  ${VORNDEVICE_DIR}/tests/cooling_*.cpp ${VORNDEVICE_DIR}/tests/connect_*.cpp)
foreach(test_src ${VORNCOOLING_TESTS})
  get_filename_component(test_name ${test_src} NAME_WE)
  vorn_add_test(${test_name} SOURCES ${test_src} LIBS vorndevice)
  if(TARGET vorncamsim)
    target_link_libraries(${test_name} PRIVATE vorncamsim)
  endif()
endforeach()
if(TARGET VornUSBCmd)
  foreach(test_src ${VORNCOOLING_TESTS})
    get_filename_component(test_name ${test_src} NAME_WE)
    add_dependencies(${test_name} VornUSBCmd)
  endforeach()
endif()
