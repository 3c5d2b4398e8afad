# Read by cpack before it makes the package (CPACK_PROJECT_CONFIG_FILE).
# Without dpkg-shlibdeps, CPack would quietly make a package that depends
# on none of the libraries the binaries link; without file, it stops with a
# message that does not name the package to install.
foreach(tool dpkg-shlibdeps file)
  find_program(FOLDTALLY_PACKAGING_TOOL_${tool} ${tool})
  if(NOT FOLDTALLY_PACKAGING_TOOL_${tool})
    message(FATAL_ERROR "Making the Debian package needs ${tool}: install the Debian packages "
      "dpkg-dev and file (scripts/package.sh does).")
  endif()
endforeach()
