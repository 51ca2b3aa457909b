# Every outside library the layers link, found once through pkg-config.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
# The bidirectional classes of characters (Pango's own bidirectional library).
pkg_check_modules(FRIBIDI REQUIRED IMPORTED_TARGET fribidi)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XSS REQUIRED IMPORTED_TARGET xscrnsaver)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# SQLite is linked into the program where its static library is installed: as a shared library
# it makes the loader bind about 1,600 symbols of its own at every start.
find_library(SQLITE3_STATIC_LIBRARY NAMES libsqlite3.a HINTS ${SQLITE3_LIBRARY_DIRS})
add_library(lumiq::sqlite3 INTERFACE IMPORTED)
if(SQLITE3_STATIC_LIBRARY)
  target_include_directories(lumiq::sqlite3 INTERFACE ${SQLITE3_INCLUDE_DIRS})
  target_link_libraries(lumiq::sqlite3 INTERFACE ${SQLITE3_STATIC_LIBRARY} m z
                        ${CMAKE_DL_LIBS} Threads::Threads)
else()
  target_link_libraries(lumiq::sqlite3 INTERFACE PkgConfig::SQLITE3)
endif()
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
# Debian's litehtml ships a bare shared library (no pkg-config file, a CMake package without
# include paths), so it is named here.
find_library(LITEHTML_LIBRARY litehtml REQUIRED)
find_library(GUMBO_LIBRARY gumbo REQUIRED)
add_library(litehtml::litehtml INTERFACE IMPORTED)
target_link_libraries(litehtml::litehtml INTERFACE ${LITEHTML_LIBRARY} ${GUMBO_LIBRARY})
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
# What links ICU at start needs only its common part; the i18n part is opened when used.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
# The desktop's address book (Evolution Data Server); the build goes on without it.
pkg_check_modules(EBOOK IMPORTED_TARGET libebook-1.2)
# The intro video (GStreamer and its app sink); the build goes on without it.
pkg_check_modules(GSTREAMER IMPORTED_TARGET gstreamer-1.0 gstreamer-app-1.0)
find_package(fmt REQUIRED)
