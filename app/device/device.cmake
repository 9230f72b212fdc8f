# The camera device object CVornDevice, the application-shell services it uses and the
# application's string tables. Included from app/device/CMakeLists.txt.
set(VORNDEVICE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORNRES_DIR ${CMAKE_CURRENT_LIST_DIR}/../res)

# Sources of CVornDevice; the temperature controller, on-board cooling and binary path sources of
# the next issue join this list.
set(VORNDEVICE_SOURCES
  ${VORNDEVICE_DIR}/AppServices.cpp
  ${VORNDEVICE_DIR}/VornDevice.cpp
  ${VORNDEVICE_DIR}/VornDeviceSettings.cpp
  ${VORNDEVICE_DIR}/VornDeviceCommands.cpp
  ${VORNDEVICE_DIR}/VornDeviceTrigger.cpp
  ${VORNDEVICE_DIR}/VornDeviceBinary.cpp
  ${VORNRES_DIR}/StringTable.cpp
  ${VORNRES_DIR}/StringTable_en.cpp
  ${VORNRES_DIR}/StringTable_ja.cpp
)

add_library(vorndevice STATIC ${VORNDEVICE_SOURCES})
set_target_properties(vorndevice PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(vorndevice PUBLIC ${VORNDEVICE_DIR} ${VORNRES_DIR})
target_link_libraries(vorndevice PUBLIC vornappcore VornUSBDrv vornplat Qt6::Core Qt6::Widgets)

# Every test file is its own test program, linked with the simulator. The command library is
# loaded by name at run time, so it is built first.
function(vorndevice_add_tests)
  foreach(test_src ${ARGN})
    get_filename_component(test_name ${test_src} NAME_WE)
    vorn_add_test(${test_name} SOURCES ${test_src} LIBS vorndevice)
    if(TARGET vorncamsim)
      target_link_libraries(${test_name} PRIVATE vorncamsim)
    endif()
    if(TARGET VornUSBCmd)
      add_dependencies(${test_name} VornUSBCmd)
    endif()
  endforeach()
endfunction()

file(GLOB VORNDEVICE_TESTS CONFIGURE_DEPENDS ${VORNDEVICE_DIR}/tests/device_*.cpp)
vorndevice_add_tests(${VORNDEVICE_TESTS})
include(${CMAKE_CURRENT_SOURCE_DIR}/device_ext.cmake OPTIONAL)
