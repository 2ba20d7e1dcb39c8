/* Defines a single global integer with external linkage, starting at 1. */
int x = 1;
