# The Debian packages cpack builds, one a component:
#   fliplayer     the programs (every rule without a component of its own)
#   libflic0      libflic.so.0, with its symbols file and ldconfig trigger
#   libflic-dev   flic.h, the libflic.so link, flic.pc, the CMake package, flic(3)
#   python3-flic  the Python module (architecture all)
# Each carries the copyright file and the changelog in its own doc folder.

set(FLI_PACKAGE_DOCS ${FLI_DIST_DIR}/copyright ${PROJECT_BINARY_DIR}/dist/changelog.gz)
install(FILES ${FLI_PACKAGE_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libflic0 COMPONENT libflic0)
install(FILES ${FLI_PACKAGE_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libflic-dev
  COMPONENT libflic_dev)
install(FILES ${FLI_PACKAGE_DOCS} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-flic
  COMPONENT python3_flic)
install(FILES ${PROJECT_BINARY_DIR}/dist/flic.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT libflic_dev)

# The control files of libflic0: which version brought each symbol (all the
# first), and the trigger that runs ldconfig once dpkg is done.
configure_file(${FLI_DIST_DIR}/libflic0.symbols ${PROJECT_BINARY_DIR}/dist/libflic0/symbols @ONLY)
file(WRITE ${PROJECT_BINARY_DIR}/dist/libflic0/triggers "activate-noawait ldconfig\n")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL fliplayer libflic0 libflic_dev python3_flic)
set(CPACK_PACKAGE_NAME fliplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "fliplayer maintainers <maintainers@fliplayer.invalid>")
set(CPACK_DEBIAN_PACKAGE_SOURCE fliplayer)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Dependencies from the binaries' shared libraries (dpkg-shlibdeps), and a
# shlibs file for the package that holds libflic.so.0.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Each description below begins with its own summary line: CPack puts a
# summary other than its default in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

set(CPACK_DEBIAN_FLIPLAYER_PACKAGE_NAME fliplayer)
set(CPACK_DEBIAN_FLIPLAYER_PACKAGE_SECTION video)
set(CPACK_COMPONENT_FLIPLAYER_DESCRIPTION "player and toolkit for FLI animations
fliplayer plays FLI animations, the 320x200, 256-colour animations of the
VGA era, pixel for pixel as the original player showed them, in a window or
in the terminal. flitool plays FLI and FLC files at their own speed with
pause and frame steps, and inspects, checks, exports and makes them.")

set(CPACK_DEBIAN_LIBFLIC0_PACKAGE_NAME libflic0)
set(CPACK_DEBIAN_LIBFLIC0_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBFLIC0_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/dist/libflic0/symbols ${PROJECT_BINARY_DIR}/dist/libflic0/triggers)
set(CPACK_DEBIAN_LIBFLIC0_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_LIBFLIC0_DESCRIPTION "library to read and write FLI and FLC animations
libflic reads FLI and FLC animations a frame at a time, by path, from
memory or through callbacks, with the pictures, palettes and delays that
flitool shows and its words for faults, and writes them. Its C interface is
stable within the soname.")

set(CPACK_DEBIAN_LIBFLIC_DEV_PACKAGE_NAME libflic-dev)
set(CPACK_DEBIAN_LIBFLIC_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBFLIC_DEV_PACKAGE_DEPENDS "libflic0 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_LIBFLIC_DEV_DESCRIPTION "library to read and write FLI and FLC animations - development files
The header flic.h, the pkg-config file flic.pc, the CMake package flic
(target flic::flic) and the manual page flic(3) for programs that link
libflic.")

set(CPACK_DEBIAN_PYTHON3_FLIC_PACKAGE_NAME python3-flic)
set(CPACK_DEBIAN_PYTHON3_FLIC_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3_FLIC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3_FLIC_PACKAGE_DEPENDS "libflic0 (= ${PROJECT_VERSION}), python3:any")
set(CPACK_DEBIAN_PYTHON3_FLIC_PACKAGE_SUGGESTS "python3-pil, python3-numpy")
set(CPACK_COMPONENT_PYTHON3_FLIC_DESCRIPTION "Python module to read and write FLI and FLC animations
The module flic reads FLI and FLC animations a frame at a time from a path,
bytes or a binary file, as Pillow images or numpy arrays, and writes them,
through libflic.")
include(CPack)
