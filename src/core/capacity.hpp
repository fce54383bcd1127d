// The capacity of the console program: the largest number of objects and of
// variables its fixed storage holds.  Other front ends make a workspace for
// the order of their data and have no such limit.
#pragma once

#ifndef PCOA_MAX_OBJECTS
#define PCOA_MAX_OBJECTS 400
#endif

namespace pcoa {

// Largest number of objects and of variables a console run accepts.
inline constexpr int MAX_OBJECTS = PCOA_MAX_OBJECTS;
// Leading dimension of the console's Special matrix: twice the object
// capacity.
inline constexpr int MAX_SPECIAL = 2 * MAX_OBJECTS;

}  // namespace pcoa
