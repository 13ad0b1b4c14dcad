# The Debian package of the whole suite (scripts/package.sh builds it with prefix /usr).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldry)
set(CPACK_PACKAGE_VENDOR "Veldry")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tools for the administrator of a MySQL or MariaDB server")
set(CPACK_PACKAGE_DESCRIPTION
    "Veldry Manager (server list, database navigator, SQL console, table designer, privilege \
editor, DBA panel, backup, crontab editor), Zephra Admin Tool and Veldry Setup Assistant (check, \
start and set up the local server with administrator rights), Tollam Log Viewer, Tollam Config \
Editor and a tray menu that starts them.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Veldry developers <developers@veldry.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from the binaries (dpkg-shlibdeps), plus the tools the programs start by path: the
# dump tool, the crontab tool, pkexec for the privileged helper, and the image plug-in the tray
# icon (an icns image) needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mariadb-client, cron, pkexec, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mariadb-server, gnome-keyring")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The machine-readable copyright file every Debian package carries.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/veldry
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Files under /etc are the administrator's: an upgrade keeps local changes.
set(veldry_conffiles "${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles")
file(WRITE ${veldry_conffiles} "/etc/veldry/system-paths.json\n/etc/xdg/autostart/zephra-dock.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${veldry_conffiles})
include(CPack)
