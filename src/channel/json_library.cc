// Boost.JSON's compiled part, built into the program from the library's own
// source header so that no Boost library is linked on any platform.  This is
// the one file that includes it.

#include <boost/json/src.hpp>
