# The Windows build's zip: vnw.exe, the include\ folder and the README in one
# folder, made by every build (target vnw_zip) with CPack. vnw.exe finds
# include\ beside itself (FindInstallDir, platform/windows/host.cpp).
install(TARGETS vnw RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vorlan)
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(VORLAN_ZIP_NAME vorlan-windows-x64)
set(CPACK_PACKAGE_FILE_NAME ${VORLAN_ZIP_NAME})
include(CPack)

set(VORLAN_ZIP ${CMAKE_BINARY_DIR}/${VORLAN_ZIP_NAME}.zip)
add_custom_command(OUTPUT ${VORLAN_ZIP}
                   COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -Q
                   DEPENDS vnw ${CMAKE_SOURCE_DIR}/README.md
                   WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                   COMMENT "Packing ${VORLAN_ZIP_NAME}.zip")
add_custom_target(vnw_zip ALL DEPENDS ${VORLAN_ZIP})
