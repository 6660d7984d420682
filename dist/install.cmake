# What `cmake --install` puts where, and the Debian packages cpack builds from it.
include(GNUInstallDirs)

install(TARGETS fliplayer flitool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The video module, where the programs look for it from their own folder.
install(TARGETS flitool_video LIBRARY DESTINATION ${FLI_VIDEO_MODULE_DIR})

# Man pages and the changelog go in compressed, as Debian's tools expect.
set(FLI_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)
set(FLI_COMPRESSED)
foreach(source fliplayer.1 flitool.1 flic.3 changelog)
  set(compressed ${PROJECT_BINARY_DIR}/dist/${source}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dist
    COMMAND gzip -9 -n -c ${FLI_DIST_DIR}/${source} > ${compressed}
    DEPENDS ${FLI_DIST_DIR}/${source} VERBATIM)
  list(APPEND FLI_COMPRESSED ${compressed})
endforeach()
add_custom_target(dist_files ALL DEPENDS ${FLI_COMPRESSED})

install(FILES ${PROJECT_BINARY_DIR}/dist/fliplayer.1.gz ${PROJECT_BINARY_DIR}/dist/flitool.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${FLI_DIST_DIR}/flitool.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME flitool)
install(FILES ${PROJECT_SOURCE_DIR}/assets/demo.fli DESTINATION ${CMAKE_INSTALL_DATADIR}/fliplayer)
# Opens .fli and .flc files (video/x-flic, known to shared-mime-info) with
# flitool play.
install(FILES ${FLI_DIST_DIR}/flitool-play.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Recognises these files by their content, magic number at byte 4, where the
# stock definition looks at byte 0. On Debian, shared-mime-info's file trigger
# on mime/packages updates the database when the package is installed or
# removed; after `cmake --install`, run update-mime-database on the prefix's
# share/mime.
install(FILES ${FLI_DIST_DIR}/flitool-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME fliplayer.xml)
# File managers make thumbnails of video/x-flic files with flitool thumbnail.
install(FILES ${FLI_DIST_DIR}/flitool.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${FLI_DIST_DIR}/copyright ${PROJECT_BINARY_DIR}/dist/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fliplayer)

include(${FLI_DIST_DIR}/packages.cmake)
