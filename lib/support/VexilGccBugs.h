#pragma once
// Pragmas that silence a false warning of GCC 12's optimiser (Release builds, -O3) at the one
// statement where it arises, each named after the compiler bug. Other compilers get nothing.
#if defined(__GNUC__) && !defined(__clang__)
// -Wrestrict on libstdc++'s std::string insert inlined into operator+ (a literal before a
// temporary string): "may overlap up to 9223372036854775813 bytes". GCC bug 105651.
#define VEXIL_GCC_BUG_105651_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define VEXIL_GCC_BUG_105651_END _Pragma("GCC diagnostic pop")
// -Wrestrict on assigning a one-character literal to a std::string. GCC bug 105329.
#define VEXIL_GCC_BUG_105329_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define VEXIL_GCC_BUG_105329_END _Pragma("GCC diagnostic pop")
// -Wstringop-overflow on std::vector::resize default-constructing its new elements: "writing
// 2 bytes into a region of size 0". GCC bug 106199.
#define VEXIL_GCC_BUG_106199_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")
#define VEXIL_GCC_BUG_106199_END _Pragma("GCC diagnostic pop")
#else
#define VEXIL_GCC_BUG_105651_BEGIN
#define VEXIL_GCC_BUG_105651_END
#define VEXIL_GCC_BUG_105329_BEGIN
#define VEXIL_GCC_BUG_105329_END
#define VEXIL_GCC_BUG_106199_BEGIN
#define VEXIL_GCC_BUG_106199_END
#endif
