# Runs at install time for veldry_install_sysconf (Veldry.cmake), so it sees the prefix given then
# (cmake --install --prefix ...) and DESTDIR. Inputs: veldry_source, veldry_name, veldry_subdir,
# veldry_user_subdir, veldry_sysconfdir.
set(veldry_prefix "${CMAKE_INSTALL_PREFIX}")
set(veldry_home "$ENV{HOME}")
set(veldry_per_user OFF)
if(veldry_home AND NOT veldry_home STREQUAL "/")
    string(FIND "${veldry_prefix}/" "${veldry_home}/" veldry_at)
    if(veldry_at EQUAL 0)
        set(veldry_per_user ON)
    endif()
endif()

if(veldry_per_user)
    # A prefix in the user's home: nothing reads <prefix>/etc, the user's own folders are read.
    if(NOT veldry_user_subdir)
        message(STATUS "Not installing ${veldry_name}: a per-user install has no use for it")
        return()
    endif()
    set(veldry_config_home "$ENV{XDG_CONFIG_HOME}")
    if(NOT IS_ABSOLUTE "${veldry_config_home}")
        set(veldry_config_home "${veldry_home}/.config")
    endif()
    set(veldry_destination "${veldry_config_home}/${veldry_user_subdir}")
    # The user's own folder is also where the desktop's session settings turn an autostart entry
    # off, in this very file: installing again (an upgrade) must not turn it back on.
    set(veldry_existing "$ENV{DESTDIR}${veldry_destination}/${veldry_name}")
    if(EXISTS "${veldry_existing}")
        file(STRINGS "${veldry_existing}" veldry_off
             REGEX "^(Hidden=true|X-GNOME-Autostart-enabled=false)[ \t]*$")
        if(veldry_off)
            message(STATUS "Keeping ${veldry_existing}: it is turned off there")
            return()
        endif()
    endif()
elseif(IS_ABSOLUTE "${veldry_sysconfdir}")
    set(veldry_destination "${veldry_sysconfdir}/${veldry_subdir}")
elseif(veldry_prefix STREQUAL "/usr" OR veldry_prefix STREQUAL "/")
    set(veldry_destination "/etc/${veldry_subdir}")
else()
    set(veldry_destination "${veldry_prefix}/${veldry_sysconfdir}/${veldry_subdir}")
endif()
file(INSTALL DESTINATION "${veldry_destination}" TYPE FILE RENAME "${veldry_name}"
     FILES "${veldry_source}")
