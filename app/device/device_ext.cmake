# Temperature controller, on-board cooling and the connection dialog: sources joined to the
# vorndevice library and their tests. Included at the end of device.cmake.
target_sources(vorndevice PRIVATE
  ${VORNDEVICE_DIR}/VornDeviceTemp.cpp
  ${VORNDEVICE_DIR}/VornDeviceCooling.cpp
  ${VORNDEVICE_DIR}/ConnectDialog.cpp
)

file(GLOB VORNCOOLING_TESTS CONFIGURE_DEPENDS
  ${VORNDEVICE_DIR}/tests/cooling_*.cpp ${VORNDEVICE_DIR}/tests/connect_*.cpp)
vorndevice_add_tests(${VORNCOOLING_TESTS})
