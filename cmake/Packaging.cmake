# `cpack -G DEB` in the build folder makes an installable Debian package of what `cmake --install`
# puts in place, with its library dependencies worked out by dpkg-shlibdeps.
set(PERMINA_PACKAGE_MAINTAINER "Permina developers <maintainer@permina.invalid>" CACHE STRING
    "Maintainer named in the Debian package")

# The Debian changelog wants the release date as in e-mail headers, weekday included.
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${PERMINA_RELEASE_DATE}")
set(year ${CMAKE_MATCH_1})
math(EXPR month "${CMAKE_MATCH_2}")
math(EXPR day "${CMAKE_MATCH_3}")
# Sakamoto's rule: 0 is Sunday.
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR month_index "${month} - 1")
list(GET month_offsets ${month_index} month_offset)
set(y ${year})
if(month LESS 3)
    math(EXPR y "${year} - 1")
endif()
math(EXPR weekday "(${y} + ${y}/4 - ${y}/100 + ${y}/400 + ${month_offset} + ${day}) % 7")
set(weekdays Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET weekdays ${weekday} weekday_name)
list(GET months ${month_index} month_name)
if(day LESS 10)
    set(day "0${day}")
endif()
set(PERMINA_RELEASE_DATE_RFC2822 "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000")

string(REGEX MATCH "<(.*)>" _ "${PERMINA_PACKAGE_MAINTAINER}")
set(PERMINA_PACKAGE_CONTACT "${CMAKE_MATCH_1}")
# A native package (no Debian revision in the version) names its changelog changelog.gz.
configure_file(${CMAKE_CURRENT_LIST_DIR}/../data/changelog.in changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND gzip -n -9 -c ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/changelog)
add_custom_target(permina_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/permina)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})
# Debian's machine-readable form; it points to the GPL text every Debian system has, as policy
# asks, rather than repeating LICENSE.
configure_file(${CMAKE_CURRENT_LIST_DIR}/../data/copyright.in copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${doc_dir})

set(CPACK_PACKAGE_NAME permina)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Permina developers")
set(CPACK_PACKAGE_CONTACT "${PERMINA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "put time tags on lyrics in time with the song")
# Lines of at most 80 columns, as the package's description wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Permina (ペルミナ) is a small desktop tool for making time-tagged lyrics.
Load a text file of lyrics in which every line to be timed begins with [],
start the stopwatch with the song and press Enter at each line: the reading
goes into the next such line as a tag like [01:02:34]. The file is written
back with every other byte as it was.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PERMINA_PROJECT_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The form font's metric twin; any Japanese font will do where it is missing.
# xdg-open opens the help page and the About box's addresses; without it help shows in a window
# of the program's own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, xdg-utils")
set(CPACK_GENERATOR DEB)
include(CPack)
