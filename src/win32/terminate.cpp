// What happens when an exception escapes everything (std::terminate): the
// process ends at once. The entry point catches every exception, so this
// is only the last resort. GCC's own handler would first print the
// exception's demangled type name to standard error, which a GUI program
// does not have; linked in, its demangler alone is a sixth of the 32-bit
// executable. Defining the handler here keeps the library's out of it.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
