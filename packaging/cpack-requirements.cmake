# Read by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE). The Debian
# package's Depends are computed by dpkg-shlibdeps; without it CPack would quietly build a
# package that depends on nothing and installs on machines that lack libpng or libtiff.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(TELK_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT TELK_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps, which computes the package's Depends, is missing: "
      "install the Debian package dpkg-dev (scripts/install-deps.sh package)")
  endif()
endif()
