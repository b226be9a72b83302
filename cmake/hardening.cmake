# The hardening Debian's build flags give (dpkg-buildflags with
# hardening=+all), in every build but the sanitizer and fuzz ones, so that
# the door a sysop builds with `make` is the packaged one: fortified libc
# calls, stack protector and stack clash protection, control-flow
# protection where the target has it, format warnings as errors, a
# position-independent executable, and relocations read-only and bound at
# start.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-Wformat -Werror=format-security -fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "SKORPAD_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()
# _FORTIFY_SOURCE needs the optimiser: a debug build (-O0) leaves it out
# rather than warn about it. Undefined first, so that a level given in
# CXXFLAGS draws no warning about its redefinition.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
