# Installs Cantora in the standard layout: the programs in bin, the files
# the program folder holds under share/cantora (found from bin at run time),
# and the desktop integration; and packages it as a Debian package.
include(GNUInstallDirs)

set(KL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/cantora)
set(KL_APP_ID com.orvando.Cantora)
set(KL_LINUX_DIR ${CMAKE_SOURCE_DIR}/data/linux)

install(TARGETS KL klcli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KL_LINUX_DIR}/${KL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KL_LINUX_DIR}/${KL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KL_LINUX_DIR}/${KL_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${KL_LINUX_DIR}/${KL_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The man page is written from klcli's own command list.
set(KL_MAN_PAGE ${CMAKE_BINARY_DIR}/man/klcli.1)
add_custom_command(OUTPUT ${KL_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -DKLCLI=$<TARGET_FILE:klcli> -DOUT=${KL_MAN_PAGE} -DVERSION=${PROJECT_VERSION}
          -P ${CMAKE_SOURCE_DIR}/cmake/KLManPage.cmake
  DEPENDS klcli ${CMAKE_SOURCE_DIR}/cmake/KLManPage.cmake VERBATIM)
add_custom_target(kl_manpage ALL DEPENDS ${KL_MAN_PAGE})
install(FILES ${KL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package depends on the runtime packages scripts/setup installs.
file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/runtime-packages KL_RUNTIME_PACKAGES REGEX "^[a-z0-9]")
list(JOIN KL_RUNTIME_PACKAGES ", " KL_DEB_DEPENDS)
set(CPACK_PACKAGE_NAME cantora)
set(CPACK_PACKAGE_VENDOR "Orvando Technologies")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plan worship services, keep the song library and project lyrics")
set(CPACK_PACKAGE_CONTACT "Orvando Technologies")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KL_DEB_DEPENDS}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
