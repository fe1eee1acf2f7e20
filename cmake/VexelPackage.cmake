# `cpack -G DEB` in a build folder makes a Debian package of everything `cmake --install`
# puts in place. Its triggers tell the desktop, mime and icon caches about the new files;
# the maintainer scripts refresh them directly where those triggers' owners are missing.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexel-player)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vexel Player developers <vexel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Player and tools for vector-animation movies")
set(CPACK_PACKAGE_DESCRIPTION
    "Plays .vxm vector-animation movies in a window, and includes vexel-dump and\nvexel-render for inspecting and rendering movies without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, shared-mime-info, hicolor-icon-theme")
# postinst and postrm are one script that differs in the actions it answers.
set(deb_dir ${PROJECT_BINARY_DIR}/deb)
set(VEXEL_DEB_ACTIONS "configure|triggered")
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/refresh_caches.sh.in ${deb_dir}/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(VEXEL_DEB_ACTIONS "remove|purge")
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/refresh_caches.sh.in ${deb_dir}/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/deb/triggers ${deb_dir}/postinst ${deb_dir}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
