/* The shared library is made of the static core (see CMakeLists.txt). */
