# What `cmake --install` puts under the prefix: libnmc.so, the exported headers in
# include/nmc/ (compile with that folder on the include path and #include "Nmc.h"),
# the examples' programs, a CMake package (find_package(nmc) -> nmc::nmc) and a
# pkg-config file (nmc.pc). Both package files carry the version; both are relocatable
# to the prefix given at install time.
include(CMakePackageConfigHelpers)

set(NMC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/nmc)

install(TARGETS nmc EXPORT nmcTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ ${CMAKE_BINARY_DIR}/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/nmc FILES_MATCHING PATTERN "*.h")

install(EXPORT nmcTargets NAMESPACE nmc:: DESTINATION ${NMC_CMAKE_DIR})
configure_package_config_file(cmake/nmcConfig.cmake.in ${CMAKE_BINARY_DIR}/nmcConfig.cmake
                              INSTALL_DESTINATION ${NMC_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/nmcConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/nmcConfig.cmake ${CMAKE_BINARY_DIR}/nmcConfigVersion.cmake
        DESTINATION ${NMC_CMAKE_DIR})

# nmc.pc is written in two steps so that it names the prefix of the install itself
# (cmake --install --prefix): the version and folders now, the prefix at install
# time. Its rpath lets a program start from any prefix, also before ldconfig runs.
set(NMC_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(NMC_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(NMC_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
string(APPEND NMC_PC_INCLUDEDIR "/nmc")
configure_file(cmake/nmc.pc.in ${CMAKE_BINARY_DIR}/nmc.pc.in @ONLY)
install(CODE "configure_file(\"${CMAKE_BINARY_DIR}/nmc.pc.in\" \"${CMAKE_BINARY_DIR}/nmc.pc\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/nmc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
