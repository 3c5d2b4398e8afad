# The Debian package, made by CPack's DEB generator from what `cmake
# --install` puts under the prefix (scripts/package.sh configures a build
# for /usr and runs it). The package installs under the prefix the build was
# configured for, since the installed files name it (the file managers'
# menu entries, the manual pages).
#
# Its dependencies are those dpkg-shlibdeps finds for the programs, the kits
# and the add-on, and what they run or read at run time: xdg-open, and the
# fonts the interface kit draws with. Nothing is stripped: stripping the
# add-on file would drop the resources after its ELF image.
#
# The package has no maintainer scripts, so that removing it leaves nothing
# in dpkg's database either (a package with a postrm stays there, in
# "config-files", until purged). CPack would add scripts that run ldconfig
# if the kits' folder sat directly in /usr/lib; for /usr, GNUInstallDirs
# puts it in the multiarch folder (/usr/lib/x86_64-linux-gnu/foldtally),
# which needs none: the programs find the kits through their run paths.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME foldtally)
set(CPACK_PACKAGE_VENDOR "Foldtally")
set(CPACK_PACKAGE_CONTACT "Foldtally developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plain-text listing of a directory tree")
# The long description, in lines of at most 79 characters as Debian's
# control files want them; CPack indents them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Foldtally writes a listing of a folder and its subfolders: one line per"
  "entry, in the order the file system gives, subdirectories drawn as a tree,"
  "with links, sizes and times when asked. The menu of a folder in Nautilus,"
  "Nemo, Dolphin or Thunar opens a small options window (foldtally);"
  "foldtally-list writes the same listing on the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES OFF)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fonts-urw-base35, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/PackagingChecks.cmake")

include(CPack)
