#pragma once

#include <cstddef>

/// How many times the test's heap has handed the calling thread memory (operator new) so far;
/// linked into a test with HeapTakes.cpp, which replaces the program's operator new to count.
std::size_t HeapTakes();
