# The distribution's hardening flags for the programs we ship: stack protector, fortified
# libc calls, format-string checks, read-only relocations bound at start, and
# position-independent executables. Taken from dpkg-buildflags where the machine has it
# (with every hardening feature asked for), without its optimisation and debug flags,
# which the build type decides.
include(CheckPIESupported)

function(zbrv_hardening)
  set(_compile -fstack-protector-strong -Wformat -Werror=format-security)
  set(_preprocess -Wdate-time -D_FORTIFY_SOURCE=2)
  set(_link -Wl,-z,relro -Wl,-z,now)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    set(_flags)
    foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${DPKG_BUILDFLAGS} --get ${_kind}
                      OUTPUT_VARIABLE _out OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _status)
      if(NOT _status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${_kind} failed")
      endif()
      separate_arguments(_out UNIX_COMMAND "${_out}")
      set(_${_kind} ${_out})
    endforeach()
    # Keep what hardens; -g, -O2 and the prefix map belong to the build type and the
    # packager.
    list(FILTER _CXXFLAGS EXCLUDE REGEX "^-(g|O[0-3s]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(_compile ${_CXXFLAGS})
    set(_preprocess ${_CPPFLAGS})
    set(_link ${_LDFLAGS})
  endif()
  add_compile_options(${_compile} ${_preprocess})
  add_link_options(${_link})
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)
  message(STATUS "Hardening: ${_compile} ${_preprocess} ${_link} PIE")
endfunction()
